// Number texts of quantiled: the one grammar every number of the command line is read with,
// and the two ways numbers are written (results and JSON values; log values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace numtext {

// Reads a 64-bit floating-point number: [+-]?(digits[.digits]|.digits)([eE][+-]?digits)?, or
// "inf", "infinity" (optionally signed) or "nan", in any letter case. Nothing else is accepted:
// no blanks, no hex, no "nan(...)". A magnitude beyond the 64-bit range fails; a literal that
// underflows reads as its correctly rounded value (a subnormal number or zero). Locale-free.
bool parseNumber(std::string_view text, double& out);

// Reads a 64-bit signed integer: an optional sign and decimal digits; overflow fails.
bool parseInteger(std::string_view text, std::int64_t& out);

// Reads a boolean text: 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False.
bool parseBool(std::string_view text, bool& out);

// The shortest decimal text in fixed notation that reads back to the same value;
// "NaN", "+Inf", "-Inf" for the special values, "-0" for negative zero.
std::string formatFixed(double value);

// The shortest text that reads back, in plain decimal when the decimal exponent lies in
// [-4, 5], otherwise mantissa, "e", sign and at least two exponent digits (1e+06, 1e-05).
std::string formatLog(double value);

// The value printed with exactly `places` decimals (correctly rounded) and read back;
// not-a-number and the infinities are returned unchanged.
double roundPlaces(int places, double value);

}  // namespace numtext
