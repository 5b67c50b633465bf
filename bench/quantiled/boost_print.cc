// The exec-latency peer: a static C++ program that prints Boost's ibeta_inv(5148, 53, 0.025)
// (default policy, default promotion to long double) and nothing else.
#include <boost/math/special_functions/beta.hpp>

#include <cstdio>

int main() {
  std::printf("%.17g\n", boost::math::ibeta_inv(5148.0, 53.0, 0.025));
  return 0;
}
