#pragma once
// The import options that the virtual-machine service takes from VBoxManage's dry run of the
// appliance import ("import -n"). The dry-run text comes from a program that the elevated
// interpreter runs, and the options go back unquoted into that interpreter's next command
// line, so only the shapes the import needs pass:
//   name:   "--vsys <n> --vmname Pondera" (from the suggestion, whose "<name>" is replaced)
//   device: "--vsys <n> --unit <n> --ignore", or nothing when the appliance lacks the device
// Pure; any thread.

#include <array>
#include <string>

struct ImportOptions {
    // In the order of the labels: "Suggested VM name", "Sound card", "USB controller", "CD-ROM".
    std::array<std::string, 4> options;
    // Why the text was refused, naming the option; empty when the options may be used.
    std::string refusal;

    bool isRefused() const { return !refusal.empty(); }
};

// The longest option taken from the dry run.
constexpr size_t kMaxImportOptionBytes = 199;

// For each label: its first occurrence, the first "(" after it, the first double quote after
// that, and the text up to the next double quote. Without a name suggestion the name option
// is "--vsys 0 --vmname Pondera".
ImportOptions importOptionsFromDryRun(const std::string& dryRunText);

// The four options joined by blanks, as the import's command line takes them: an empty
// option leaves two blanks in a row.
std::string importArguments(const ImportOptions& options);
