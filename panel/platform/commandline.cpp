/*
 * Splits a command line into arguments and joins arguments into one line, with matching quote
 * rules. The splitter counts quotes in a row: a third one adds a literal quote at once, while a
 * shorter run is settled by the next other character.
 */
#include "commandline.h"

namespace platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool needsQuotes(const std::string& argument)
{
    for (char c : argument) {
        if (isBlank(c) || c == '"')
            return true;
    }
    return argument.empty();
}

std::string quoted(const std::string& argument)
{
    std::string text = "\"";
    for (char c : argument)
        text += c == '"' ? std::string("\"\"\"") : std::string(1, c);
    return text + "\"";
}

} // namespace

std::vector<std::string> splitCommandLine(const std::string& line)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    int quoteRun = 0;
    for (char c : line) {
        if (c == '"') {
            // For """"a b" the first three quotes add one literal quote and the fourth opens the
            // stretch, so "a b comes out as one argument.
            if (++quoteRun == 3) {
                quoteRun = 0;
                current += '"';
            }
            continue;
        }
        // A run of one quote opens or closes a stretch; a run of two does nothing.
        if (quoteRun == 1)
            inQuotes = !inQuotes;
        quoteRun = 0;
        if (!inQuotes && isBlank(c)) {
            if (!current.empty())
                arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // No blank follows the last argument to end it; a quote run still pending here adds nothing.
    if (!current.empty())
        arguments.push_back(current);
    return arguments;
}

std::string joinCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += needsQuotes(argument) ? quoted(argument) : argument;
    }
    return line;
}

} // namespace platform
