// The computation benchmark: the project's quantile() (failure test, edge rules, guard layer)
// against a direct Boost call on the same probabilities, in ns per value; and, with "values",
// both answers for the (alpha, beta, p) lines of standard input, for the accuracy check.
//
// usage: quantiled_bench_compute time <count> <alpha> <beta>
//        quantiled_bench_compute values < lines of "alpha beta p"
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "distribution/distribution.h"

namespace {

namespace bmp = boost::math::policies;
using Policy = bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                           bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                           bmp::evaluation_error<bmp::ignore_error>, bmp::rounding_error<bmp::ignore_error>>;

template <class F>
double nsPerValue(const std::vector<double>& ps, F f, double& checksum) {
  auto t0 = std::chrono::steady_clock::now();
  double sum = 0;
  for (double p : ps) sum += f(p);
  auto t1 = std::chrono::steady_clock::now();
  checksum = sum;
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(ps.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "values") == 0) {
    double a, b, p;
    while (std::scanf("%lf %lf %lf", &a, &b, &p) == 3) {
      distribution::Result r = distribution::quantile(a, b, p);
      double direct = boost::math::ibeta_inv(a, b, p, Policy());
      std::printf("%.17g %.17g\n", r.ok() ? r.value : -1.0, direct);
    }
    return 0;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s time <count> <alpha> <beta> | values\n", argv[0]);
    return 2;
  }
  long count = std::atol(argv[2]);
  double alpha = std::atof(argv[3]), beta = std::atof(argv[4]);
  // the same probabilities as the scipy side: (i + 0.5) / count
  std::vector<double> ps(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) ps[static_cast<std::size_t>(i)] = (static_cast<double>(i) + 0.5) / static_cast<double>(count);
  double c1 = 0, c2 = 0;
  // a warm-up pass each, then five interleaved passes; the fastest of each counts (the host's
  // load only ever adds time)
  auto guardedPass = [&] { return nsPerValue(ps, [&](double p) { return distribution::quantile(alpha, beta, p).value; }, c1); };
  auto directPass = [&] { return nsPerValue(ps, [&](double p) { return boost::math::ibeta_inv(alpha, beta, p, Policy()); }, c2); };
  guardedPass();
  directPass();
  double guarded = 1e300, direct = 1e300;
  for (int pass = 0; pass < 5; ++pass) {
    guarded = std::min(guarded, guardedPass());
    direct = std::min(direct, directPass());
  }
  std::printf("quantile %.1f\nboost %.1f\nchecksums %.17g %.17g\n", guarded, direct, c1, c2);
  return 0;
}
