/*
 * Keeps the list of machines as a YAML document in the home folder. Opening the store makes the
 * folder and takes an exclusive lock that the store then owns, so a load, a change in memory and a
 * save through the same store are one step to other commands that take the lock. Loading and
 * saving share one node layout, written by machineNode and read back by machineFrom, so a key
 * changed in one must change in the other.
 */
#include "machinestore.h"

#include "clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <yaml-cpp/yaml.h>

namespace {

constexpr int kLockWaitMs = 10000;
constexpr int kLockPollMs = 5;

std::string homeFolder()
{
    // A variable that is set but empty counts as unset, here and for HOME below.
    if (const char* home = std::getenv("VBOX_USER_HOME"); home && *home)
        return home;
    const char* user = std::getenv("HOME");
    return std::string(user && *user ? user : "/") + "/.VirtualBox";
}

// Each folder of the path in turn, as mkdir -p does.
bool makeFolders(const std::string& folder, std::string* error)
{
    // For "/home/u/.VirtualBox" the rounds create "/home", "/home/u" and then the whole path,
    // since substr with npos takes everything. Searching from 1 skips the leading slash, which
    // would give an empty name.
    for (size_t end = folder.find('/', 1); ; end = folder.find('/', end + 1)) {
        const std::string partial = folder.substr(0, end);
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
        if (end == std::string::npos)
            return true;
    }
}

// Bounded: a command that hangs must not hang every other.
scm::UniqueFd lockFile(const std::string& path, std::string* error)
{
    // The lock has a file of its own because save renames a new file over machines.yml, and a lock
    // on the replaced file would no longer keep others out. O_CLOEXEC matters too: an flock lasts
    // while a copy of the descriptor is open, so a started program that inherited it would hold
    // the lock on.
    scm::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid()) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return fd;
    }
    const int64_t deadline = scm::monotonicMs() + kLockWaitMs;
    while (scm::monotonicMs() <= deadline) {
        // LOCK_NB makes flock return at once, so the deadline can be checked between tries.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            return fd;
        scm::sleepMs(kLockPollMs);
    }
    *error = path + " stays locked by another command";
    return scm::UniqueFd();
}

YAML::Node folderNode(const SharedFolder& folder)
{
    YAML::Node node;
    node["name"] = folder.name;
    node["host_path"] = folder.hostPath;
    node["readonly"] = folder.readOnly;
    node["transient"] = folder.transient;
    node["automount"] = folder.autoMount;
    node["auto_mount_point"] = folder.autoMountPoint;
    return node;
}

YAML::Node machineNode(const Machine& machine)
{
    YAML::Node node;
    node["name"] = machine.name;
    node["uuid"] = machine.uuid;
    node["state"] = machine.running ? "running" : "poweroff";
    // Set as a sequence up front, so that a machine without rules is written with an empty list
    // rather than without the key. The same goes for the two lists below.
    node["nat_rules"] = YAML::Node(YAML::NodeType::Sequence);
    for (const std::string& rule : machine.natRules)
        node["nat_rules"].push_back(rule);
    node["shared_folders"] = YAML::Node(YAML::NodeType::Sequence);
    for (const SharedFolder& folder : machine.sharedFolders)
        node["shared_folders"].push_back(folderNode(folder));
    node["reset_count"] = machine.resetCount;
    node["ignored_units"] = YAML::Node(YAML::NodeType::Sequence);
    for (int unit : machine.ignoredUnits)
        node["ignored_units"].push_back(unit);
    return node;
}

Machine machineFrom(const YAML::Node& node)
{
    Machine machine;
    // as<> throws a YAML::Exception when the key is missing or its value does not convert; load
    // turns that into its error text.
    machine.name = node["name"].as<std::string>();
    machine.uuid = node["uuid"].as<std::string>();
    // Any state other than "running" is read as powered off.
    machine.running = node["state"].as<std::string>() == "running";
    for (const YAML::Node& rule : node["nat_rules"])
        machine.natRules.push_back(rule.as<std::string>());
    for (const YAML::Node& item : node["shared_folders"]) {
        SharedFolder folder;
        folder.name = item["name"].as<std::string>();
        folder.hostPath = item["host_path"].as<std::string>();
        folder.readOnly = item["readonly"].as<bool>();
        folder.transient = item["transient"].as<bool>();
        folder.autoMount = item["automount"].as<bool>();
        folder.autoMountPoint = item["auto_mount_point"].as<std::string>();
        machine.sharedFolders.push_back(folder);
    }
    machine.resetCount = node["reset_count"].as<int>();
    for (const YAML::Node& unit : node["ignored_units"])
        machine.ignoredUnits.push_back(unit.as<int>());
    return machine;
}

} // namespace

std::optional<MachineStore> MachineStore::open(std::string* error)
{
    const std::string home = homeFolder();
    if (!makeFolders(home, error))
        return std::nullopt;
    scm::UniqueFd lock = lockFile(home + "/machines.lock", error);
    if (!lock.isValid())
        return std::nullopt;
    return MachineStore(home, std::move(lock));
}

bool MachineStore::load(std::vector<Machine>* machines, std::string* error) const
{
    machines->clear();
    const std::string path = m_home + "/machines.yml";
    std::ifstream in(path, std::ios::binary);
    // Before the first save there is no file, and that is an empty list, not an error.
    if (!in)
        return true;
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const YAML::Node root = YAML::Load(text.str());
        // A fault part way leaves the machines read so far in the list, so callers must go by the
        // result and not by the list.
        for (const YAML::Node& node : root["machines"])
            machines->push_back(machineFrom(node));
        return true;
    } catch (const YAML::Exception& fault) {
        *error = "cannot read " + path + ": line " + std::to_string(fault.mark.line + 1) + ", column "
            + std::to_string(fault.mark.column + 1) + ": " + fault.msg;
        return false;
    }
}

bool MachineStore::save(const std::vector<Machine>& machines, std::string* error) const
{
    YAML::Node root;
    root["machines"] = YAML::Node(YAML::NodeType::Sequence);
    for (const Machine& machine : machines)
        root["machines"].push_back(machineNode(machine));
    YAML::Emitter out;
    out << root;
    const std::string text = std::string(out.c_str()) + "\n";
    const std::string path = m_home + "/machines.yml";
    std::string temporary = path + ".tmp-XXXXXX";
    // mkostemp fills in the XXXXXX in place, which is why it gets data(). The temporary file sits
    // beside machines.yml because rename cannot cross file systems.
    scm::UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    // A short write counts as a failure, so a cut-off list does not replace the good one.
    const bool written = fd.isValid() && write(fd.get(), text.data(), text.size()) == ssize_t(text.size());
    fd.reset();
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string newUuid()
{
    unsigned char bytes[16] = {};
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
    // binary 10: 0xAB turns into 0x4B, and 0xFF into 0xBF.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    // 32 hex digits, 4 dashes and the closing zero.
    char text[37] = {};
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}
