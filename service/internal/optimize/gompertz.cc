/*
 * Fits a three-parameter growth curve to the numbers among the arguments. The series gives start
 * values through sums of its logarithms, and the minimiser then refines them on the squared
 * residuals. Times are implicit: the value at index i belongs to t = i + 1, in the start values as
 * well as in the objective.
 */
#include "gompertz.h"

#include <cmath>

#include "neldermead.h"
#include "numtext/numtext.h"

namespace optimize {

std::vector<double> formatData(const std::vector<std::string>& args) {
  std::vector<double> series;
  for (const std::string& arg : args) {
    double v = 0;
    // A skipped argument leaves no gap, so later values move to an earlier t.
    if (numtext::parseNumber(arg, v)) series.push_back(v);
  }
  return series;
}

StartValues threeSum(const std::vector<double>& series) {
  const std::size_t N = series.size();
  std::vector<double> L(N);
  // A zero or negative value gives -Inf or not-a-number here, which spreads to rho; the fit then
  // ends with the minimiser's error.
  for (std::size_t t = 0; t < N; ++t) L[t] = std::log(series[t]);
  const std::size_t m = N / 3;
  const std::size_t r = N % 3;
  const double q = static_cast<double>(N) / 3;

  double S1 = 0, S3 = 0, T = 0;
  for (std::size_t t = 0; t < m; ++t) S1 += L[t];
  for (std::size_t t = N - m; t < N; ++t) S3 += L[t];
  if (r != 0) {
    // Each outer group weighs q = N/3 values: m whole ones and the share r/3 of its neighbour
    // towards the middle, L(m+1) for group 1 and L(N-m) for group 3 (1-based).
    double share = static_cast<double>(r) / 3;
    S1 += share * L[m];
    S3 += share * L[N - m - 1];
  }
  for (std::size_t t = 0; t < N; ++t) T += L[t];
  double S2 = T - S1 - S3;

  // Differences of the sums cancel ln a, and their ratio is c^q. Sums 1, 3, 4 with q = 3 give rho
  // = 0.5, c0 = 0.794 and ln a0 = 5/3.
  double rho = (S3 - S2) / (S2 - S1);
  StartValues s;
  s.c0 = std::pow(rho, 1 / q);
  // The divisor c0 is there because t starts at 1, not 0.
  s.b0 = std::exp((s.c0 - 1) * (S2 - S1) / ((rho - 1) * (rho - 1) * s.c0));
  s.a0 = std::exp(((S1 * S3 - S2 * S2) / q) / (S1 + S3 - 2 * S2));
  return s;
}

double model(double t, double a, double b, double c) { return std::pow(b, std::pow(c, t)) * a; }

double objective(const std::vector<double>& series, double a, double b, double c) {
  double sum = 0;
  for (std::size_t i = 0; i < series.size(); ++i) {
    double d = series[i] - model(static_cast<double>(i + 1), a, b, c);
    sum += d * d;
  }
  return sum;
}

GompertzFit Gompertz(const std::vector<std::string>& args) {
  std::vector<double> series = formatData(args);
  StartValues s = threeSum(series);
  // The order a, b, c must agree in the lambda, the start list and the unpacking of r.x.
  MinimizeResult r = nelderMead(
      [&series](const std::vector<double>& p) { return objective(series, p[0], p[1], p[2]); }, {s.a0, s.b0, s.c0});
  GompertzFit fit;
  if (!r.error.empty()) {
    fit.error = r.error;
    return fit;
  }
  fit.a = r.x[0];
  fit.b = r.x[1];
  fit.c = r.x[2];
  return fit;
}

}  // namespace optimize
