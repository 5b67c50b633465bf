// The guard layer under fuzzing (fix 1): shapes log-uniform over 1e-320..1e308 plus 0,
// subnormal numbers, not-a-number and the infinities, probabilities of every magnitude.
// Every call of every computation must return (no signal, no exception) within 50 ms of
// thread CPU time, and give a value in range or not-a-number.

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "distribution/distribution.h"
#include "distribution/guard.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 50 ms of thread CPU time per call; a sanitized build may allow more (QUANTILED_FUZZ_LIMIT_MS).
double limitMs() {
  // Read again at each check. A text that atof cannot read counts as 0, and then no call can meet
  // the limit.
  const char* env = std::getenv("QUANTILED_FUZZ_LIMIT_MS");
  return env ? std::atof(env) : 50;
}

// Counts only the time this thread spends on a processor, so a busy machine that makes the test
// wait does not push a call over the limit. A reading of 1 s and 500000000 ns gives 1500 ms.
double threadMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// All values come from one seeded generator in the order they are asked for, so a failure can be
// repeated. An added or removed draw changes the values that follow it.
class Fuzz {
 public:
  explicit Fuzz(unsigned seed) : rng_(seed) {}

  // One draw picks the case and the bounds are cumulative: r = 0.06 fails r < 0.05, passes r <
  // 0.07 and gives infinity. A case's share is the gap to the bound before it, so ordinary shapes
  // get 17 percent and the wide range the remaining 70. Cases that need a size make a second draw.
  double shape() {
    double r = unit();
    if (r < 0.03) return 0;
    if (r < 0.05) return kNaN;
    if (r < 0.07) return kInf;
    if (r < 0.08) return -kInf;
    // denorm_min is 2^-1074, and 2^52 times that is 2^-1022, the smallest normal number, so the
    // factor spans the subnormal range.
    if (r < 0.11) return std::numeric_limits<double>::denorm_min() * std::pow(2.0, 52 * unit());  // subnormal
    if (r < 0.13) return -std::pow(10.0, -5 + 10 * unit());
    if (r < 0.30) return std::pow(10.0, -3 + 9 * unit());  // ordinary shapes
    // The exponent stays below 308, so the power does not overflow to infinity; the largest double
    // is about 1.8e308.
    return std::pow(10.0, -320 + 628 * unit());              // log-uniform over 1e-320..1e308
  }

  // Mixes in values that are no probabilities (1.5, -0.25, not-a-number), which the computations
  // must survive too.
  double probability() {
    double r = unit();
    if (r < 0.05) return 0;
    if (r < 0.10) return 1;
    if (r < 0.12) return kNaN;
    if (r < 0.14) return 0.5;
    if (r < 0.16) return 1.5;
    if (r < 0.18) return -0.25;
    if (r < 0.40) return std::pow(10.0, -320 * unit());     // tiny
    // A draw of 0.5 gives 1 - 1e-8. The exponent stops at -16 because doubles just below 1 are
    // about 1.1e-16 apart.
    if (r < 0.60) return 1 - std::pow(10.0, -16 * unit());  // close to 1
    return unit();
  }

  // Half of the points lie where the beta functions expect them; the others are negative or reach
  // up to 1e308, which also serves the functions defined on the whole line.
  double point() {
    double r = unit();
    if (r < 0.5) return probability();
    if (r < 0.6) return -std::pow(10.0, -10 + 20 * unit());
    return std::pow(10.0, -320 + 628 * unit());
  }

  double unit() { return std::uniform_real_distribution<double>(0, 1)(rng_); }

 private:
  std::mt19937_64 rng_;
};

struct Stats {
  double worstMs = 0;
  std::string worst;
  long calls = 0;
};

// Runs one call, adds it to stats and checks its time. The text in what is built before the clock
// is first read, so it costs the call nothing, whereas the expectations inside the callback are
// part of the measured time.
template <class F>
void timed(Stats& stats, const std::string& what, F call) {
  double t0 = threadMs();
  double v = call();
  double ms = threadMs() - t0;
  ++stats.calls;
  if (ms > stats.worstMs) {
    stats.worstMs = ms;
    stats.worst = what;
  }
  EXPECT_LT(ms, limitMs()) << what << " took " << ms << " ms";
  (void)v;
}

std::string describe(const char* name, double a, double b, double c) {
  char text[200];
  // 17 significant digits identify a double exactly, so the arguments in a failure message can be
  // pasted back to repeat the call.
  std::snprintf(text, sizeof text, "%s(%.17g, %.17g, %.17g)", name, a, b, c);
  return text;
}

TEST(GuardFuzz, EveryCallReturnsInTime) {
  long rounds = 20000;
  if (const char* env = std::getenv("QUANTILED_FUZZ_ROUNDS")) rounds = std::atol(env);
  Fuzz fuzz(12345);
  Stats stats;
  for (long i = 0; i < rounds; ++i) {
    // Drawn in this order, one declarator after the other, and then shared by the calls of the
    // round.
    double a = fuzz.shape(), b = fuzz.shape(), p = fuzz.probability(), x = fuzz.point();

    timed(stats, describe("betaIncInv", a, b, p), [&] {
      double q = 0;
      double v = distribution::guard::betaIncInv(a, b, p, &q);
      EXPECT_TRUE(std::isnan(v) || (v >= 0 && v <= 1)) << describe("betaIncInv", a, b, p) << " = " << v;
      EXPECT_TRUE(std::isnan(q) || (q >= 0 && q <= 1));
      return v;
    });
    timed(stats, describe("betaInc", a, b, x), [&] {
      double v = distribution::guard::betaInc(a, b, x);
      EXPECT_TRUE(std::isnan(v) || (v >= 0 && v <= 1)) << describe("betaInc", a, b, x) << " = " << v;
      return v;
    });
    timed(stats, describe("betaIncComplement", a, b, x), [&] {
      double v = distribution::guard::betaIncComplement(a, b, x);
      EXPECT_TRUE(std::isnan(v) || (v >= 0 && v <= 1));
      return v;
    });
    // gammaP has two arguments; the 0 only fills the third place of the description.
    timed(stats, describe("gammaP", a, x, 0), [&] {
      double v = distribution::guard::gammaP(a, x);
      EXPECT_TRUE(std::isnan(v) || (v >= 0 && v <= 1));
      return v;
    });
    timed(stats, describe("gammaPInv", a, p, 0), [&] {
      double v = distribution::guard::gammaPInv(a, p);
      // This inverse has no upper bound, so infinity passes as well.
      EXPECT_TRUE(std::isnan(v) || v >= 0);
      return v;
    });
    // the computations on top of it, with every selector
    timed(stats, describe("quantile", a, b, p), [&] { return distribution::quantile(a, b, p).value; });
    for (const char* m : {"cdf", "pdf", "inv"}) {
      std::string sel = m;
      // "inv" takes a probability and the other selectors take a point, hence the choice between p
      // and x. These calls are checked for returning in time, not for their range.
      timed(stats, describe(("studentT " + sel).c_str(), a, sel == "inv" ? p : x, 0),
            [&] { return distribution::studentT(sel, a, sel == "inv" ? p : x).value; });
      timed(stats, describe(("F " + sel).c_str(), a, b, sel == "inv" ? p : x),
            [&] { return distribution::F(sel, a, b, sel == "inv" ? p : x).value; });
      timed(stats, describe(("chiSq " + sel).c_str(), a, sel == "inv" ? p : x, 0),
            [&] { return distribution::chiSq(sel, a, sel == "inv" ? p : x).value; });
    }
    // About half the rounds use a whole number of trials and the others leave it as drawn. floor
    // keeps infinity and not-a-number, so those still reach the binomial functions.
    double n = fuzz.unit() < 0.5 ? std::floor(a) : a;
    double k = fuzz.unit() < 0.5 ? std::floor(n * fuzz.unit()) : x;
    timed(stats, describe("binomialCdf", n, p, k), [&] { return distribution::binomialCdf(n, p, k).value; });
    timed(stats, describe("binomialProb", n, p, k), [&] { return distribution::binomialProb(n, p, k); });
  }
  std::printf("%ld calls, the slowest %.2f ms: %s\n", stats.calls, stats.worstMs, stats.worst.c_str());
}

// The corners of the windows and of the library's known failures, one by one.
TEST(GuardFuzz, KnownHardCases) {
  const double shapes[] = {0,     5e-324, 1e-320, 1e-300, 1e-25, 1e-21, 1e-20, 1e-19, 0.5,  1,    4.27, 10,
                           1e5,   1e6,    2e6,    1e10,   1e11,  2e11,  1e12,  1e13,  2e13, 1e15, 1e18, 1e20,
                           1e50,  1e300,  1.7976931348623157e308, kInf, kNaN, -1};
  const double ps[] = {0, 5e-324, 1e-300, 1.5e-298, 1e-100, 1e-20, 1e-5, 0.025, 0.5, 0.975, 1 - 1e-10, 1 - 1e-16, 1, kNaN};
  Stats stats;
  // 30 shapes squared times 14 probabilities times 3 calls give 37800, and the gamma loop adds 30
  // * 14 * 2 = 840. Only the time is checked here, not the values.
  for (double a : shapes) {
    for (double b : shapes) {
      for (double p : ps) {
        timed(stats, describe("betaIncInv", a, b, p), [&] {
          double q = 0;
          return distribution::guard::betaIncInv(a, b, p, &q);
        });
        timed(stats, describe("betaInc", a, b, p), [&] { return distribution::guard::betaInc(a, b, p); });
        // a / (a + b) is the mean of the beta distribution. For odd shapes it is itself a hard
        // input: two zeros give not-a-number, and two of the largest doubles overflow the sum and
        // give 0.
        timed(stats, describe("betaInc centre", a, b, a / (a + b)),
              [&] { return distribution::guard::betaInc(a, b, a / (a + b)); });
      }
    }
    for (double p : ps) {
      timed(stats, describe("gammaPInv", a, p, 0), [&] { return distribution::guard::gammaPInv(a, p); });
      // The point equals the shape, which is the mean of the gamma distribution.
      timed(stats, describe("gammaP centre", a, a, 0), [&] { return distribution::guard::gammaP(a, a); });
    }
  }
  std::printf("%ld calls, the slowest %.2f ms: %s\n", stats.calls, stats.worstMs, stats.worst.c_str());
}

// Inside the window the guard returns the library's answer; outside it the bisection's answer
// still solves the equation: I_x(a, b) is within a few ulps of p.
TEST(GuardFuzz, BisectionSolves) {
  struct Row {
    double a, b, p;
  } rows[] = {{1e-22, 3, 1e-300}, {2, 1e-21, 1e-30}, {1e-21, 1e-21, 0.3}, {5, 1e15, 0.4},      {1e15, 5, 0.6},
              {0.5, 3e11, 0.975},  {0.5, 3e11, 0.025}, {3e11, 0.5, 0.975},  {3e11, 0.5, 1e-200}, {7, 2e11, 1 - 1e-12}};
  for (const Row& r : rows) {
    double q = 0;
    double x = distribution::guard::betaIncInv(r.a, r.b, r.p, &q);
    // Ends the test at once, since the checks below cannot say anything about not-a-number.
    ASSERT_FALSE(std::isnan(x)) << r.a << " " << r.b << " " << r.p;
    EXPECT_NEAR(x + q, 1.0, 1e-15);
    // At 0 or 1 there is nothing to solve back. In the first row the exact x is near 10^(-3e24),
    // far below the smallest double, so it rounds to 0.
    if (x > 0 && x < 1) {
      double back = distribution::guard::betaInc(r.a, r.b, x);
      double below = distribution::guard::betaInc(r.a, r.b, std::nextafter(x, 0.0));
      double above = distribution::guard::betaInc(r.a, r.b, std::nextafter(x, 1.0));
      // The result need only be as good as the spacing of doubles allows, so the tolerance is the
      // change of I_x between the two neighbours of x. With a = 1e15 the answer lies next to 1,
      // where one step of 1.1e-16 times a is already 0.11. The term 1e-15 * p takes over where the
      // function is nearly flat.
      EXPECT_TRUE(std::fabs(back - r.p) <= std::max(std::fabs(above - below), 1e-15 * r.p))
          << r.a << " " << r.b << " " << r.p << ": x " << x << " gives " << back;
    }
  }
}

}  // namespace
