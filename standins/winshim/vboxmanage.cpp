/*
 * Acts out a small set of VBoxManage commands on a saved list of machines, where powering on only
 * sets a flag. Arguments are split into words, and stepOf turns these into a step name, which
 * picks the delay and failure knobs as well as the handler in runStep. Handlers rely on what
 * stepOf has already checked. Commands that change something edit the loaded list in memory, save
 * it whole and report success only after that. Errors go through fail and give exit code 1, unless
 * a knob forces the failure and supplies its own code.
 */
#include "vboxmanage.h"

#include "appliance.h"
#include "knobs.h"
#include "machinestore.h"
#include "text.h"
#include "toolcall.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

using Words = std::vector<std::string>;

const char* const kProgress = "0%...10%...20%...30%...40%...50%...60%...70%...80%...90%...100%";

int fail(const std::string& text)
{
    printLine(stderr, "VBoxManage: error: " + text);
    return 1;
}

// "--opt=v" becomes "--opt" "v".
Words normalized(const Words& arguments)
{
    Words words;
    for (const std::string& argument : arguments) {
        // Only the first "=" splits, so "--hostpath=/a=b" gives "--hostpath" and "/a=b". Words
        // that do not begin with "--", such as machine names, keep their "=".
        const size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            words.push_back(argument.substr(0, equals));
            words.push_back(argument.substr(equals + 1));
        } else {
            words.push_back(argument);
        }
    }
    return words;
}

bool has(const Words& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The result is part of the knob names and selects the handler, so a new command needs a case here
// and in runStep. Empty means not supported. For controlvm, a result also proves that words[1] and
// words[2] exist.
std::string stepOf(const Words& words)
{
    const std::string verb = words.empty() ? std::string() : words[0];
    const std::string second = words.size() > 1 ? words[1] : std::string();
    const std::string third = words.size() > 2 ? words[2] : std::string();
    if (verb == "list")
        return "list";
    if (verb == "import")
        return has(words, "-n") || has(words, "--dry-run") ? "import-dry" : "import";
    if (verb == "startvm" || verb == "unregistervm")
        return verb;
    if (verb == "controlvm" && (third == "natpf1" || third == "poweroff" || third == "reset"))
        return third;
    if (verb == "sharedfolder" && second == "add")
        return "sharedfolder";
    return {};
}

// The pointer leads into the vector, so it must not be used after a push_back or erase on it.
// Names must match exactly, case included; null when there is none.
Machine* findMachine(std::vector<Machine>& machines, const std::string& name)
{
    for (Machine& machine : machines) {
        if (machine.name == name)
            return &machine;
    }
    return nullptr;
}

std::string notFound(const std::string& name)
{
    return "Could not find a registered machine named '" + name + "'";
}

bool isPort(const std::string& text)
{
    uint64_t port = 0;
    return parseDecimal(text, 65535, &port) && port > 0;
}

Words fieldsOf(const std::string& text, char separator)
{
    Words fields;
    std::string field;
    // The added separator keeps an empty last field, which getline would drop: "a,b," gives "a",
    // "b" and "". Empty text gives one empty field, so element 0 always exists.
    std::istringstream in(text + separator);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    // nftw stops at the first non-zero result, so an entry that cannot be removed ends the walk.
    // remove takes a directory only when it is empty.
    return ::remove(path);
}

int list(std::vector<Machine>& machines, const Words& words)
{
    if (words.size() != 2 || (words[1] != "vms" && words[1] != "runningvms"))
        return fail("list takes vms or runningvms");
    for (const Machine& machine : machines) {
        if (words[1] == "vms" || machine.running)
            printLine(stdout, "\"" + machine.name + "\" {" + machine.uuid + "}");
    }
    // A knob can lengthen the list with made-up machines that are not in the store; they appear
    // under vms and runningvms alike. The third is "Filler-3" with an id ending in 000000000003.
    const int64_t fillers = knobNumber("VBoxManage.list.extra-lines", 0).value_or(0);
    for (int64_t i = 1; i <= fillers; ++i) {
        char uuid[48] = {};
        std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012lld", static_cast<long long>(i));
        printLine(stdout, "\"Filler-" + std::to_string(i) + "\" {" + uuid + "}");
    }
    return 0;
}

// The appliance and the options after it: "import [-n] <ova> [options]".
bool splitImport(const Words& words, std::string* ova, Words* options)
{
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "-n" || words[i] == "--dry-run")
            continue;
        // The first word not starting with "--" is the appliance, so it must precede the options:
        // in "import --vsys 0 a.ova" the "0" would be taken for it.
        if (ova->empty() && words[i].rfind("--", 0) != 0)
            *ova = words[i];
        else
            options->push_back(words[i]);
    }
    return !ova->empty();
}

int dryRun(const Words& words)
{
    std::string ova, error;
    Words options;
    if (!splitImport(words, &ova, &options))
        return fail("import needs an appliance file");
    const std::optional<Appliance> appliance = readAppliance(ova, &error);
    if (!appliance)
        return fail(error);
    printLines(stdout, describeAppliance(*appliance));
    return 0;
}

bool declaresUnit(const Appliance& appliance, int unit)
{
    for (const ApplianceDevice& device : appliance.devices) {
        if (device.unit == unit)
            return true;
    }
    return false;
}

// "--vsys 0 --vmname X" and "--vsys 0 --unit U --ignore", in any number.
bool readImportOptions(const Appliance& appliance, const Words& options, Machine* machine, std::string* error)
{
    for (size_t i = 0; i < options.size();) {
        // Each option group must begin with "--vsys 0" and have at least one more word, so that
        // options[i] still exists after the step of 2 below.
        if (options[i] != "--vsys" || i + 2 >= options.size() || options[i + 1] != "0") {
            *error = "unknown option or virtual system: " + options[i];
            return false;
        }
        i += 2;
        uint64_t unit = 0;
        if (options[i] == "--vmname" && i + 1 < options.size()) {
            machine->name = options[i + 1];
            i += 2;
        } else if (options[i] == "--unit" && i + 2 < options.size() && options[i + 2] == "--ignore"
                   && parseDecimal(options[i + 1], 1000, &unit) && declaresUnit(appliance, int(unit))) {
            // For "--vsys 0 --unit 5 --ignore", i goes from 0 to 2 to 5. The unit was parsed with
            // a limit of 1000, so the cast to int keeps its value.
            machine->ignoredUnits.push_back(int(unit));
            i += 3;
        } else {
            *error = "invalid option for virtual system 0: " + options[i];
            return false;
        }
    }
    return true;
}

std::string defaultName(const Appliance& appliance)
{
    if (!appliance.suggestedName.empty())
        return appliance.suggestedName;
    // "/tmp/box.v2.ova" becomes "box.v2". For a name without a dot rfind gives npos, and substr
    // then keeps it whole.
    const std::string file = baseName(appliance.path);
    return file.substr(0, file.rfind('.'));
}

bool createDisk(const MachineStore& store, const std::string& name)
{
    const std::string folder = store.machineFolder(name);
    // This result is ignored because the parent may exist already. The machine's own folder must
    // be new, so a left-over folder of that name makes the import fail.
    mkdir((store.home() + "/Machines").c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0)
        return false;
    std::ofstream disk(folder + "/" + name + ".vdi", std::ios::binary);
    disk << "standin-disk\n";
    return bool(disk);
}

// The checks on appliance, options and name all come before createDisk, so an import they refuse
// leaves no folder behind.
int import(const MachineStore& store, std::vector<Machine>& machines, const Words& words)
{
    std::string ova, error;
    Words options;
    if (!splitImport(words, &ova, &options))
        return fail("import needs an appliance file");
    const std::optional<Appliance> appliance = readAppliance(ova, &error);
    if (!appliance)
        return fail(error);
    Machine machine;
    machine.name = defaultName(*appliance);
    if (!readImportOptions(*appliance, options, &machine, &error))
        return fail(error);
    // The name becomes a folder and a file name, so a "/" or ".." could lead outside the machines'
    // folder. It can be empty, for instance when the appliance file is called just ".ova" and
    // suggests no name.
    if (machine.name.empty() || machine.name.find('/') != std::string::npos || machine.name == "."
        || machine.name == "..")
        return fail("invalid machine name '" + machine.name + "'");
    if (findMachine(machines, machine.name))
        return fail("A machine named '" + machine.name + "' already exists");
    if (!createDisk(store, machine.name))
        return fail("cannot create the machine folder " + store.machineFolder(machine.name));
    machine.uuid = newUuid();
    machines.push_back(machine);
    if (!store.save(machines, &error))
        return fail(error);
    printLines(stdout, {kProgress, "Successfully imported the appliance."});
    return 0;
}

int startvm(const MachineStore& store, std::vector<Machine>& machines, const Words& words)
{
    if (words.size() != 4 || words[2] != "--type" || words[3] != "headless")
        return fail("startvm takes <name> --type headless");
    Machine* machine = findMachine(machines, words[1]);
    if (!machine)
        return fail(notFound(words[1]));
    if (machine->running)
        return fail("The machine '" + machine->name + "' is already locked by a session");
    machine->running = true;
    std::string error;
    if (!store.save(machines, &error))
        return fail(error);
    printLines(stdout, {"Waiting for VM \"" + machine->name + "\" to power on...",
                        "VM \"" + machine->name + "\" has been successfully started."});
    return 0;
}

// Returns an empty string when the rule can be added. "ssh,tcp,,2222,,22" passes: the two ip
// fields are not examined and may be empty, while both ports are required.
std::string ruleProblem(const Machine& machine, const std::string& rule)
{
    const Words fields = fieldsOf(rule, ',');
    if (fields.size() != 6 || fields[0].empty())
        return "a rule has six fields: name,proto,host ip,host port,guest ip,guest port";
    if (lowerText(fields[1]) != "tcp" && lowerText(fields[1]) != "udp")
        return "the protocol must be tcp or udp, not " + fields[1];
    if (!isPort(fields[3]) || !isPort(fields[5]))
        return "ports are 1 to 65535";
    for (const std::string& existing : machine.natRules) {
        if (fieldsOf(existing, ',')[0] == fields[0])
            return "A NAT rule of this name already exists";
    }
    return {};
}

int controlvm(const MachineStore& store, std::vector<Machine>& machines, const Words& words)
{
    // stepOf lets through only controlvm calls with three words or more, so words[1] and words[2]
    // can be read without a check.
    Machine* machine = findMachine(machines, words[1]);
    if (!machine)
        return fail(notFound(words[1]));
    if (!machine->running)
        return fail("Machine '" + machine->name + "' is not currently running");
    const std::string& action = words[2];
    if (action == "natpf1") {
        if (words.size() != 4)
            return fail("natpf1 takes one rule");
        const std::string problem = ruleProblem(*machine, words[3]);
        if (!problem.empty())
            return fail(problem);
        machine->natRules.push_back(words[3]);
    } else if (words.size() != 3) {
        return fail("unexpected argument " + words[3]);
    } else if (action == "poweroff") {
        machine->running = false;
        auto& folders = machine->sharedFolders;
        // Transient folders last only as long as the session, so they go with the power-off;
        // sharedfolder accepts them only for a running machine.
        folders.erase(std::remove_if(folders.begin(), folders.end(), [](const SharedFolder& f) { return f.transient; }),
                      folders.end());
    } else {
        // Only reset is left here, given the three actions stepOf lets through. The machine stays
        // running and keeps its transient folders.
        machine->resetCount += 1;
    }
    std::string error;
    if (!store.save(machines, &error))
        return fail(error);
    if (action == "poweroff")
        printLine(stdout, kProgress);
    return 0;
}

bool readFolderOptions(const Words& words, SharedFolder* folder, std::string* error)
{
    // The words before index 3 are "sharedfolder add <machine>". An option that lacks its value
    // fails the hasValue test and ends as an unknown option.
    for (size_t i = 3; i < words.size(); ++i) {
        const std::string& option = words[i];
        const bool hasValue = i + 1 < words.size();
        if (option == "--name" && hasValue)
            folder->name = words[++i];
        else if (option == "--hostpath" && hasValue)
            folder->hostPath = words[++i];
        else if (option == "--auto-mount-point" && hasValue)
            folder->autoMountPoint = words[++i];
        else if (option == "--readonly")
            folder->readOnly = true;
        else if (option == "--transient")
            folder->transient = true;
        else if (option == "--automount")
            folder->autoMount = true;
        else {
            *error = "unknown option " + option;
            return false;
        }
    }
    if (folder->name.empty() || folder->hostPath.empty()) {
        *error = "sharedfolder add needs --name and --hostpath";
        return false;
    }
    return true;
}

int sharedfolder(const MachineStore& store, std::vector<Machine>& machines, const Words& words)
{
    if (words.size() < 3)
        return fail("sharedfolder add needs a machine");
    Machine* machine = findMachine(machines, words[2]);
    if (!machine)
        return fail(notFound(words[2]));
    SharedFolder folder;
    std::string error;
    if (!readFolderOptions(words, &folder, &error))
        return fail(error);
    if (folder.transient && !machine->running)
        return fail("Machine '" + machine->name + "' is not currently running: a transient folder needs a session");
    struct stat info {};
    if (stat(folder.hostPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail("Shared folder path '" + folder.hostPath + "' does not exist on the host");
    for (const SharedFolder& existing : machine->sharedFolders) {
        if (existing.name == folder.name)
            return fail("Shared folder named '" + folder.name + "' already exists");
    }
    machine->sharedFolders.push_back(folder);
    return store.save(machines, &error) ? 0 : fail(error);
}

int unregistervm(const MachineStore& store, std::vector<Machine>& machines, const Words& words)
{
    Words names;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] != "--delete")
            names.push_back(words[i]);
    }
    if (!has(words, "--delete") || names.size() != 1)
        return fail("unregistervm takes --delete and one machine");
    Machine* machine = findMachine(machines, names[0]);
    if (!machine)
        return fail(notFound(names[0]));
    if (machine->running)
        return fail("Cannot unregister the machine '" + machine->name + "' while it is locked");
    // Taken before the erase, which shifts later machines down and leaves the machine pointer
    // unusable.
    const std::string folder = store.machineFolder(machine->name);
    machines.erase(machines.begin() + (machine - machines.data()));
    std::string error;
    if (!store.save(machines, &error))
        return fail(error);
    // Comes after the save, so a failed save leaves the disk in place. FTW_DEPTH visits the
    // contents before their directory, which removeEntry needs; FTW_PHYS keeps the walk from
    // following links out of the machine folder.
    nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}

int runStep(const std::string& step, const Words& words)
{
    // A dry run ends before the store is opened, so it works without a usable one and changes no
    // machine.
    if (step == "import-dry")
        return dryRun(words);
    std::string error;
    const std::optional<MachineStore> store = MachineStore::open(&error);
    std::vector<Machine> machines;
    if (!store || !store->load(&machines, &error))
        return fail(error);
    if (step == "list")
        return list(machines, words);
    if (step == "import")
        return import(*store, machines, words);
    if (step == "startvm")
        return startvm(*store, machines, words);
    if (step == "sharedfolder")
        return sharedfolder(*store, machines, words);
    if (step == "unregistervm")
        return unregistervm(*store, machines, words);
    return controlvm(*store, machines, words);
}

} // namespace

int vboxManage(const std::vector<std::string>& arguments)
{
    const Words words = normalized(arguments);
    const std::string step = stepOf(words);
    if (step.empty())
        return fail("unknown or unsupported command" + (words.empty() ? std::string() : ": " + words[0]));
    // The delay comes before the forced failure, so a step can be made both slow and failing.
    sleepForKnob("VBoxManage." + step + ".delay-ms");
    // The step is skipped whenever this knob gives a value, so a forced failure leaves the store
    // as it was.
    if (const std::optional<int64_t> code = knobNumber("VBoxManage." + step + ".fail", 1)) {
        fail("the step " + step + " was made to fail");
        return int(*code);
    }
    return runStep(step, words);
}

int runVBoxManage(const ToolCall& call)
{
    // The cast turns a negative code into its unsigned 32-bit form: -1 is passed on as 4294967295.
    return endCall(call, uint32_t(vboxManage(call.arguments)));
}
