// The number texts of quantiled: a formatter table, the grammar of the parser, and a
// round-trip property over a few million random doubles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "numtext/numtext.h"

namespace {

using numtext::formatFixed;
using numtext::formatLog;
using numtext::parseInteger;
using numtext::parseNumber;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// memcpy reads the representation without breaking the aliasing rules. Comparing bits tells -0
// from 0, which == does not.
std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double fromBits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Large whole numbers are written out with their exact digits, so the text of the largest double
// goes on past its 17 significant ones. 9007199254740993 is 2^53 + 1, which no double holds; the
// literal itself rounds to ...992 before the formatter sees it.
TEST(FormatFixed, Table) {
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {0.025, "0.025"},
      {2, "2"},
      {1e-7, "0.0000001"},
      {0, "0"},
      {-0.0, "-0"},
      {kNaN, "NaN"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {-2.5, "-2.5"},
      {123456.7, "123456.7"},
      {1e21, "1000000000000000000000"},
      {9007199254740993.0, "9007199254740992"},
      {0.9869067741627907, "0.9869067741627907"},
      {1.7976931348623157e308,
       "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895"
       "35143824642343213268894641827684675467035375169860499105765512820762454900903893289440758685084551339423045832"
       "36903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"},
  };
  for (const Row& r : rows) EXPECT_EQ(formatFixed(r.value), r.text) << r.text;
  // 5e-324: "0." and 323 zeros and "5", the longest text (326 characters).
  std::string tiny = formatFixed(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.size(), 326u);
  EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
  // One character more than the positive text, for the sign.
  EXPECT_EQ(formatFixed(-std::numeric_limits<double>::denorm_min()).size(), 327u);
}

// The rows pin the places where the form changes: 0.0001 and 999999.5 are plain, while 1e-05 and
// 1e+06 have an exponent, written with a sign and at least two digits.
TEST(FormatLog, Table) {
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {5148, "5148"},           {53, "53"},           {0.025, "0.025"},         {1e6, "1e+06"},
      {1e-5, "1e-05"},          {1e-4, "0.0001"},     {123456, "123456"},       {1234567, "1.234567e+06"},
      {999999.5, "999999.5"},   {0, "0"},             {-0.0, "-0"},             {kNaN, "NaN"},
      {kInf, "+Inf"},           {-kInf, "-Inf"},      {1e100, "1e+100"},        {-1.5e-7, "-1.5e-07"},
      {5e-324, "5e-324"},       {0.00012, "0.00012"}, {1.5, "1.5"},
  };
  for (const Row& r : rows) EXPECT_EQ(formatLog(r.value), r.text) << r.text;
}

TEST(RoundPlaces, Table) {
  EXPECT_EQ(numtext::roundPlaces(8, 1.123456785), 1.12345678);  // 1.123456785 is below the tie
  // Just above the tie, so it goes up, where the value before it goes down.
  EXPECT_EQ(numtext::roundPlaces(8, 2.000000005000001), 2.00000001);
  EXPECT_EQ(numtext::roundPlaces(8, 3.0), 3.0);
  // Rounds to zero but keeps its sign, which == could not show.
  EXPECT_TRUE(std::signbit(numtext::roundPlaces(8, -1e-12)));
  // A double this large has no decimal places, so it must come back unchanged.
  EXPECT_EQ(numtext::roundPlaces(8, 1e300), 1e300);
  EXPECT_TRUE(std::isnan(numtext::roundPlaces(8, kNaN)));
  EXPECT_EQ(numtext::roundPlaces(8, -kInf), -kInf);
}

// Too large and too small are treated differently: 1e309 is refused, while 1e-400 is accepted as
// 0. A zero mantissa makes even a huge exponent acceptable. In rows with ok false the value is not
// looked at.
TEST(ParseNumber, Grammar) {
  struct Row {
    const char* text;
    bool ok;
    double value;
  } rows[] = {
      {"0", true, 0},
      {"5148", true, 5148},
      {"+5", true, 5},
      {"-5", true, -5},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {"0.025", true, 0.025},
      {"1e3", true, 1000},
      {"1E+3", true, 1000},
      {"2.5e-3", true, 0.0025},
      {"007", true, 7},
      {"inf", true, kInf},
      {"+Inf", true, kInf},
      {"-INFINITY", true, -kInf},
      {"Infinity", true, kInf},
      {"1e-400", true, 0},
      {"4e-324", true, 5e-324},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"0e999999999999999999999", true, 0},
      {"", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1.", false, 0},
      {".", false, 0},
      {"+", false, 0},
      {"e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"0x10", false, 0},
      {"1,5", false, 0},
      {"1_000", false, 0},
      {"nan(1)", false, 0},
      {"+nan", false, 0},
      {"-nan", false, 0},
      {"infinit", false, 0},
      {"infx", false, 0},
      {"1e309", false, 0},
      {"-1e309", false, 0},
      {"1.7976931348623159e308", false, 0},
      {"1e99999999999999999999", false, 0},
      {"abc", false, 0},
  };
  for (const Row& r : rows) {
    // No row expects this value, so a parser that reports success without storing a result is
    // noticed.
    double v = -12345;
    bool ok = parseNumber(r.text, v);
    EXPECT_EQ(ok, r.ok) << '"' << r.text << '"';
    // When only one of the two is true, the check above has already reported the row.
    if (ok && r.ok) {
      EXPECT_EQ(bits(v), bits(r.value)) << '"' << r.text << '"';
    }
  }
  // Not-a-number has many bit patterns, so it is tested with isnan here and not by the bit
  // comparison of the table.
  double v = 1;
  EXPECT_TRUE(parseNumber("NaN", v));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(parseNumber("nAn", v));
  EXPECT_TRUE(std::isnan(v));
  // A negative number too small for a double becomes -0, not 0.
  EXPECT_TRUE(parseNumber("-1e-400", v));
  EXPECT_TRUE(std::signbit(v) && v == 0);
  // The exponent -300 is within range by itself; only together with the zeros of the fraction does
  // the number become too small.
  EXPECT_TRUE(parseNumber("0.000000000000000000000000000001e-300", v));
  EXPECT_EQ(v, 0.0);  // 1e-330 lies below every subnormal number
}

TEST(ParseInteger, Grammar) {
  std::int64_t v = 0;
  EXPECT_TRUE(parseInteger("50051", v));
  EXPECT_EQ(v, 50051);
  EXPECT_TRUE(parseInteger("+7", v));
  EXPECT_EQ(v, 7);
  // The smallest value has no positive counterpart in 64 bits, so a parser that reads the digits
  // first and negates afterwards would overflow on it.
  EXPECT_TRUE(parseInteger("-9223372036854775808", v));
  EXPECT_EQ(v, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(parseInteger("9223372036854775807", v));
  EXPECT_FALSE(parseInteger("9223372036854775808", v));
  EXPECT_FALSE(parseInteger("-9223372036854775809", v));
  // Whole numbers in a decimal or exponent form, 1.0 and 1e3, are refused here, although 1e3 is a
  // valid text for parseNumber.
  for (const char* bad : {"", "+", "-", "1.0", "1e3", " 1", "1 ", "0x10", "abc", "--1"}) {
    EXPECT_FALSE(parseInteger(bad, v)) << bad;
  }
}

TEST(ParseBool, Texts) {
  bool b = false;
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_TRUE(numtext::parseBool(t, b) && b) << t;
  }
  // b is still true from the loop above, so the first text has to store false for the check to
  // pass.
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_TRUE(numtext::parseBool(f, b) && !b) << f;
  }
  // tRUE is refused: the parser takes the listed spellings and does not simply ignore case.
  for (const char* bad : {"", "yes", "tRUE", "2", " true"}) EXPECT_FALSE(numtext::parseBool(bad, b)) << bad;
}

// Every finite double: its fixed text reads back to the same bits, has no exponent, and is
// the shortest such text (with a fraction, dropping its last digit breaks the round trip);
// its log text reads back too. Random bit patterns cover every exponent; a second stream
// covers ordinary magnitudes.
TEST(RoundTrip, RandomDoubles) {
  long count = 2000000;
  if (const char* env = std::getenv("QUANTILED_ROUNDTRIP_COUNT")) count = std::atol(env);
  std::mt19937_64 rng(20240601);
  std::uniform_real_distribution<double> uniform(-1e6, 1e6);
  long failures = 0;
  // Stops after 20 failures, so that a broken formatter does not flood the log.
  for (long i = 0; i < count && failures < 20; ++i) {
    // The second stream scales a number within a million of zero by a power of ten from -20 to 19.
    double v = (i % 2 == 0) ? fromBits(rng()) : uniform(rng) * std::pow(10.0, static_cast<int>(rng() % 40) - 20);
    // Random bits with all exponent bits set, about one pattern in 2048, are infinite or
    // not-a-number.
    if (!std::isfinite(v)) continue;
    std::string text = formatFixed(v);
    double back = 0;
    bool ok = parseNumber(text, back) && bits(back) == bits(v) && text.find_first_of("eE") == std::string::npos;
    std::size_t dot = text.find('.');
    // Asks for at least two digits after the point. With one, dropping it would leave a text such
    // as "1.", which the parser refuses.
    if (ok && dot != std::string::npos && text.size() > dot + 2) {
      // one digit fewer must name another double (checked on a tenth of the values: it is slow)
      if (i % 10 == 0) {
        // The cut text and the same text raised by one in its last place enclose the value: 0.129
        // gives 0.12 and 0.13. If neither reads back to v, no text with one digit fewer does.
        std::string shorter = text.substr(0, text.size() - 1);
        double s = 0, u = 0;
        parseNumber(shorter, s);
        std::string up = shorter;
        // the shorter text rounded up in its last place
        int pos = static_cast<int>(up.size()) - 1;
        // Carries over nines and steps across the point: 1.99 becomes 2.00.
        while (pos >= 0 && (up[pos] == '9' || up[pos] == '.')) {
          if (up[pos] == '9') up[pos] = '0';
          --pos;
        }
        // With no digit left to take the carry, as in 9.99, only the cut text is compared.
        if (pos >= 0 && up[pos] != '-') {
          ++up[pos];
          parseNumber(up, u);
          ok = bits(s) != bits(v) && bits(u) != bits(v);
        } else {
          ok = bits(s) != bits(v);
        }
      }
    }
    std::string log = formatLog(v);
    double logBack = 0;
    // ok comes first, so a failure found in the fixed text is kept whatever the log text does.
    ok = ok && parseNumber(log, logBack) && bits(logBack) == bits(v);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "value bits " << bits(v) << ": fixed " << text << ", log " << log;
    }
  }
}

}  // namespace
