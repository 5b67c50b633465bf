// findstr: prints the lines of standard input that contain one of the search texts.
// Blank-separated words are alternatives, /C:text is one literal, /I ignores case.

#include "text.h"
#include "toolcall.h"

#include <cstdio>
#include <iostream>
#include <iterator>

namespace {

// These are exit statuses, so a caller can tell a search without matches from one that never ran.
constexpr int kMatched = 0;
constexpr int kNoMatch = 1;
constexpr int kBadUsage = 2;

struct Search {
    std::vector<std::string> texts;
    bool ignoreCase = false;
};

void addWords(const std::string& argument, std::vector<std::string>* texts)
{
    size_t begin = 0;
    while ((begin = argument.find_first_not_of(" \t", begin)) != std::string::npos) {
        const size_t end = argument.find_first_of(" \t", begin);
        texts->push_back(argument.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        // After the last word end is npos; searching from there finds nothing, which ends the
        // loop.
        begin = end;
    }
}

bool parseSearch(const std::vector<std::string>& arguments, Search* search)
{
    for (const std::string& argument : arguments) {
        if (equalsIgnoringCase(argument, "/I")) {
            search->ignoreCase = true;
        } else if (startsWithIgnoringCase(argument, "/C:")) {
            // An empty literal would be found in every line, so /C: with nothing after it is
            // refused.
            if (argument.size() == 3)
                return false;
            // The text is kept whole, blanks included: /C:a b passed as one argument searches for
            // "a b", whereas the plain argument a b adds two alternatives.
            search->texts.push_back(argument.substr(3));
        } else if (!argument.empty() && argument[0] == '/') {
            return false;
        } else {
            addWords(argument, &search->texts);
        }
    }
    // Options alone, such as /I, are bad usage because there is nothing to look for.
    return !search->texts.empty();
}

bool lineMatches(const std::string& line, const Search& search)
{
    // Ignoring case means lowering both sides at comparison time, so /I works wherever it stands
    // among the arguments.
    const std::string haystack = search.ignoreCase ? lowerText(line) : line;
    for (const std::string& text : search.texts) {
        if (haystack.find(search.ignoreCase ? lowerText(text) : text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

int runFindstr(const ToolCall& call)
{
    Search search;
    if (!parseSearch(call.arguments, &search)) {
        printLine(stderr, "FINDSTR: Bad command line");
        return kBadUsage;
    }
    // All input is read before the first line is tested, so nothing is printed until the input
    // ends.
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    bool matched = false;
    size_t begin = 0;
    while (begin < input.size()) {
        const size_t newline = input.find('\n', begin);
        const size_t end = newline == std::string::npos ? input.size() : newline + 1;
        std::string content = input.substr(begin, end - begin);
        const std::string line = content;
        // Line ends are removed only for matching. For "ab\r\n" the search sees "ab" but all four
        // bytes are printed, and a last line without a newline is printed without one.
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
            content.pop_back();
        if (lineMatches(content, search)) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            matched = true;
        }
        begin = end;
    }
    return matched ? kMatched : kNoMatch;
}
