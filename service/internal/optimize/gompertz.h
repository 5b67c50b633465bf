// The Gompertz growth-curve fit y(t) = a * b^(c^t): three-sums start values on the
// logarithms of the series, then Nelder-Mead on the sum of squared residuals.
#pragma once

#include <string>
#include <vector>

namespace optimize {

struct GompertzFit {
  double c = 0, b = 0, a = 0;
  std::string error;  // the minimiser's message; c, b and a are then 0
};

struct StartValues {
  double a0 = 0, b0 = 0, c0 = 0;
};

// The positional arguments that parse as numbers, in their order; the others are skipped.
std::vector<double> formatData(const std::vector<std::string>& args);
// The three-sums start values.
StartValues threeSum(const std::vector<double>& series);
// a * b^(c^t), computed as b raised to (c raised to t), times a.
double model(double t, double a, double b, double c);
// The sum over t = 1..N of (y_t - model(t, a, b, c))^2.
double objective(const std::vector<double>& series, double a, double b, double c);

GompertzFit Gompertz(const std::vector<std::string>& args);

}  // namespace optimize
