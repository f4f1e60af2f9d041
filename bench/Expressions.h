// The expressions the benchmark measures, each written for every engine.
#pragma once

#include <cmath>

namespace quorvel::bench {

using NativeDouble = double (*)(double x, double y);
using NativeLong = long double (*)(long double x, long double y);

// One entry per measured expression: the text each engine parses, plus two hand-written native
// forms. Verify takes the Long form as the reference that every engine, the Double form included,
// is held to.
struct TExpression {
  const char* Id;
  const char* Quorvel;   // Quorvel's syntax
  const char* MuParser;  // the same in the peer parser's syntax
  NativeDouble Double;   // hand-written, double
  NativeLong Long;       // hand-written, long double (the x87 reference)
  bool ArithmeticOnly;   // no elementary functions: the ≤ 1.1 × native target applies
};

// clang-format off
#define QV_NATIVE(T, body) [](T x, T y) -> T { (void)x; (void)y; return body; }
// Expands Body twice, once per type. Unsuffixed literals in the body stay double, so the long
// double form loses precision on a constant such as 7.7. Entries whose constants are not exact in
// double (E06, E08) therefore spell out both QV_NATIVE forms with L-suffixed constants instead.
#define QV_BOTH(body) QV_NATIVE(double, body), QV_NATIVE(long double, body)

// The order here is the row order of every summary table, and each Id becomes part of the
// benchmark names PrintSummary looks up. The muparser text differs where the syntaxes do: _pi for
// pi, log10 for log, and a ternary for IF.
inline const TExpression kExpressions[] = {
  {"E01", "x+y", "x+y", QV_BOTH(x + y), true},
  {"E02", "2*(y+x)", "2*(y+x)", QV_BOTH(2 * (y + x)), true},
  {"E03", "(y+x/y)*(x-y/x)", "(y+x/y)*(x-y/x)", QV_BOTH((y + x / y) * (x - y / x)), true},
  {"E04", "x/((x+y)+(x-y))/y", "x/((x+y)+(x-y))/y", QV_BOTH(x / ((x + y) + (x - y)) / y), true},
  {"E05", "1-((x*y)+(y/x))-3", "1-((x*y)+(y/x))-3", QV_BOTH(1 - ((x * y) + (y / x)) - 3), true},
  {"E06", "(5.5+x)+(2*x-2/3*y)*(x/3+y/4)+(y+7.7)", "(5.5+x)+(2*x-2/3*y)*(x/3+y/4)+(y+7.7)",
   QV_NATIVE(double, (5.5 + x) + (2 * x - 2.0 / 3 * y) * (x / 3 + y / 4) + (y + 7.7)),
   QV_NATIVE(long double, (5.5L + x) + (2 * x - 2.0L / 3 * y) * (x / 3 + y / 4) + (y + 7.7L)), true},
  {"E07", "((((7*x+6)*x+5)*x+4)*x+3)*x+2", "((((7*x+6)*x+5)*x+4)*x+3)*x+2",
   QV_BOTH(((((7 * x + 6) * x + 5) * x + 4) * x + 3) * x + 2), true},
  {"E08", "1.1*x^2+2.2*y^3+3.3*x^4", "1.1*x^2+2.2*y^3+3.3*x^4",
   QV_NATIVE(double, 1.1 * (x * x) + 2.2 * (y * y * y) + 3.3 * (x * x * x * x)),
   QV_NATIVE(long double, 1.1L * (x * x) + 2.2L * (y * y * y) + 3.3L * (x * x * x * x)), true},
  {"E09", "x^2.5+y^1.3", "x^2.5+y^1.3",
   QV_NATIVE(double, std::pow(x, 2.5) + std::pow(y, 1.3)),
   QV_NATIVE(long double, std::pow(x, 2.5L) + std::pow(y, 1.3L)), false},
  {"E10", "sin(2*x)+cos(pi/y)", "sin(2*x)+cos(_pi/y)",
   QV_NATIVE(double, std::sin(2 * x) + std::cos(M_PI / y)),
   QV_NATIVE(long double, std::sin(2 * x) + std::cos(3.141592653589793L / y)), false},
  {"E11", "tan(x/4)+sin(x)*cos(y)", "tan(x/4)+sin(x)*cos(y)", QV_BOTH(std::tan(x / 4) + std::sin(x) * std::cos(y)), false},
  {"E12", "sqrt(x*x+y*y)", "sqrt(x*x+y*y)", QV_BOTH(std::sqrt(x * x + y * y)), true},
  {"E13", "exp(0-x/3)*(1+y)", "exp(0-x/3)*(1+y)", QV_BOTH(std::exp(0 - x / 3) * (1 + y)), false},
  {"E14", "ln(x*y)+log(x+y)", "ln(x*y)+log10(x+y)", QV_BOTH(std::log(x * y) + std::log10(x + y)), false},
  {"E15", "max(x,y)-min(x*y,2)+abs(x-y)", "max(x,y)-min(x*y,2)+abs(x-y)",
   QV_NATIVE(double, std::fmax(x, y) - std::fmin(x * y, 2.0) + std::fabs(x - y)),
   QV_NATIVE(long double, std::fmax(x, y) - std::fmin(x * y, 2.0L) + std::fabs(x - y)), true},
  {"E16", "IF(max(x-y,0),sqrt(x*y),x/y+1)", "max(x-y,0)?sqrt(x*y):x/y+1",
   QV_BOTH(std::fmax(x - y, 0) != 0 ? std::sqrt(x * y) : x / y + 1), false},
  {"E17", "1/(y*sqrt(2*pi))*exp(0-0.5*((x-y)/y)^2)", "1/(y*sqrt(2*_pi))*exp(0-0.5*((x-y)/y)^2)",
   QV_NATIVE(double, 1 / (y * std::sqrt(2 * M_PI)) * std::exp(0 - 0.5 * ((x - y) / y) * ((x - y) / y))),
   QV_NATIVE(long double, 1 / (y * std::sqrt(2 * 3.141592653589793L)) * std::exp(0 - 0.5L * ((x - y) / y) * ((x - y) / y))),
   false},
};
// clang-format on
#undef QV_BOTH
#undef QV_NATIVE

// The moving grid: both coordinates change at every evaluation.
struct TGrid {
  static constexpr int kXSteps = 1000;
  static constexpr int kYSteps = 997;  // coprime with kXSteps: no point repeats within 997,000
  int i = 0;
  int j = 0;
  // i + 0.5 samples each step's midpoint. For example, i = 0 gives 0.252 and i = 999 gives 4.248,
  // so x stays strictly positive.
  double X() const { return 0.25 + 4.0 * (i + 0.5) / kXSteps; }
  // Likewise y runs from about 0.30176 (j = 0) to about 3.79825 (j = 996). It is never zero, for
  // the divisions and logarithms of the expressions.
  double Y() const { return 0.3 + 3.5 * (j + 0.5) / kYSteps; }
  // Both indices advance on every call, so the (x, y) pair walks a diagonal that wraps. Because
  // the step counts are coprime, the pair first repeats after 1000 × 997 calls.
  void Next() {
    if (++i == kXSteps) i = 0;
    if (++j == kYSteps) j = 0;
  }
};

}  // namespace quorvel::bench
