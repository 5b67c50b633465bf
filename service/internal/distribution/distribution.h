// The one-value computations of quantiled: the beta quantile; Student's t, F and
// chi-squared cumulative probability, density and quantile; binomial probabilities.
//
// Each operation first applies its failure test (an error, never an exception), then the
// edge rules, then the formula; the library calls go through the guard layer (guard.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace distribution {

// A value, or an error message (then the value is 0).
struct Result {
  double value = 0;
  std::string error;
  bool ok() const { return error.empty(); }
};

// The p-quantile of the beta distribution (alpha, beta).
Result quantile(double alpha, double beta, double p);

// Student's t with nu = freedom: m "cdf" gives P(T <= t), "pdf" the density at t, anything else
// the t-quantile (t then being a probability).
Result studentT(std::string_view m, double freedom, double t);

// The F distribution (d1, d2): "cdf", "pdf" or the quantile at f.
Result F(std::string_view m, double d1, double d2, double f);

// Chi-squared with k degrees of freedom: "cdf", "pdf" or the quantile at c.
Result chiSq(std::string_view m, double k, double c);

// The binomial methods over the positional arguments n, p, x (further arguments ignored).
Result BinomialPDF(const std::vector<std::string>& args);
Result BinomialCDF(const std::vector<std::string>& args);

// Reads n, p and x from the positional arguments; an empty error on success.
std::string binomialValidate(const std::vector<std::string>& args, double& n, double& p, double& x);

// The binomial distribution with N trials (a real number) and success probability P.
double binomialProb(double N, double P, double x);
Result binomialCdf(double N, double P, double x);

}  // namespace distribution
