/*
 * Turns raw command text into pipeline stages without involving a shell. A caller expands
 * variables first and parses afterwards, so operators and quotes that come from a variable's value
 * count like typed ones. parsePipeline reports through its result: a refused operator, a syntax
 * error, or stages ready to run, so callers must test the first two before using the stages.
 */
#include "commandparser.h"

#include "commandline.h"
#include "text.h"

#include <cstring>

extern char** environ;

namespace {

bool findVariable(const std::string& name, std::string* value)
{
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals && equalsIgnoringCase(std::string(*entry, size_t(equals - *entry)), name)) {
            *value = equals + 1;
            return true;
        }
    }
    return false;
}

// The operator that starts at line[i], if it is one we refuse.
std::string refusedAt(const std::string& line, size_t i)
{
    const char c = line[i];
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    // Double operators are recognised here so that the message names "&&" rather than "&". A
    // single "|" yields an empty string, leaving it to the caller as the stage separator.
    if (c == '&')
        return next == '&' ? "&&" : "&";
    if (c == '|' && next == '|')
        return "||";
    if (c == '>')
        return next == '>' ? ">>" : ">";
    if (c == '<' || c == '^' || c == '(' || c == ')')
        return std::string(1, c);
    return {};
}

} // namespace

std::string commandLineFrom(const std::vector<std::string>& arguments)
{
    std::string line = platform::joinCommandLine(arguments);
    // Only a line that begins with a quote is changed. The first and last quotes need not belong
    // together: "a" "b" becomes a" "b.
    if (line.empty() || line.front() != '"')
        return line;
    line.erase(0, 1);
    const size_t last = line.rfind('"');
    if (last != std::string::npos)
        line.erase(last, 1);
    return line;
}

std::string expandVariables(const std::string& line, const std::map<std::string, std::string>& dynamic)
{
    std::string result;
    size_t i = 0;
    while (i < line.size()) {
        const size_t open = line.find('%', i);
        const size_t close = open == std::string::npos ? std::string::npos : line.find('%', open + 1);
        // A percent sign without a partner is ordinary text, so the remainder is copied as it
        // stands.
        if (close == std::string::npos) {
            result += line.substr(i);
            break;
        }
        result += line.substr(i, open - i);
        const std::string name = line.substr(open + 1, close - open - 1);
        std::string value;
        const auto fixed = dynamic.find(upperText(name));
        // The environment is asked first, so a real variable named ERRORLEVEL hides the
        // interpreter's value. An empty name, as in %%, matches neither source and is kept as
        // written.
        if (!name.empty() && findVariable(name, &value))
            result += value;
        else if (!name.empty() && fixed != dynamic.end())
            result += fixed->second;
        else
            result += line.substr(open, close - open + 1);
        // Scanning resumes after the closing sign and inserted values are not expanded again. In
        // a%X%b with X=1, open is 1 and close is 3, giving a1b.
        i = close + 1;
    }
    return result;
}

ParsedLine parsePipeline(const std::string& line)
{
    ParsedLine parsed;
    std::vector<std::string> stageTexts(1);
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // As in cmd itself every quote opens or closes; the stage's own splitting then
        // reads the quotes by the runner's rules.
        if (line[i] == '"')
            inQuotes = !inQuotes;
        // Inside quotes, operators are plain characters and stay in the stage's text.
        if (!inQuotes) {
            parsed.refusedOperator = refusedAt(line, i);
            if (!parsed.refusedOperator.empty())
                return parsed;
            if (line[i] == '|') {
                stageTexts.emplace_back();
                continue;
            }
        }
        stageTexts.back() += line[i];
    }
    for (const std::string& text : stageTexts) {
        std::vector<std::string> words = platform::splitCommandLine(text);
        // A blank stage makes the whole line invalid: "a |" and "a | | b" both end here, as does a
        // blank line. Stages already collected are cleared so that no part of it can run.
        if (words.empty()) {
            parsed.syntaxError = true;
            parsed.stages.clear();
            return parsed;
        }
        parsed.stages.push_back(words);
    }
    return parsed;
}
