/*
 * Turns a service record into YAML text and back. Reading insists on name and bin_path, fills
 * other absent fields with defaults and then checks the values of the finished record. Faults in
 * the YAML or in a field's type travel as YAML exceptions with a position, which recordFromYaml
 * turns into a runtime_error; faults found by checkValues name the field but no position.
 */
#include "servicerecord.h"

#include "servicename.h"
#include "servicestate.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

namespace scm {

namespace {

const char* startTypeText(StartType type)
{
    return type == StartType::Auto ? "auto" : "demand";
}

StartType startTypeFrom(const YAML::Node& node)
{
    const std::string text = node.as<std::string>();
    if (text == "auto")
        return StartType::Auto;
    if (text == "demand")
        return StartType::Demand;
    throw YAML::RepresentationException(node.Mark(), "start_type must be auto or demand");
}

template <typename T>
T optional(const YAML::Node& root, const char* key, T fallback)
{
    const YAML::Node node = root[key];
    // Only an absent key gives the fallback. A value that does not convert, such as "ready_port:
    // abc", makes as<T>() throw, so a damaged field is not replaced by a default unnoticed.
    return node ? node.as<T>() : fallback;
}

std::string required(const YAML::Node& root, const char* key)
{
    const YAML::Node node = root[key];
    // IsScalar also refuses a list, a map and a key with nothing behind it. The fault is placed at
    // the enclosing map, because an absent node has no position of its own.
    if (!node || !node.IsScalar())
        throw YAML::RepresentationException(root.Mark(), std::string("missing text field ") + key);
    return node.as<std::string>();
}

std::string describe(const YAML::Exception& error)
{
    if (error.mark.is_null())
        return error.msg;
    return "line " + std::to_string(error.mark.line + 1) + ", column " + std::to_string(error.mark.column + 1)
        + ": " + error.msg;
}

// A record decides what is started and signalled, so values outside their range are faults.
void checkValues(const ServiceRecord& record)
{
    if (!isValidServiceName(record.name))
        throw std::runtime_error("name is not a valid service name");
    if (record.readyPort < 0 || record.readyPort > 65535)
        throw std::runtime_error("ready_port is not a port");
    // Zero passes, as it is the default of a record that has no process yet.
    if (record.pid < 0 || record.pid > 4194304)
        throw std::runtime_error("pid is not a process id");
    if (!record.forcedState.empty() && record.forcedState != kUnreadable && !stateFromName(record.forcedState))
        throw std::runtime_error("forced_state is not a state");
}

} // namespace

std::string recordToYaml(const ServiceRecord& record)
{
    YAML::Emitter out;
    out << YAML::BeginMap;
    out << YAML::Key << "name" << YAML::Value << record.name;
    out << YAML::Key << "display_name" << YAML::Value << record.displayName;
    // Double quotes make the emitter escape backslashes and quotes, so a command line comes back
    // from the parser as it was given.
    out << YAML::Key << "bin_path" << YAML::Value << YAML::DoubleQuoted << record.binPath;
    out << YAML::Key << "start_type" << YAML::Value << startTypeText(record.startType);
    out << YAML::Key << "ready_port" << YAML::Value << record.readyPort;
    out << YAML::Key << "pid" << YAML::Value << record.pid;
    out << YAML::Key << "start_time" << YAML::Value << record.startTime;
    out << YAML::Key << "boot_id" << YAML::Value << record.bootId;
    out << YAML::Key << "stop_requested" << YAML::Value << record.stopRequested;
    out << YAML::Key << "exit_code" << YAML::Value << record.exitCode;
    out << YAML::Key << "delete_pending" << YAML::Value << record.deletePending;
    out << YAML::Key << "forced_state" << YAML::Value << record.forcedState;
    out << YAML::EndMap;
    return std::string(out.c_str()) + "\n";
}

ServiceRecord recordFromYaml(const std::string& text)
{
    try {
        const YAML::Node root = YAML::Load(text);
        // An empty file loads as a null node and is refused here as well.
        if (!root.IsMap())
            throw std::runtime_error("not a map of fields");
        ServiceRecord record;
        // The name is read first because display_name falls back to it.
        record.name = required(root, "name");
        record.binPath = required(root, "bin_path");
        record.displayName = optional<std::string>(root, "display_name", record.name);
        record.startType = root["start_type"] ? startTypeFrom(root["start_type"]) : StartType::Demand;
        record.readyPort = optional<int>(root, "ready_port", 0);
        record.pid = optional<int64_t>(root, "pid", 0);
        record.startTime = optional<uint64_t>(root, "start_time", 0);
        record.bootId = optional<std::string>(root, "boot_id", "");
        record.stopRequested = optional<bool>(root, "stop_requested", false);
        record.exitCode = optional<uint32_t>(root, "exit_code", kExitNeverStarted);
        record.deletePending = optional<bool>(root, "delete_pending", false);
        record.forcedState = optional<std::string>(root, "forced_state", "");
        // The runtime_error thrown here passes the handler below unchanged, since that one catches
        // YAML exceptions only.
        checkValues(record);
        return record;
    } catch (const YAML::Exception& error) {
        throw std::runtime_error(describe(error));
    }
}

} // namespace scm
