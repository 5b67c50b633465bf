// Nelder-Mead minimisation (the adaptive coefficients of Gao and
// Han for n parameters, an initial simplex of +0.05 per component, and a stop after 100
// iterations without an improvement of the best value by more than 1e-10; no iteration limit).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace optimize {

struct MinimizeResult {
  std::vector<double> x;  // the best point found
  double f = 0;           // its value
  std::string error;      // non-empty when the start is unusable; x is then the start
  long evaluations = 0;
  long iterations = 0;
};

using Objective = std::function<double(const std::vector<double>&)>;

MinimizeResult nelderMead(const Objective& f, const std::vector<double>& start);

}  // namespace optimize
