// The polynomial regression: least-squares coefficients, the fit's quality and
// the analysis-of-variance table, serialised as one JSON object of texts.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace regression {

struct RegressionAnalysis {
  double K = 0, A = 0, B = 0, C = 0;
  double S = 0, RSquared = 0, RSquaredAdjusted = 0;
  double DfRegression = 0, DfError = 0, DfTotal = 0;
  double RegressionSS = 0, ErrorSS = 0, TotalSS = 0;
  double RegressionMS = 0, ErrorMS = 0, TotalMS = 0;
  double F = 0, P = 0;
};

// Splits at every ",", trims each element and parses it; at the first element that does not
// parse, writes "error: unable to parse float: " and the element (untrimmed) to `errors` and
// returns false.
bool formatData(const std::string& list, std::vector<double>& out, std::ostream& errors);

// [K, A, B, C] as the Part says (degree 1: the least-squares line; degree 2 and more: the
// least-squares solution of the Vandermonde system, K, A and B rounded to 8 decimals).
std::array<double, 4> fitCoeff(const std::vector<double>& x, const std::vector<double>& y, std::int64_t d);

// The fitted values, each rounded to 8 decimals.
std::vector<double> pred(const std::array<double, 4>& coeffs, const std::vector<double>& x, std::int64_t d);

double sumOfSquared(const std::vector<double>& a, const std::vector<double>& b);
double mean(const std::vector<double>& v);

// The table; an empty error on success.
std::string performRegression(const std::array<double, 4>& coeffs, const std::vector<double>& x,
                              const std::vector<double>& y, std::int64_t d, RegressionAnalysis& out);

std::string toJson(const RegressionAnalysis& r);

// The whole method over the positional arguments: the JSON text, or an empty text after the
// error lines written to `out`.
std::string PolynomialRegression(const std::vector<std::string>& args, std::ostream& out);

}  // namespace regression
