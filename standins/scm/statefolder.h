#pragma once
// The stand-ins' state folder: the service records, their logs, the call log, the stored
// environment values, the switch files that make tools fail or hang, and the lock. It is private to the user: created with mode 0700, and
// refused when another user owns it or others may write to it, because whoever can write
// a record decides what the stand-ins start and signal.

#include <optional>
#include <string>

namespace scm {

class StateFolder {
public:
    // $RIGDOCK_SCM_ROOT, else ${XDG_STATE_HOME:-$HOME/.local/state}/rigdock/scm.
    static std::string defaultRoot();

    // Opens the folder, creating it and its subfolders when missing. Empty when the folder
    // is unusable, with the reason in *error.
    static std::optional<StateFolder> open(const std::string& root, std::string* error);
    static std::optional<StateFolder> openDefault(std::string* error);

    const std::string& root() const { return m_root; }
    std::string servicesDir() const { return m_root + "/services"; }
    std::string logsDir() const { return m_root + "/logs"; }
    std::string envDir() const { return m_root + "/env"; }
    std::string knobsDir() const { return m_root + "/knobs"; }
    std::string lockPath() const { return m_root + "/lock"; }
    std::string callsLogPath() const { return logsDir() + "/calls.log"; }
    std::string startLogPath() const { return logsDir() + "/start.log"; }
    // The name must have passed isValidServiceName.
    std::string recordPath(const std::string& serviceName) const;
    std::string serviceLogPath(const std::string& serviceName) const;

private:
    explicit StateFolder(std::string root) : m_root(std::move(root)) {}
    std::string m_root;
};

} // namespace scm
