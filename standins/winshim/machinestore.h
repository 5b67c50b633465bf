#pragma once
// The simulated machines of the VBoxManage stand-in, kept in <home>/machines.yml, where home
// is $VBOX_USER_HOME, else $HOME/.VirtualBox. Every command holds an flock on
// <home>/machines.lock from its read to its write, and a write goes to a temporary file that
// is renamed, so a reader sees the old list or the new one.

#include "uniquefd.h"

#include <optional>
#include <string>
#include <vector>

struct SharedFolder {
    std::string name;
    std::string hostPath;
    bool readOnly = false;
    bool transient = false;
    bool autoMount = false;
    std::string autoMountPoint;
};

struct Machine {
    std::string name;
    std::string uuid;
    bool running = false;  // else powered off
    std::vector<std::string> natRules;  // "<name>,<proto>,<host ip>,<host port>,<guest ip>,<guest port>"
    std::vector<SharedFolder> sharedFolders;
    int resetCount = 0;
    std::vector<int> ignoredUnits;
};

class MachineStore {
public:
    // Creates the home folder when missing and takes the lock. Empty, with the reason, when
    // neither works.
    static std::optional<MachineStore> open(std::string* error);

    const std::string& home() const { return m_home; }
    std::string machineFolder(const std::string& name) const { return m_home + "/Machines/" + name; }

    // In registration order. False, with the reason, when the file cannot be read.
    bool load(std::vector<Machine>* machines, std::string* error) const;
    bool save(const std::vector<Machine>& machines, std::string* error) const;

private:
    MachineStore(std::string home, scm::UniqueFd lock) : m_home(std::move(home)), m_lock(std::move(lock)) {}
    std::string m_home;
    scm::UniqueFd m_lock;
};

// A random version-4 identifier.
std::string newUuid();
