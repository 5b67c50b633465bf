// The guard layer in front of every call into the numerical library (Boost.Math).
//
// Boost 1.74 aborts on an assertion for some not-a-number or infinite shapes, throws despite an
// ignore-everything policy on some paths, and loops for seconds for very large or very small
// shapes. Every function here returns within a bounded time for every input and never throws:
// not-a-number inputs and infinite or non-positive shapes give not-a-number, the library is only
// asked inside a window of shapes where it is fast, and a bisection over the ordered bit
// patterns of the answer's range (using the forward function, which is fast in a wider window)
// stands in where the library fails or is not asked. Where neither is bounded, the answer is
// not-a-number.
#pragma once

namespace distribution::guard {

// The shape windows, public for the tests and the README.
// The inverse regularized incomplete beta function is asked of the library when both shapes
// lie in [kBetaInvMinShape, kBetaInvMaxShape].
inline constexpr double kBetaInvMinShape = 1e-20;
inline constexpr double kBetaInvMaxShape = 1e11;
// The forward function (and so the bisection) is used while the smaller shape is at most this.
inline constexpr double kBetaMaxSmallerShape = 1e13;
// The bisection of the beta inverse needs ~62 forward calls; it runs while the smaller shape
// is at most this (where a forward call takes microseconds).
inline constexpr double kBetaBisectMaxSmallerShape = 1e6;
// The bisection of the gamma inverse runs while the shape is at most this.
inline constexpr double kGammaBisectMaxShape = 1e6;

// I_x(a, b), the regularized incomplete beta function.
double betaInc(double a, double b, double x);
// 1 - I_x(a, b), computed without cancellation.
double betaIncComplement(double a, double b, double x);
// The x in [0, 1] with I_x(a, b) = p; *complement receives 1 - x, computed without
// cancellation. p <= 0 gives 0 and p >= 1 gives 1 whatever the shapes (the library's edges).
double betaIncInv(double a, double b, double p, double* complement);
// P(a, x), the regularized lower incomplete gamma function.
double gammaP(double a, double x);
// The x >= 0 with P(a, x) = p; p <= 0 gives 0 and p >= 1 gives +Inf.
double gammaPInv(double a, double p);

}  // namespace distribution::guard
