/*
 * Fits y on x by least squares and turns the fit into coefficients, quality figures and an
 * analysis-of-variance table in JSON. PolynomialRegression drives it: it parses the degree and
 * both lists, rejects inputs that cannot be fitted, then passes the numbers through fitCoeff,
 * performRegression and toJson in that order. The numeric helpers check neither lengths nor
 * emptiness, so they rely on the checks made there. Failures travel as text: a message goes to the
 * stream and the caller gets an empty string.
 */
#include "polynomial.h"

#include <Eigen/Dense>

#include <cmath>
#include <new>

#include "distribution/distribution.h"
#include "numtext/numtext.h"

namespace regression {
namespace {

// The result is a view into the caller's text, so it must be used while that text is alive. A text
// of blanks alone gives an empty view.
std::string_view trimBlanks(std::string_view s) {
  const char* blanks = " \t\n\v\f\r";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// The corrected two-pass variance (n - 1 in the denominator).
double variance(const std::vector<double>& v, double mu) {
  // The deviations sum to zero in exact arithmetic, so compensation holds only the rounding error
  // left in mu, and its square over n takes that error out of ss. For 1, 2, 3 with mu 2, ss is 2,
  // compensation 0 and the result 2 / 2 = 1. At least two values are needed, or the divisor is
  // zero.
  double ss = 0, compensation = 0;
  for (double value : v) {
    double d = value - mu;
    ss += d * d;
    compensation += d;
  }
  double n = static_cast<double>(v.size());
  return (ss - compensation * compensation / n) / (n - 1);
}

// The corrected two-pass covariance.
double covariance(const std::vector<double>& x, const std::vector<double>& y, double xu, double yu) {
  // Indexes y by the positions of x, so y must be at least as long. With y equal to x this gives
  // the same value as variance.
  double ss = 0, xc = 0, yc = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double xd = x[i] - xu;
    double yd = y[i] - yu;
    ss += xd * yd;
    xc += xd;
    yc += yd;
  }
  double n = static_cast<double>(x.size());
  return (ss - xc * yc / n) / (n - 1);
}

}  // namespace

// Any earlier content of out is dropped first, and a failure leaves it empty, so a caller cannot
// pick up a partly parsed list.
bool formatData(const std::string& list, std::vector<double>& out, std::ostream& errors) {
  out.clear();
  std::size_t start = 0;
  for (;;) {
    // The text after the last comma is an element too: "1, 2" gives "1" and " 2", and "1," gives
    // "1" and an empty element that also goes to the parser.
    std::size_t comma = list.find(',', start);
    std::string element = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double v = 0;
    if (!numtext::parseNumber(trimBlanks(element), v)) {
      errors << "error: unable to parse float: " << element << "\n";
      out.clear();
      return false;
    }
    out.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double value : v) sum += value;
  return sum / static_cast<double>(v.size());
}

std::array<double, 4> fitCoeff(const std::vector<double>& x, const std::vector<double>& y, std::int64_t d) {
  std::array<double, 4> c{0, 0, 0, 0};
  // A straight line has a closed form and skips the matrix; its two values stay unrounded. For x =
  // 1, 2, 3 and y = 2, 4, 6 the variance is 1, the covariance 2, so the slope is 2 and the
  // intercept 4 - 2 * 2 = 0.
  if (d == 1) {
    double xu = mean(x);
    double xv = variance(x, xu);
    double yu = mean(y);
    double slope = covariance(x, y, xu, yu) / xv;
    c[0] = yu - slope * xu;
    c[1] = slope;
    return c;
  }
  const Eigen::Index rows = static_cast<Eigen::Index>(x.size());
  // One column for each power from 0 to d. The caller has made sure that there are more rows than
  // columns, and with d at least 2 here the solution has the three entries read below.
  const Eigen::Index cols = static_cast<Eigen::Index>(d) + 1;
  Eigen::MatrixXd V(rows, cols);
  for (Eigen::Index i = 0; i < rows; ++i) V(i, 0) = 1;
  for (Eigen::Index j = 1; j < cols; ++j) {
    // Each column is the previous one times x, so it must be filled from left to right. With
    // degree 3, x = 2 gives the row 1, 2, 4, 8.
    for (Eigen::Index i = 0; i < rows; ++i) V(i, j) = V(i, j - 1) * x[static_cast<std::size_t>(i)];
  }
  Eigen::VectorXd Y(rows);
  for (Eigen::Index i = 0; i < rows; ++i) Y(i) = y[static_cast<std::size_t>(i)];
  // A singular or badly conditioned system is not reported: its values are used as they are.
  Eigen::VectorXd solution = V.householderQr().solve(Y);
  c[0] = numtext::roundPlaces(8, solution(0));
  c[1] = numtext::roundPlaces(8, solution(1));
  c[2] = numtext::roundPlaces(8, solution(2));
  if (d == 3) c[3] = solution(3);
  return c;
}

std::vector<double> pred(const std::array<double, 4>& coeffs, const std::vector<double>& x, std::int64_t d) {
  const double K = coeffs[0], A = coeffs[1], B = coeffs[2], C = coeffs[3];
  std::vector<double> fitted;
  fitted.reserve(x.size());
  for (double v : x) {
    // Degree 1 can take the longer form because fitCoeff leaves B and C at zero. The order of the
    // additions affects the last bits, so regrouping the terms may change a rounded result. With K
    // = 1, A = 2, B = 3 and degree 2, x = 2 gives 12 + 5 = 17.
    double f = d == 2 ? B * v * v + (K + A * v) : v * (C * v * v) + (B * v * v + (K + A * v));
    fitted.push_back(numtext::roundPlaces(8, f));
  }
  return fitted;
}

double sumOfSquared(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    double diff = a[i] - b[i];
    sum += diff * diff;
  }
  return sum;
}

std::string performRegression(const std::array<double, 4>& coeffs, const std::vector<double>& x,
                              const std::vector<double>& y, std::int64_t d, RegressionAnalysis& r) {
  std::vector<double> fitted = pred(coeffs, x, d);
  double my = mean(y);
  std::vector<double> means(y.size(), my);
  r.K = coeffs[0];
  r.A = coeffs[1];
  r.B = coeffs[2];
  r.C = coeffs[3];
  r.TotalSS = sumOfSquared(y, means);
  r.RegressionSS = sumOfSquared(fitted, means);
  const double n = static_cast<double>(x.size());
  r.DfRegression = static_cast<double>(d);
  r.DfError = n - static_cast<double>(d) - 1;
  r.DfTotal = n - 1;
  // The error sum is a difference, not a sum of squared residuals. A nearly perfect fit with
  // rounded values can therefore make it slightly negative, which the test of F below catches.
  r.ErrorSS = r.TotalSS - r.RegressionSS;
  r.RegressionMS = r.RegressionSS / r.DfRegression;
  r.ErrorMS = r.ErrorSS / r.DfError;
  r.TotalMS = r.TotalSS / r.DfTotal;
  r.F = r.RegressionMS / r.ErrorMS;
  if (r.F < 0) return "error: F is negative (" + numtext::formatFixed(r.F) + "), so P cannot be computed.";
  distribution::Result cdf = distribution::F("cdf", r.DfRegression, r.DfError, r.F);
  if (!cdf.ok()) return "error: P cannot be computed: " + cdf.error;
  // The chance of an F at least this large is the upper tail. An early return above leaves P, S
  // and both R squared values as they were in r.
  r.P = 1 - cdf.value;
  r.S = std::sqrt(r.ErrorMS);
  r.RSquared = 1 - r.ErrorSS / r.TotalSS;
  // Uses mean squares where RSquared uses sums. With ErrorSS 2 on 2 degrees of freedom and TotalSS
  // 10 on 4, RSquared is 0.8 and this is 1 - 1 / 2.5 = 0.6.
  r.RSquaredAdjusted = 1 - r.ErrorMS / r.TotalMS;
  return {};
}

std::string toJson(const RegressionAnalysis& r) {
  std::string json;
  // Numbers are written as quoted texts. The keys are not escaped, so they must stay plain
  // literals, and last must be true for the final field of each object or a stray comma follows
  // it.
  auto field = [&json](const char* key, double v, bool last) {
    json += '"';
    json += key;
    json += "\":\"";
    json += numtext::formatFixed(v);
    json += last ? "\"" : "\",";
  };
  json += "{\"Coeff\":{";
  field("K", r.K, false);
  field("A", r.A, false);
  field("B", r.B, false);
  field("C", r.C, true);
  json += "},\"Model\":{";
  field("S", r.S, false);
  field("RSquared", r.RSquared, false);
  field("RSquaredAdjusted", r.RSquaredAdjusted, true);
  json += "},\"Anova\":{";
  field("DfRegression", r.DfRegression, false);
  field("DfError", r.DfError, false);
  field("DfTotal", r.DfTotal, false);
  field("RegressionSS", r.RegressionSS, false);
  field("ErrorSS", r.ErrorSS, false);
  field("TotalSS", r.TotalSS, false);
  field("RegressionMS", r.RegressionMS, false);
  field("ErrorMS", r.ErrorMS, false);
  field("TotalMS", r.TotalMS, false);
  field("F", r.F, false);
  field("P", r.P, true);
  json += "}}";
  return json;
}

std::string PolynomialRegression(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) {
    out << "error: polynomial-regression requires 3 arguments: degree, x list, y list.\n";
    return {};
  }
  std::int64_t d = 0;
  if (!numtext::parseInteger(args[0], d)) {
    out << "error: degree is not integer.\n";
    return {};
  }
  if (args.size() < 3) {
    out << "error: polynomial-regression requires 3 arguments: degree, x list, y list.\n";
    return {};
  }
  if (d < 1) {
    out << "error: degree must be at least 1.\n";
    return {};
  }
  std::vector<double> x, y;
  // Both lists are parsed before either result is tested, so one call reports a bad element in
  // each.
  bool xOk = formatData(args[1], x, out);
  bool yOk = formatData(args[2], y, out);
  if (!xOk || !yOk) return {};
  if (x.size() != y.size()) {
    out << "error: x and y lists differ in length (" << x.size() << " and " << y.size() << ").\n";
    return {};
  }
  // n <= d + 1 leaves no error degrees of freedom; tested as n - 1 <= d, which cannot overflow.
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  if (n - 1 <= d) {
    out << "error: " << n << " points leave no error degrees of freedom for degree " << d << ".\n";
    return {};
  }
  RegressionAnalysis r;
  try {
    std::array<double, 4> coeffs = fitCoeff(x, y, d);
    std::string error = performRegression(coeffs, x, y, d, r);
    if (!error.empty()) {
      out << error << "\n";
      return {};
    }
  } catch (const std::bad_alloc&) {
    // The matrix has n rows and up to n - 1 columns, so a long list with a high degree can ask for
    // far more memory than the input takes.
    out << "error: not enough memory for a fit of degree " << d << " to " << n << " points.\n";
    return {};
  }
  return toJson(r);
}

}  // namespace regression
