#pragma once
// The process-wide paths of the virtual-machine service, one copy for the whole program:
// where VirtualBox is installed, its home (VBOX_USER_HOME, which also holds the machine's
// environment file) and the VBoxManage program. They are 8-bit paths in the system's code
// page, joined with the platform's separator, and they go between double quotes into the
// lines of the command interpreter, so a path that is too long for Windows or that holds ",
// %, CR or LF is unusable: nothing is then run with it.
//
// Any thread may call; readers get a copy taken under the paths' lock.

#include <string>

struct VmPaths {
    std::string installDir;   // <Program Files>/Pondera/data/.VirtualBox
    std::string userHome;     // <local application data>/Pondera/.VirtualBox
    std::string managerPath;  // VBoxManage.exe, by default in installDir
    // Why the paths cannot be used, naming the folder; empty when they can.
    std::string problem;

    bool isUsable() const { return problem.empty(); }
};

// The Windows path limit (MAX_PATH less the terminating zero).
constexpr size_t kMaxVmPathBytes = 259;

// Sets the paths from the platform's known folders and, when they are usable, creates the
// folders below them (Program Files: 0755, the home: 0700); a folder that cannot be created
// (one that exists, say) is no failure. managerPath becomes the default one.
void setUpVmPaths();
// A copy of the paths; before setUpVmPaths every path is empty and problem says so.
VmPaths vmPaths();
// Replaces managerPath; a path that is not usable is ignored.
void setVBoxManagePath(const std::string& path);

// Not empty, at most kMaxVmPathBytes, and free of ", %, CR and LF.
bool isUsableVmPath(const std::string& path);
// folder, the platform's separator ("\" on Windows, "/" elsewhere) and name.
std::string joinVmPath(const std::string& folder, const std::string& name);
// <userHome>/init: the host side of the machine's shared folder "env".
std::string vmInitFolder(const VmPaths& paths);
// <userHome>/init/env.
std::string vmEnvFilePath(const VmPaths& paths);
