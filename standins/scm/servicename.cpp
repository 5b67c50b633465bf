/*
 * Checks and compares service names by ASCII ranges, so the locale has no influence.
 */
#include "servicename.h"

#include <algorithm>

namespace scm {

namespace {

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
        || c == '-';
}

} // namespace

bool isValidServiceName(const std::string& name)
{
    if (name.empty() || name.size() > 256)
        return false;
    if (!std::all_of(name.begin(), name.end(), isNameCharacter))
        return false;
    // "." and ".." pass the character test but name directories, so one character other than a dot
    // is required.
    return name.find_first_not_of('.') != std::string::npos;
}

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

bool sameName(const std::string& a, const std::string& b)
{
    return lowerCase(a) == lowerCase(b);
}

} // namespace scm
