/*
 * Converts between text and numbers without using the locale. The readers check the whole text
 * against their own grammar first and leave the conversion to std::from_chars, which alone would
 * accept a valid prefix; they write the output argument only when they return true. The writers
 * rely on std::to_chars for the shortest text that reads back, and formatLog falls back on
 * formatFixed for moderate exponents. Rounding also goes through text, so it follows the exact
 * decimal expansion of the value.
 */
#include "numtext.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace numtext {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only a is lowered, so b must already be in lower case.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// For a text of the grammar whose value lies outside the 64-bit range, tells whether it lies
// below it (true: underflow) or above it (false: overflow), from the decimal exponent of its
// first significant digit. Exponents are added with saturation.
bool isUnderflow(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::int64_t lead = 0;  // decimal exponent of the first non-zero digit, before the exponent part
  bool found = false;
  std::int64_t intDigits = 0;
  std::size_t j = i;
  while (j < s.size() && isDigit(s[j])) {
    // Leading zeros do not count: "0012" has two significant integer digits and so a lead of 1.
    if (!found && s[j] != '0') found = true;
    if (found) ++intDigits;
    ++j;
  }
  if (found) {
    lead = intDigits - 1;
  } else if (j < s.size() && s[j] == '.') {
    // With no non-zero integer digit, the lead is the negated position of the first non-zero
    // decimal: -3 for "0.001".
    std::int64_t pos = 0;
    for (std::size_t k = j + 1; k < s.size() && isDigit(s[k]); ++k) {
      --pos;
      if (s[k] != '0') {
        found = true;
        break;
      }
    }
    lead = pos;
  }
  while (j < s.size() && s[j] != 'e' && s[j] != 'E') ++j;
  std::int64_t exponent = 0;
  if (j < s.size()) {
    ++j;
    bool negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
    for (; j < s.size(); ++j) {
      // Growth stops once the exponent reaches 1000000000, so it stays below 10^10 and cannot
      // overflow however many digits follow.
      if (exponent < 1000000000) exponent = exponent * 10 + (s[j] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // The sign is enough, because a value outside the range is either huge or tiny: "1e-400" gives
  // -400 and "1e400" gives 400.
  return lead + exponent < 0;
}

}  // namespace

bool parseNumber(std::string_view s, double& out) {
  std::size_t i = 0;
  bool negative = false;
  // Remembered because a sign is allowed before "inf" but not before "nan".
  bool signed_ = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    signed_ = true;
    ++i;
  }
  std::string_view rest = s.substr(i);
  if (equalsIgnoreCase(rest, "inf") || equalsIgnoreCase(rest, "infinity")) {
    out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (equalsIgnoreCase(rest, "nan")) {
    if (signed_) return false;
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  std::size_t n = s.size();
  std::size_t intStart = i;
  while (i < n && isDigit(s[i])) ++i;
  std::size_t intDigits = i - intStart;
  if (i < n && s[i] == '.') {
    ++i;
    std::size_t fracStart = i;
    while (i < n && isDigit(s[i])) ++i;
    if (i == fracStart) return false;  // "1." and "." are not numbers
  } else if (intDigits == 0) {
    return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expStart = i;
    while (i < n && isDigit(s[i])) ++i;
    if (i == expStart) return false;
  }
  // Anything left after the number, such as a blank or a second point, rejects the text.
  if (i != n || n == 0) return false;

  // std::from_chars takes a leading minus but no plus, so only the plus is skipped.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const char* last = s.data() + n;
  double value = 0;
  auto result = std::from_chars(first, last, value, std::chars_format::general);
  // The error code is the same for both ends of the range and value is left unset, so the text
  // itself is examined: "-1e-400" reads as -0 while "1e400" fails.
  if (result.ec == std::errc::result_out_of_range) {
    if (!isUnderflow(s)) return false;
    out = negative ? -0.0 : 0.0;
    return true;
  }
  if (result.ec != std::errc() || result.ptr != last) return false;
  out = value;
  return true;
}

bool parseInteger(std::string_view s, std::int64_t& out) {
  std::size_t start = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) start = 1;
  if (start == s.size()) return false;
  // The digits are checked before the conversion because "+-5" would otherwise pass: once the plus
  // is skipped, std::from_chars would accept "-5".
  for (std::size_t i = start; i < s.size(); ++i) {
    if (!isDigit(s[i])) return false;
  }
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const char* last = s.data() + s.size();
  std::int64_t value = 0;
  auto result = std::from_chars(first, last, value, 10);
  if (result.ec != std::errc() || result.ptr != last) return false;
  out = value;
  return true;
}

bool parseBool(std::string_view s, bool& out) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    out = true;
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    out = false;
    return true;
  }
  return false;
}

std::string formatFixed(double value) {
  // Handled first because std::to_chars spells the special values differently.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The longest fixed text of a double is 5e-324 with its sign: 327 characters.
  std::string text(400, '\0');
  auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  return text;
}

std::string formatLog(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  std::string text(400, '\0');
  auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific);
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  std::size_t e = text.find('e');
  int exponent = 0;
  // The plus of the exponent has to be stepped over, while a minus is kept for std::from_chars.
  // 123456 is first written "1.23456e+05", so its exponent 5 selects the fixed form "123456".
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  if (exponent >= -4 && exponent <= 5) return formatFixed(value);
  return text;
}

double roundPlaces(int places, double value) {
  if (!std::isfinite(value)) return value;
  // The buffer holds a sign, 309 integer digits, the point and 89 decimals, so places up to 89 fit
  // for every finite value.
  std::string text(400, '\0');
  auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, places);
  double back = 0;
  std::from_chars(text.data(), result.ptr, back, std::chars_format::fixed);
  return back;
}

}  // namespace numtext
