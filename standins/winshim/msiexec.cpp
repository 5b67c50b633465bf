/*
 * Installs by copying the running program under two names and registering a service that starts
 * one of the copies. The command line, the package and the forced failure are checked before the
 * first step that touches the target folder, so those refusals leave nothing behind there. A
 * refusal prints its reason and yields its code in one go through complain, and the code reaches
 * the log and the caller through endCall.
 */
#include "msiexec.h"

#include "knobs.h"
#include "serviceoperations.h"
#include "text.h"
#include "toolcall.h"
#include "windowserrors.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kInstallFailure = 1603;
constexpr uint32_t kBadPackage = 1619;
constexpr uint32_t kBadCommandLine = 1639;
constexpr uint32_t kRebootRequired = 3010;

struct Request {
    std::string package;
    std::string installDir;
};

uint32_t complain(uint32_t code, const std::string& text)
{
    printLine(stderr, "MsiExec: " + text);
    return code;
}

bool parseRequest(const std::vector<std::string>& arguments, Request* request)
{
    bool install = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An "/i" at the very end has no package after it, fails this test and is turned away by
        // the last branch.
        if (equalsIgnoringCase(argument, "/i") && i + 1 < arguments.size()) {
            install = true;
            request->package = arguments[++i];
        } else if (startsWithIgnoringCase(argument, "INSTALLDIR=")) {
            // "INSTALLDIR=" is 11 characters long. If it is given twice, the later one wins.
            request->installDir = argument.substr(11);
        } else if (argument.find('=') == std::string::npos && !equalsIgnoringCase(argument, "/qn")
                   && !equalsIgnoringCase(argument, "/promptrestart")) {
            return false;
        }
    }
    return install && !request->installDir.empty();
}

bool isPackage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(11, '\0');
    // A file shorter than 11 bytes fails the read and so is no package.
    return in && in.read(head.data(), std::streamsize(head.size())) && head == "standin-msi";
}

bool makeFolders(const std::string& folder)
{
    // Goes down the path one folder at a time, accepting those that exist. On failure errno is
    // still that of mkdir, which the caller puts in its message.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        if (mkdir(folder.substr(0, end).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            return true;
    }
}

bool copySelf(const std::string& target, std::string* error)
{
    // This link leads to the program itself, whatever name or link it was called through.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    // Writing beside the target and renaming also works while an earlier copy is running: Linux
    // refuses to open a running program for writing, but lets its name be replaced.
    const std::string temporary = target + ".part";
    {
        // The inner block closes the file before it is made executable and renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!in || !out) {
            *error = "cannot write " + temporary;
            return false;
        }
    }
    if (chmod(temporary.c_str(), 0755) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        *error = "cannot install " + target + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool registerService(const std::string& installDir, std::string* error)
{
    const auto& folder = stateFolder(error);
    if (!folder)
        return false;
    CreateRequest create;
    create.name = "VBoxSDS";
    create.displayName = "VirtualBox system service";
    create.binPath = installDir + "/VBoxSDS.exe";
    const Operation operation = createService(*folder, create);
    // A service that exists already is fine, so installing a second time succeeds.
    if (operation.succeeded() || operation.error == kErrorServiceExists)
        return true;
    *error = operation.fault.empty() ? "cannot register VBoxSDS: error " + std::to_string(operation.error)
                                     : operation.fault;
    return false;
}

} // namespace

uint32_t msiExec(const std::vector<std::string>& arguments)
{
    // Comes before the checks, so a call that is refused is delayed as well.
    sleepForKnob("MsiExec.delay-ms");
    Request request;
    if (!parseRequest(arguments, &request))
        return complain(kBadCommandLine, "usage: MsiExec.exe /i <package> INSTALLDIR=<folder> [PROP=value]... "
                                         "[/qn] [/promptrestart]");
    if (!isPackage(request.package))
        return complain(kBadPackage, "cannot open the installation package " + request.package);
    // A file holding 5 gives 5, and one without a number gives 1603.
    if (const std::optional<int64_t> code = knobNumber("MsiExec.fail", kInstallFailure))
        return complain(uint32_t(*code), "the installation was made to fail");
    std::string error;
    if (!makeFolders(request.installDir))
        return complain(kInstallFailure, "cannot create " + request.installDir + ": " + std::strerror(errno));
    for (const char* program : {"VBoxManage.exe", "VBoxSDS.exe"}) {
        if (!copySelf(request.installDir + "/" + program, &error))
            return complain(kInstallFailure, error);
    }
    if (!registerService(request.installDir, &error))
        return complain(kInstallFailure, error);
    // 3010 reports a finished installation that wants a restart, so it is chosen after all steps
    // have succeeded.
    return knobIsSet("MsiExec.reboot") ? kRebootRequired : kSuccess;
}

int runMsiExec(const ToolCall& call)
{
    return endCall(call, msiExec(call.arguments));
}
