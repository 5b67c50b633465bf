/*
 * Builds the three paths from two platform folders, decides whether they are usable, and only then
 * creates the folders. The finished struct is published in one assignment under a mutex, and
 * readers take their copy under the same mutex. A copy doesn't follow later changes, so code that
 * must see a new manager path has to call vmPaths() again.
 */
#include "vmpaths.h"

#include "knownfolders.h"

#include <QDir>
#include <QFile>

#include <iterator>
#include <mutex>

namespace {

// One entry per folder level, because createFolders makes one level at a time. The same arrays
// build the path strings, so the folders created and the paths published can't differ.
const char* const kInstallParts[] = {"Pondera", "data", ".VirtualBox"};
const char* const kHomeParts[] = {"Pondera", ".VirtualBox"};
const char* const kManagerName = "VBoxManage.exe";

std::mutex& pathsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: workers still running at exit may read the paths.
VmPaths& sharedPaths()
{
    static VmPaths* const paths = [] {
        auto* initial = new VmPaths;
        // A non-empty problem makes isUsable() false until setUpVmPaths has run.
        initial->problem = "the virtual machine's folders are not set up yet";
        return initial;
    }();
    return *paths;
}

std::string unusableFolder(const std::string& path)
{
    return "the folder \"" + path + "\" cannot be used for the virtual machine: its path must have at most "
        + std::to_string(kMaxVmPathBytes) + " bytes and hold no double quote, percent sign or line break";
}

// Each level in turn, with the permissions set on the folders this call creates.
void createFolders(std::string folder, const char* const* parts, size_t count, QFileDevice::Permissions permissions)
{
    // mkdir makes a single level and returns false when the folder exists, so an existing folder
    // keeps its permissions. The order runs from parent to child, since mkdir fails without the
    // parent.
    for (size_t i = 0; i < count; ++i) {
        folder = joinVmPath(folder, parts[i]);
        const QString path = QString::fromLocal8Bit(folder.c_str());
        if (QDir().mkdir(path))
            QFile::setPermissions(path, permissions);
    }
}

std::string problemOf(const VmPaths& paths)
{
    // The first bad path is the one reported: when installDir is too long, managerPath is too, but
    // the message names installDir.
    for (const std::string& path : {paths.installDir, paths.userHome, paths.managerPath}) {
        if (!isUsableVmPath(path))
            return unusableFolder(path);
    }
    return {};
}

} // namespace

void setUpVmPaths()
{
    const std::optional<std::string> programFiles = platform::programFilesFolder();
    const std::optional<std::string> localAppData = platform::localAppDataFolder();
    VmPaths paths;
    if (programFiles) {
        paths.installDir = *programFiles;
        for (const char* part : kInstallParts)
            paths.installDir = joinVmPath(paths.installDir, part);
        paths.managerPath = joinVmPath(paths.installDir, kManagerName);
    }
    if (localAppData) {
        paths.userHome = *localAppData;
        for (const char* part : kHomeParts)
            paths.userHome = joinVmPath(paths.userHome, part);
    }
    // A missing system folder leaves its paths empty, so it is reported before problemOf, which
    // would name an empty path.
    if (!programFiles)
        paths.problem = "the system names no Program Files folder, where VirtualBox is installed";
    else if (!localAppData)
        paths.problem = "the system names no local application-data folder, which holds the VirtualBox home";
    else
        paths.problem = problemOf(paths);
    // Usable implies that both optionals hold a value, so they can be dereferenced below.
    if (paths.isUsable()) {
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther;
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        createFolders(*programFiles, kInstallParts, std::size(kInstallParts), everyone);
        createFolders(*localAppData, kHomeParts, std::size(kHomeParts), owner);
    }
    // The lock is taken after the disk work, so readers don't wait for it. The assignment also
    // replaces a managerPath set earlier.
    const std::lock_guard<std::mutex> lock(pathsMutex());
    sharedPaths() = paths;
}

VmPaths vmPaths()
{
    const std::lock_guard<std::mutex> lock(pathsMutex());
    return sharedPaths();
}

void setVBoxManagePath(const std::string& path)
{
    // Only managerPath changes here; problem stays, so this call can't make unusable paths usable.
    if (!isUsableVmPath(path))
        return;
    const std::lock_guard<std::mutex> lock(pathsMutex());
    sharedPaths().managerPath = path;
}

bool isUsableVmPath(const std::string& path)
{
    // The length counts bytes, not characters: 259 pass, 260 don't.
    return !path.empty() && path.size() <= kMaxVmPathBytes && path.find_first_of("\"%\r\n") == std::string::npos;
}

std::string joinVmPath(const std::string& folder, const std::string& name)
{
    // A separator is added without looking at the end of folder, so folder should come without
    // one.
    return folder + QDir::separator().toLatin1() + name;
}

std::string vmInitFolder(const VmPaths& paths)
{
    return joinVmPath(paths.userHome, "init");
}

std::string vmEnvFilePath(const VmPaths& paths)
{
    return joinVmPath(vmInitFolder(paths), "env");
}
