#include "neldermead.h"

#include <cmath>
#include <limits>
#include <utility>

namespace optimize {
namespace {

constexpr double kSimplexSize = 0.05;
constexpr double kAbsoluteTolerance = 1e-10;
constexpr long kIterationsWithoutProgress = 100;

// The stop rule: a major iteration that does not lower the best value by more than the
// tolerance counts; 100 of them in a row end the minimisation. The first call only records.
class Converger {
 public:
  bool converged(double f) {
    if (first_) {
      first_ = false;
      best_ = f;
      return false;
    }
    if (f == -std::numeric_limits<double>::infinity()) return true;
    if (f < best_ && best_ - f > kAbsoluteTolerance) {
      best_ = f;
      count_ = 0;
      return false;
    }
    ++count_;
    return count_ >= kIterationsWithoutProgress;
  }

 private:
  bool first_ = true;
  double best_ = 0;
  long count_ = 0;
};

class Simplex {
 public:
  Simplex(const Objective& f, std::size_t n, long& evaluations) : f_(f), n_(n), evaluations_(evaluations) {
    vertices_.assign(n + 1, std::vector<double>(n));
    values_.assign(n + 1, 0);
    centroid_.assign(n, 0);
    double dim = static_cast<double>(n);
    reflection_ = 1;
    expansion_ = 1 + 2 / dim;
    contraction_ = 0.75 - 1 / (2 * dim);
    shrink_ = 1 - 1 / dim;
  }

  void init(const std::vector<double>& start, double fStart) {
    vertices_[n_] = start;
    values_[n_] = fStart;
    for (std::size_t i = 0; i < n_; ++i) {
      std::vector<double> v = start;
      v[i] += kSimplexSize;
      values_[i] = eval(v);
      vertices_[i] = std::move(v);
    }
    sortVertices();
    computeCentroid();
  }

  // One Nelder-Mead iteration: reflection, then expansion or contraction, or a shrink.
  void iterate() {
    std::vector<double> reflected = along(reflection_);
    double fr = eval(reflected);
    if (fr >= values_[0] && fr < values_[n_ - 1]) {
      replaceWorst(reflected, fr);
      return;
    }
    if (fr < values_[0]) {
      std::vector<double> expanded = along(reflection_ * expansion_);
      double fe = eval(expanded);
      if (fe < fr) {
        replaceWorst(expanded, fe);
      } else {
        replaceWorst(reflected, fr);
      }
      return;
    }
    if (fr < values_[n_]) {
      std::vector<double> outside = along(reflection_ * contraction_);
      double fc = eval(outside);
      if (fc <= fr) {
        replaceWorst(outside, fc);
        return;
      }
    } else {
      std::vector<double> inside = along(-contraction_);
      double fc = eval(inside);
      if (fc < values_[n_]) {
        replaceWorst(inside, fc);
        return;
      }
    }
    shrinkTowardsBest();
  }

  const std::vector<double>& best() const { return vertices_[0]; }
  double bestValue() const { return values_[0]; }

 private:
  double eval(const std::vector<double>& x) {
    ++evaluations_;
    return f_(x);
  }

  // centroid + scale * (centroid - worst), computed as (centroid - worst) * scale + centroid.
  std::vector<double> along(double scale) const {
    std::vector<double> x(n_);
    for (std::size_t j = 0; j < n_; ++j) x[j] = (centroid_[j] - vertices_[n_][j]) * scale + centroid_[j];
    return x;
  }

  void shrinkTowardsBest() {
    for (std::size_t i = 1; i <= n_; ++i) {
      std::vector<double> x(n_);
      for (std::size_t j = 0; j < n_; ++j) x[j] = (vertices_[i][j] - vertices_[0][j]) * shrink_ + vertices_[0][j];
      values_[i] = eval(x);
      vertices_[i] = std::move(x);
    }
    sortVertices();
    computeCentroid();
  }

  // A stable insertion sort on "<": well defined with not-a-number values, which stay put.
  void sortVertices() {
    for (std::size_t i = 1; i <= n_; ++i) {
      for (std::size_t j = i; j > 0 && values_[j] < values_[j - 1]; --j) {
        std::swap(values_[j], values_[j - 1]);
        std::swap(vertices_[j], vertices_[j - 1]);
      }
    }
  }

  void computeCentroid() {
    for (std::size_t j = 0; j < n_; ++j) centroid_[j] = 0;
    for (std::size_t i = 0; i < n_; ++i) {
      for (std::size_t j = 0; j < n_; ++j) centroid_[j] += vertices_[i][j];
    }
    for (std::size_t j = 0; j < n_; ++j) centroid_[j] /= static_cast<double>(n_);
  }

  // Puts x in place of the worst vertex, moves it up to its rank (before equal values), and
  // updates the centroid by the vertex that left it and the one that entered it.
  void replaceWorst(const std::vector<double>& x, double fx) {
    vertices_[n_] = x;
    values_[n_] = fx;
    for (std::size_t i = n_; i-- > 0;) {
      if (values_[i] < fx) break;
      std::swap(vertices_[i], vertices_[i + 1]);
      std::swap(values_[i], values_[i + 1]);
    }
    double dim = static_cast<double>(n_);
    double out = -1 / dim;
    double in = 1 / dim;
    for (std::size_t j = 0; j < n_; ++j) centroid_[j] += out * vertices_[n_][j];
    for (std::size_t j = 0; j < n_; ++j) centroid_[j] += in * x[j];
  }

  const Objective& f_;
  std::size_t n_;
  long& evaluations_;
  std::vector<std::vector<double>> vertices_;
  std::vector<double> values_;
  std::vector<double> centroid_;
  double reflection_, expansion_, contraction_, shrink_;
};

}  // namespace

MinimizeResult nelderMead(const Objective& f, const std::vector<double>& start) {
  MinimizeResult result;
  result.x = start;
  double fStart = f(start);
  result.evaluations = 1;
  result.f = fStart;
  if (std::isnan(fStart)) {
    result.error = "optimize: initial function value is NaN";
    return result;
  }
  if (fStart == std::numeric_limits<double>::infinity()) {
    result.error = "optimize: initial function value is infinite";
    return result;
  }
  if (start.empty()) return result;

  Converger converger;
  // The start itself is the first major iteration: it only sets the reference value.
  converger.converged(fStart);
  ++result.iterations;

  Simplex simplex(f, start.size(), result.evaluations);
  simplex.init(start, fStart);
  for (;;) {
    ++result.iterations;
    if (converger.converged(simplex.bestValue())) break;
    simplex.iterate();
  }
  result.x = simplex.best();
  result.f = simplex.bestValue();
  return result;
}

}  // namespace optimize
