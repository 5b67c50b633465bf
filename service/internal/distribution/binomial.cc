#include <cmath>

#include "distribution.h"
#include "guard.h"
#include "numtext/numtext.h"

namespace distribution {
namespace {

// ln|Gamma(x)| in long double, without the global signgam that std::lgamma writes.
long double lnGamma(long double x) {
  int sign = 0;
  return lgammal_r(x, &sign);
}

bool isWhole(double x) { return std::isfinite(x) && std::floor(x) == x; }

}  // namespace

std::string binomialValidate(const std::vector<std::string>& args, double& n, double& p, double& x) {
  if (args.size() < 3) return "binomial method requires at least 3 arguments: pValue, nValue, xValue";
  if (!numtext::parseNumber(args[0], n)) return "nValue is not a valid float64 value: " + args[0];
  if (!numtext::parseNumber(args[1], p)) return "pValue is not a valid float64 value: " + args[1];
  if (!numtext::parseNumber(args[2], x)) return "xValue is not a valid float64 value: " + args[2];
  return {};
}

double binomialProb(double N, double P, double x) {
  if (!(isWhole(x) && x >= 0 && x <= N)) return 0;
  // x ln P and (N - x) ln(1 - P) taken as 0 when their count is 0: the limits at P = 0 and
  // P = 1 that the literal products (0 times minus infinity) would miss.
  // The formula is evaluated in long double: its terms are large and cancel.
  long double n = N, k = x, p = P;
  long double successes = k == 0 ? 0 : k * std::log(p);
  long double failures = (n - k) == 0 ? 0 : (n - k) * std::log1p(-p);
  return static_cast<double>(std::exp(lnGamma(n + 1) - lnGamma(k + 1) - lnGamma(n - k + 1) + successes + failures));
}

Result binomialCdf(double N, double P, double x) {
  if ((P < 0 || P > 1) && !(x < 0 || x >= N)) return Result{0, "binomial: p must lie between 0 and 1"};
  if (x < 0) return Result{0, {}};
  if (x >= N) return Result{1, {}};
  double k = std::floor(x);
  // I_(1-P)(N - k, k + 1), which is 1 - I_P(k + 1, N - k): computed from P itself.
  return Result{guard::betaIncComplement(k + 1, N - k, P), {}};
}

Result BinomialPDF(const std::vector<std::string>& args) {
  double n = 0, p = 0, x = 0;
  std::string error = binomialValidate(args, n, p, x);
  if (!error.empty()) return Result{0, error};
  return Result{binomialProb(n, p, x), {}};
}

Result BinomialCDF(const std::vector<std::string>& args) {
  double n = 0, p = 0, x = 0;
  std::string error = binomialValidate(args, n, p, x);
  if (!error.empty()) return Result{0, error};
  return binomialCdf(n, p, x);
}

}  // namespace distribution
