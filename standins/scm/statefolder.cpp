/*
 * Turns a root path into an opened StateFolder in a fixed sequence: strip trailing slashes, create
 * missing parents, check the root, then create and check the four subfolders. Creation accepts
 * whatever already exists, so the privacy check has to follow it each time. Failures come back as
 * false or an empty optional with the reason in *error, which must not be null. Once opened, the
 * object merely builds paths below its root.
 */
#include "statefolder.h"

#include "servicename.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scm {

namespace {

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(geteuid()))
        return entry->pw_dir;
    return "/";
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // "a" has the parent ".", "/a" has "/", and "/a/b" has "/a".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string withoutTrailingSlashes(std::string path)
{
    // The size test keeps the root itself: "///" ends as "/", while "a/b//" ends as "a/b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool makeFolders(const std::string& folder, std::string* error)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0)
        return true;
    // Recursion works upwards until a folder exists, then creates on the way back: with only /a
    // present, /a/b/c makes /a/b first. The comparison stops it at "/", which is its own parent.
    const std::string parent = parentOf(folder);
    if (parent != folder && !makeFolders(parent, error))
        return false;
    // Another process may create the folder between the stat and this call, so EEXIST counts as
    // success.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A folder the stand-ins trust: a real folder (no link), ours, not writable by group or others.
bool isPrivateFolder(const std::string& folder, std::string* error)
{
    struct stat info {};
    // lstat describes a link itself rather than its target, so a link to a folder fails the next
    // test.
    if (lstat(folder.c_str(), &info) != 0) {
        *error = "cannot read " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = folder + " is not a folder";
        return false;
    }
    if (info.st_uid != geteuid()) {
        *error = folder + " belongs to another user";
        return false;
    }
    // Mode 0755 passes because 0755 & 022 is 0; mode 0775 leaves 020 and is refused.
    if ((info.st_mode & 022) != 0) {
        *error = folder + " is writable by other users; make it private (chmod 700)";
        return false;
    }
    return true;
}

} // namespace

std::string StateFolder::defaultRoot()
{
    if (const char* root = std::getenv("RIGDOCK_SCM_ROOT"); root && *root)
        return root;
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, so the result does not depend on the working folder.
    const std::string base = state && *state == '/' ? std::string(state) : homeFolder() + "/.local/state";
    return base + "/rigdock/scm";
}

std::optional<StateFolder> StateFolder::open(const std::string& rootPath, std::string* error)
{
    const std::string root = withoutTrailingSlashes(rootPath);
    if (root.empty()) {
        *error = "the state folder has no name";
        return std::nullopt;
    }
    if (!makeFolders(root, error) || !isPrivateFolder(root, error))
        return std::nullopt;
    StateFolder folder(root);
    // The root exists by now, so a single mkdir per subfolder is enough.
    for (const std::string& sub : {folder.servicesDir(), folder.logsDir(), folder.envDir(), folder.knobsDir()}) {
        if (mkdir(sub.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + sub + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (!isPrivateFolder(sub, error))
            return std::nullopt;
    }
    return folder;
}

std::optional<StateFolder> StateFolder::openDefault(std::string* error)
{
    return open(defaultRoot(), error);
}

std::string StateFolder::recordPath(const std::string& serviceName) const
{
    return servicesDir() + "/" + lowerCase(serviceName) + ".yml";
}

std::string StateFolder::serviceLogPath(const std::string& serviceName) const
{
    return logsDir() + "/" + serviceName + ".log";
}

} // namespace scm
