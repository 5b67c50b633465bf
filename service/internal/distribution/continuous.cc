/*
 * Computes cumulative probabilities, densities and quantiles one value at a time, each as a Result
 * holding a number or an error message. The public dispatchers choose a file-local function by
 * method name, while quantile calls the inverse beta function directly. Cumulative values and
 * quantiles reduce to the guarded incomplete beta and gamma functions; densities are summed as
 * logarithms and exponentiated once. The range tests are false for not-a-number, so such input is
 * not reported as a failure and normally comes out as a not-a-number value.
 */
#include <cmath>
#include <limits>

#include "distribution.h"
#include "guard.h"

namespace distribution {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const long double kLogPi = std::log(3.141592653589793238462643383279502884L);

// ln|Gamma(x)| without touching the global signgam (std::lgamma writes it: a data race on the
// server's threads). The log formulas of the densities are evaluated in long double: their
// terms are large and cancel, and exp turns their absolute error into a relative one.
long double lnGamma(long double x) {
  int sign = 0;
  return lgammal_r(x, &sign);
}

Result value(double v) { return Result{v, {}}; }
// The message must not be empty, because ok() tells failure from success by it alone.
Result failure(std::string message) { return Result{0, std::move(message)}; }

// ---- Student's t ----

Result tCdf(double nu, double t) {
  if (t != 0 && nu <= 0) return failure("studentT: freedom must be greater than 0");
  if (t == 0) return value(0.5);
  // w depends only on t squared, so half is the probability of one tail beyond |t|. With nu = 1
  // and t = 1, w = 0.5, half = 0.25 and the result is 0.75.
  double w = nu / (t * t + nu);
  double half = 0.5 * guard::betaInc(nu / 2, 0.5, w);
  return value(t > 0 ? 1 - half : half);
}

Result tPdf(double nu_, double t_) {
  long double nu = nu_, t = t_;
  long double g1 = lnGamma((nu + 1) / 2);
  long double g2 = lnGamma(nu / 2);
  long double lp = g1 - g2 - 0.5L * std::log(nu) - 0.5L * kLogPi - ((nu + 1) / 2) * std::log(1 + t * t / nu);
  return value(static_cast<double>(std::exp(lp)));
}

Result tQuantile(double nu, double P) {
  if (P < 0 || P > 1) return failure("studentT: the probability t must lie between 0 and 1");
  if (nu <= 0 && P != 0 && P != 0.5 && P != 1) return failure("studentT: freedom must be greater than 0");
  if (P == 0.5) return value(0);
  // y is the mass of both tails, which undoes the factor 0.5 of tCdf; the sign is restored at the
  // end. With nu = 1 and P = 0.25, y = 0.5, z = 0.5 and the result is -1.
  double y = 2 * std::fmin(P, 1 - P);
  if (std::isnan(P)) y = kNaN;
  double oneMinusZ = kNaN;
  double z = guard::betaIncInv(nu / 2, 0.5, y, &oneMinusZ);
  // Near P = 0.5, z approaches 1, so 1 - z comes from the inversion itself; subtracting here would
  // cancel its digits.
  double v = std::sqrt(nu * oneMinusZ / z);
  return value(P < 0.5 ? -v : v);
}

// ---- F ----

Result fCdf(double d1, double d2, double f) {
  if (d1 <= 0 || d2 <= 0) return failure("F: d1 and d2 must be greater than 0");
  double num = d1 * f;
  double z = num / (d2 + num);
  // A negative f puts z outside [0, 1] on either side: with d1 = d2 = 2, f = -0.5 gives z = -1 and
  // f = -2 gives z = 2.
  if (z < 0 || z > 1) return failure("F: f must not be negative");
  return value(guard::betaInc(d1 / 2, d2 / 2, z));
}

Result fPdf(double d1, double d2, double f) {
  if (std::isnan(d1) || std::isnan(d2) || std::isnan(f)) return value(kNaN);
  if (d1 > 0 && d2 > 0) {
    // The limits that the logarithms cannot reach.
    if (f < 0) return value(0);
    if (f == 0) return value(d1 > 2 ? 0 : (d1 == 2 ? 1 : kInf));
  }
  long double a = d1, b = d2, x = f;
  long double lnBeta = lnGamma(a / 2) + lnGamma(b / 2) - lnGamma(a / 2 + b / 2);
  long double lp = 0.5L * (a * std::log(a * x) + b * std::log(b) - (a + b) * std::log(a * x + b)) - std::log(x) - lnBeta;
  return value(static_cast<double>(std::exp(lp)));
}

Result fQuantile(double d1, double d2, double P) {
  if (P < 0 || P > 1) return failure("F: the probability f must lie between 0 and 1");
  if (P != 0 && P != 1 && (d1 <= 0 || d2 <= 0)) return failure("F: d1 and d2 must be greater than 0");
  double oneMinusZ = kNaN;
  double z = guard::betaIncInv(d1 / 2, d2 / 2, P, &oneMinusZ);
  // Solves the z of fCdf for f. With d1 = d2 = 2 and P = 0.75, z = 0.75 and f = 3; P = 1 makes the
  // divisor 0 and gives +Inf for positive d1 and d2.
  return value(d2 * z / (oneMinusZ * d1));
}

// ---- chi-squared ----

Result chiCdf(double k, double c) {
  if (c != 0 && (c < 0 || k <= 0)) {
    return failure(c < 0 ? "chiSq: c must not be negative" : "chiSq: k must be greater than 0");
  }
  if (c == 0) return value(0);
  return value(guard::gammaP(k / 2, c / 2));
}

Result chiPdf(double k, double c) {
  if (c < 0) return value(0);
  // The formula would multiply 0 by ln 0 here and give not-a-number. For other positive k it
  // reaches the limit at c = 0 by itself: 0 above 2, +Inf below.
  if (c == 0 && k == 2) return value(0.5);
  long double kk = k, cc = c;
  long double lp = (kk / 2 - 1) * std::log(cc) - cc / 2 - (kk / 2) * std::log(2.0L) - lnGamma(kk / 2);
  return value(static_cast<double>(std::exp(lp)));
}

Result chiQuantile(double k, double P) {
  if (P < 0 || P > 1) return failure("chiSq: the probability c must lie between 0 and 1");
  if (k <= 0) return failure("chiSq: k must be greater than 0");
  return value(2 * guard::gammaPInv(k / 2, P));
}

}  // namespace

Result quantile(double alpha, double beta, double p) {
  if (p < 0 || p > 1) return failure("quantile: p must lie between 0 and 1");
  if (p != 0 && p != 1 && (alpha <= 0 || beta <= 0)) return failure("quantile: alpha and beta must be greater than 0");
  if (p == 0) return value(0);
  if (p == 1) return value(1);
  return value(guard::betaIncInv(alpha, beta, p, nullptr));
}

Result studentT(std::string_view m, double freedom, double t) {
  if (m == "cdf") return tCdf(freedom, t);
  if (m == "pdf") return tPdf(freedom, t);
  return tQuantile(freedom, t);
}

Result F(std::string_view m, double d1, double d2, double f) {
  if (m == "cdf") return fCdf(d1, d2, f);
  if (m == "pdf") return fPdf(d1, d2, f);
  return fQuantile(d1, d2, f);
}

Result chiSq(std::string_view m, double k, double c) {
  if (m == "cdf") return chiCdf(k, c);
  if (m == "pdf") return chiPdf(k, c);
  return chiQuantile(k, c);
}

}  // namespace distribution
