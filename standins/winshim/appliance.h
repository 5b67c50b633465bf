#pragma once
// The appliance files the VBoxManage stand-in imports: a text file whose first line is
// "standin-ova 1", optionally a line "name=<name>" (the suggested machine name) and a line
// "devices=sound,usb,cdrom" naming the devices it declares, each with its fixed unit number.

#include <optional>
#include <string>
#include <vector>

struct ApplianceDevice {
    std::string label;  // as the dry run prints it ("Sound card")
    int unit = 0;       // what --unit names to leave it out
};

struct Appliance {
    std::string path;  // absolute
    std::string suggestedName;
    std::vector<ApplianceDevice> devices;  // in the fixed order sound, usb, cdrom
};

// Empty, with the reason in *error, when the file is missing or not an appliance.
std::optional<Appliance> readAppliance(const std::string& path, std::string* error);
// The dry run's description: the suggested name and each device with its option.
std::vector<std::string> describeAppliance(const Appliance& appliance);
