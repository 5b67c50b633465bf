/*
 * Compares, cuts, parses and prints text without regard to the locale: the case-blind tests all go
 * through lowerText, which changes only A to Z, so other bytes, such as those of UTF-8 letters,
 * must match exactly.
 */
#include "text.h"

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return lowerText(a) == lowerText(b);
}

bool startsWithIgnoringCase(const std::string& text, const std::string& head)
{
    return text.size() >= head.size() && equalsIgnoringCase(text.substr(0, head.size()), head);
}

bool endsWithIgnoringCase(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && equalsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

std::string lowerText(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

std::string upperText(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

// Cuts at either separator, so it serves Windows and Linux paths: "C:\a\b.exe" gives "b.exe", and
// a path ending in a slash gives an empty name.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool parseDecimal(const std::string& text, uint64_t maxValue, uint64_t* value)
{
    // 19 digits reach at most 9999999999999999999, which fits in 64 bits, so result cannot wrap
    // before it is compared with maxValue.
    if (text.empty() || text.size() > 19)
        return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + uint64_t(c - '0');
    }
    if (result > maxValue)
        return false;
    *value = result;
    return true;
}

void printLine(std::FILE* stream, const std::string& line)
{
    std::fputs(line.c_str(), stream);
    std::fputs("\r\n", stream);
}

void printLines(std::FILE* stream, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        printLine(stream, line);
}

int exitStatusFor(uint32_t code)
{
    const int low = int(code & 0xFF);
    // 1060 gives 36, 256 has low bits 0 and gives 255, and 0 stays 0.
    return code != 0 && low == 0 ? 255 : low;
}
