#pragma once
// The two name forms of the dynamic-DNS exchange. constexpr, so that the build can refuse a base
// URL that breaks the rule (a static_assert over the configured value) with the same code that
// checks it at run time.

#include <string_view>

namespace dnsnames {

constexpr bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// 1 to 63 letters, digits and hyphens, beginning and ending with a letter or digit.
constexpr bool isLabel(std::string_view label)
{
    if (label.empty() || label.size() > 63)
        return false;
    if (!isAsciiLetterOrDigit(label.front()) || !isAsciiLetterOrDigit(label.back()))
        return false;
    for (const char c : label) {
        if (!isAsciiLetterOrDigit(c) && c != '-')
            return false;
    }
    return true;
}

// At most 253 characters of labels joined by single dots: no empty label, no leading or
// trailing dot, nothing else (no blank, line break, shell character or non-ASCII byte).
constexpr bool isHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253)
        return false;
    size_t start = 0;
    while (true) {
        const size_t dot = name.find('.', start);
        const std::string_view label = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!isLabel(label))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

// 1 to 65535 in decimal digits, without a leading zero.
constexpr bool isPort(std::string_view port)
{
    if (port.empty() || port.size() > 5 || port.front() == '0')
        return false;
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value <= 65535;
}

// "https://" and a host name, optionally ":" and a port, and nothing else: no user, path,
// query, fragment or trailing "/". Only https, so every request verifies the server.
constexpr bool isDnsBaseUrl(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    if (url.substr(0, scheme.size()) != scheme)
        return false;
    const std::string_view authority = url.substr(scheme.size());
    const size_t colon = authority.find(':');
    if (colon == std::string_view::npos)
        return isHostName(authority);
    return isHostName(authority.substr(0, colon)) && isPort(authority.substr(colon + 1));
}

} // namespace dnsnames
