#include "guard.h"

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace distribution::guard {
namespace {

namespace bmp = boost::math::policies;
// Every error of the library is ignored: the guard decides what a failure means. Kept small:
// Boost 1.74 fails to compile gamma_p_inv with many more non-default policy entries.
using Policy = bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                           bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                           bmp::evaluation_error<bmp::ignore_error>, bmp::rounding_error<bmp::ignore_error>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool validShape(double s) { return s > 0 && std::isfinite(s); }

std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double fromBits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The library's forward beta function for valid shapes and x in (0, 1), or NaN.
double rawBetaInc(double a, double b, double x) {
  if (std::min(a, b) > kBetaMaxSmallerShape) return kNaN;
  try {
    double r = boost::math::ibeta(a, b, x, Policy());
    if (!(r >= 0 && r <= 1)) return kNaN;
    return r;
  } catch (...) {
    return kNaN;
  }
}

// The smallest non-negative double x <= hi (hi given by its bits) with f(x) >= target, for an
// increasing f with f(0) < target <= f(hi); then the one of it and its predecessor whose value
// lies closer to target (the predecessor on a tie). NaN if f gives NaN on the way. At most 64
// calls of f.
template <class F>
double bisectBits(F f, double target, std::uint64_t hiBits) {
  std::uint64_t lo = 0;  // f(lo) < target
  std::uint64_t hi = hiBits;  // f(hi) >= target
  double fLo = f(0.0);
  double fHi = f(fromBits(hi));
  if (std::isnan(fLo) || std::isnan(fHi)) return kNaN;
  if (fLo >= target) return 0.0;
  if (fHi < target) return fromBits(hi);
  while (hi - lo > 1) {
    std::uint64_t mid = lo + (hi - lo) / 2;
    double fm = f(fromBits(mid));
    if (std::isnan(fm)) return kNaN;
    if (fm >= target) {
      hi = mid;
      fHi = fm;
    } else {
      lo = mid;
      fLo = fm;
    }
  }
  return (target - fLo <= fHi - target) ? fromBits(lo) : fromBits(hi);
}

// The library's forward complement 1 - I_x(a, b) for valid shapes and x in (0, 1), or NaN.
double rawBetaIncC(double a, double b, double x) {
  if (std::min(a, b) > kBetaMaxSmallerShape) return kNaN;
  try {
    double r = boost::math::ibetac(a, b, x, Policy());
    if (!(r >= 0 && r <= 1)) return kNaN;
    return r;
  } catch (...) {
    return kNaN;
  }
}

// I_x(a, b) = p by bisection. The answer is sought where it has full relative precision: x
// itself when it lies at or below 0.5, else y = 1 - x (I_y(b, a) = 1 - p); and a probability
// above 0.5 is compared through the complement (1 - p is exact there).
double bisectBetaInv(double a, double b, double p, double* complement) {
  *complement = kNaN;
  if (std::min(a, b) > kBetaBisectMaxSmallerShape) return kNaN;
  const std::uint64_t halfBits = bitsOf(0.5);
  double atHalf = rawBetaInc(a, b, 0.5);
  if (std::isnan(atHalf)) return kNaN;
  if (p <= atHalf) {
    double x;
    if (p <= 0.5) {
      x = bisectBits([&](double v) { return v <= 0 ? 0.0 : rawBetaInc(a, b, v); }, p, halfBits);
    } else {
      x = bisectBits([&](double v) { return v <= 0 ? -1.0 : -rawBetaIncC(a, b, v); }, -(1 - p), halfBits);
    }
    if (!std::isnan(x)) *complement = 1 - x;
    return x;
  }
  // x above 0.5: I_x(a, b) = p  <=>  I_y(b, a) = 1 - p  <=>  1 - I_y(b, a) = p, with y = 1 - x
  double y;
  if (p >= 0.5) {
    y = bisectBits([&](double v) { return v <= 0 ? 0.0 : rawBetaInc(b, a, v); }, 1 - p, halfBits);
  } else {
    y = bisectBits([&](double v) { return v <= 0 ? -1.0 : -rawBetaIncC(b, a, v); }, -p, halfBits);
  }
  if (std::isnan(y)) return kNaN;
  *complement = y;
  return 1 - y;
}

}  // namespace

double betaInc(double a, double b, double x) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(x)) return kNaN;
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  if (!validShape(a) || !validShape(b)) return kNaN;
  return rawBetaInc(a, b, x);
}

double betaIncComplement(double a, double b, double x) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(x)) return kNaN;
  if (x <= 0) return 1;
  if (x >= 1) return 0;
  if (!validShape(a) || !validShape(b)) return kNaN;
  // 1 - I_x(a, b) = I_(1-x)(b, a); the library computes it directly.
  if (std::min(a, b) > kBetaMaxSmallerShape) return kNaN;
  try {
    double r = boost::math::ibetac(a, b, x, Policy());
    if (!(r >= 0 && r <= 1)) return kNaN;
    return r;
  } catch (...) {
    return kNaN;
  }
}

double betaIncInv(double a, double b, double p, double* complement) {
  double unused;
  if (complement == nullptr) complement = &unused;
  if (std::isnan(a) || std::isnan(b) || std::isnan(p)) {
    *complement = kNaN;
    return kNaN;
  }
  if (p <= 0) {
    *complement = 1;
    return 0;
  }
  if (p >= 1) {
    *complement = 0;
    return 1;
  }
  if (!validShape(a) || !validShape(b)) {
    *complement = kNaN;
    return kNaN;
  }
  double lo = std::min(a, b);
  double hi = std::max(a, b);
  if (lo >= kBetaInvMinShape && hi <= kBetaInvMaxShape) {
    try {
      double q = kNaN;
      double x = boost::math::ibeta_inv(a, b, p, &q, Policy());
      if (x >= 0 && x <= 1 && q >= 0 && q <= 1) {
        *complement = q;
        return x;
      }
    } catch (...) {
    }
  }
  return bisectBetaInv(a, b, p, complement);
}

double gammaP(double a, double x) {
  if (std::isnan(a) || std::isnan(x)) return kNaN;
  if (x <= 0) return 0;
  if (!validShape(a)) return kNaN;
  if (std::isinf(x)) return 1;
  try {
    double r = boost::math::gamma_p(a, x, Policy());
    if (!(r >= 0 && r <= 1)) return kNaN;
    return r;
  } catch (...) {
    return kNaN;
  }
}

double gammaPInv(double a, double p) {
  if (std::isnan(a) || std::isnan(p)) return kNaN;
  if (p <= 0) return 0;
  if (p >= 1) return kInf;
  if (!validShape(a)) return kNaN;
  try {
    double x = boost::math::gamma_p_inv(a, p, Policy());
    if (x >= 0) return x;  // +Inf included: an overflowing answer
  } catch (...) {
  }
  if (a > kGammaBisectMaxShape) return kNaN;
  return bisectBits([&](double v) { return gammaP(a, v); }, p, bitsOf(std::numeric_limits<double>::max()));
}

}  // namespace distribution::guard
