/*
 * Reads an appliance text file into a plain structure and turns that structure into the lines of a
 * dry run. Device names are checked against one fixed table, which also supplies labels, unit
 * numbers and output order. The description uses the parsed result alone and does not touch the
 * file again.
 */
#include "appliance.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const std::vector<std::pair<std::string, ApplianceDevice>>& knownDevices()
{
    static const std::vector<std::pair<std::string, ApplianceDevice>> devices = {
        {"sound", {"Sound card", 5}},
        {"usb", {"USB controller", 6}},
        {"cdrom", {"CD-ROM", 7}},
    };
    return devices;
}

std::string withoutCarriageReturn(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool readDevices(const std::string& list, std::vector<ApplianceDevice>* devices, std::string* error)
{
    // An empty list gives no names and succeeds with no devices, while "usb,,cdrom" contains an
    // empty name and is refused as unknown. All names are checked before the first device is
    // added.
    std::vector<std::string> names;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');)
        names.push_back(item);
    for (const std::string& name : names) {
        bool known = false;
        for (const auto& device : knownDevices())
            known = known || device.first == name;
        if (!known) {
            *error = "unknown device " + name;
            return false;
        }
    }
    // The table drives the outer loop, so the order is fixed whatever the file says, and the break
    // drops repeats: "cdrom,sound,sound" yields sound, then cdrom.
    for (const auto& device : knownDevices()) {
        for (const std::string& name : names) {
            if (name == device.first) {
                devices->push_back(device.second);
                break;
            }
        }
    }
    return true;
}

} // namespace

std::optional<Appliance> readAppliance(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    char absolute[PATH_MAX] = {};
    if (!in || !realpath(path.c_str(), absolute)) {
        *error = "cannot open the appliance " + path;
        return std::nullopt;
    }
    std::string line;
    // The carriage return is removed before comparing, so files with either line ending pass.
    if (!std::getline(in, line) || withoutCarriageReturn(line) != "standin-ova 1") {
        *error = path + " is not an appliance";
        return std::nullopt;
    }
    Appliance appliance;
    appliance.path = absolute;
    while (std::getline(in, line)) {
        line = withoutCarriageReturn(line);
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        // Unrecognised lines are skipped, and a later name= line replaces an earlier one.
        if (line.rfind("name=", 0) == 0) {
            appliance.suggestedName = line.substr(5);
        } else if (line.rfind("devices=", 0) == 0) {
            if (!readDevices(line.substr(8), &appliance.devices, error)) {
                *error = path + ": " + *error;
                return std::nullopt;
            }
        }
    }
    return appliance;
}

std::vector<std::string> describeAppliance(const Appliance& appliance)
{
    std::vector<std::string> lines = {"Appliance " + appliance.path, "Virtual system 0:"};
    if (!appliance.suggestedName.empty()) {
        lines.push_back("  Suggested VM name \"" + appliance.suggestedName + "\"");
        lines.push_back("    (change with \"--vsys 0 --vmname <name>\")");
    }
    for (const ApplianceDevice& device : appliance.devices) {
        lines.push_back("  " + device.label);
        lines.push_back("    (disable with \"--vsys 0 --unit " + std::to_string(device.unit) + " --ignore\")");
    }
    return lines;
}
