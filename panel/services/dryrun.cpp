/*
 * Picks the four import options out of the dry run's text and accepts each one only if it fits a
 * fixed pattern. For each label the quoted text is scanned, the name option gets the fixed machine
 * name, and the result is matched. The first option that fails ends the work with a refusal and no
 * options. The joining step does not look at the refusal, so a caller has to check it first.
 */
#include "dryrun.h"

#include <regex>

namespace {

// The indexes line up with ImportOptions::options; index 0 is the name, which has its own pattern
// and default.
const char* const kLabels[] = {"Suggested VM name", "Sound card", "USB controller", "CD-ROM"};
const char* const kMachineName = "Pondera";
const char* const kDefaultNameOption = "--vsys 0 --vmname Pondera";

// The quoted text after the label's first "(", or empty.
std::string scannedOption(const std::string& text, const std::string& label)
{
    // A failed search hands npos down the chain, so a missing label, parenthesis or quote ends in
    // the one empty answer below.
    const size_t at = text.find(label);
    const size_t open = at == std::string::npos ? at : text.find('(', at);
    const size_t quote = open == std::string::npos ? open : text.find('"', open);
    if (quote == std::string::npos)
        return {};
    const size_t close = text.find('"', quote + 1);
    return text.substr(quote + 1, close == std::string::npos ? std::string::npos : close - quote - 1);
}

// "--vsys 0 --vmname <name>" becomes "--vsys 0 --vmname Pondera".
std::string nameOption(const std::string& scanned)
{
    if (scanned.empty())
        return kDefaultNameOption;
    // Without a "<" the whole text stays and the name is appended: "--vsys 0 --vmname X" becomes
    // "--vsys 0 --vmname XPondera", which isAllowed refuses.
    return scanned.substr(0, scanned.find('<')) + kMachineName;
}

bool isAllowed(size_t index, const std::string& option)
{
    static const std::regex name("^--vsys [0-9]+ --vmname Pondera$");
    static const std::regex device("^--vsys [0-9]+ --unit [0-9]+ --ignore$");
    if (index == 0)
        return std::regex_match(option, name);
    return option.empty() || std::regex_match(option, device);
}

std::string refusalFor(const std::string& label, const std::string& option)
{
    return "the dry run of the import gives the option \"" + option + "\" for \"" + label
        + "\", which is not one the import may take";
}

} // namespace

ImportOptions importOptionsFromDryRun(const std::string& dryRunText)
{
    ImportOptions result;
    for (size_t i = 0; i < result.options.size(); ++i) {
        const std::string scanned = scannedOption(dryRunText, kLabels[i]);
        const std::string option = i == 0 ? nameOption(scanned) : scanned;
        // The length is tested first, so a text of 200 bytes or more never reaches the regex.
        if (scanned.size() > kMaxImportOptionBytes || !isAllowed(i, option)) {
            result.refusal = refusalFor(kLabels[i], scanned);
            result.options = {};
            return result;
        }
        result.options[i] = option;
    }
    return result;
}

std::string importArguments(const ImportOptions& options)
{
    return options.options[0] + " " + options.options[1] + " " + options.options[2] + " " + options.options[3];
}
