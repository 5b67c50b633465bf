/*
 * Turns parsed options into the complete output text of one computation. The method name selects a
 * library call, fed from the named options or from the positional arguments, and the result or
 * error comes back as text for the caller to print. Callers must test the name with isExecMethod
 * first, because runExec treats any name it does not match as polynomial-regression.
 */
#include "exec.h"

#include <sstream>

#include "distribution/distribution.h"
#include "numtext/numtext.h"
#include "optimize/gompertz.h"
#include "regression/polynomial.h"

namespace quantiled {
namespace {

std::string printed(const distribution::Result& r) {
  if (!r.ok()) return "Error: " + r.error + "\n";
  return numtext::formatFixed(r.value) + "\n";
}

}  // namespace

bool isExecMethod(const std::string& method) {
  return method == "quantile" || method == "binomial-pdf" || method == "binomial-cdf" || method == "studentT" ||
         method == "F" || method == "chiSq" || method == "gompertz" || method == "polynomial-regression";
}

std::string runExec(const Options& o) {
  const std::string& method = o.method;
  if (method == "quantile") return printed(distribution::quantile(o.alpha, o.beta, o.p));
  if (method == "binomial-pdf") return printed(distribution::BinomialPDF(o.args));
  if (method == "binomial-cdf") return printed(distribution::BinomialCDF(o.args));
  if (method == "studentT") return printed(distribution::studentT(o.m, o.freedom, o.t));
  if (method == "F") return printed(distribution::F(o.m, o.d1, o.d2, o.f));
  if (method == "chiSq") return printed(distribution::chiSq(o.m, o.k, o.c));
  if (method == "gompertz") {
    optimize::GompertzFit fit = optimize::Gompertz(o.args);
    std::string text;
    // An error adds a line ahead of the coefficients and does not replace them.
    if (!fit.error.empty()) text = "Error: " + fit.error + "\n";
    return text + numtext::formatFixed(fit.c) + " " + numtext::formatFixed(fit.b) + " " +
           numtext::formatFixed(fit.a) + "\n";
  }
  // polynomial-regression
  std::ostringstream out;
  // Kept as a statement of its own so that the call has finished before out is read.
  std::string json = regression::PolynomialRegression(o.args, out);
  return out.str() + json + "\n";
}

}  // namespace quantiled
