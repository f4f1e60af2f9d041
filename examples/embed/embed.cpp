// Compiles sin(x)*y once, with x and y bound to this program's variables, and
// evaluates it for two points through the guarded run, which reports
// floating-point faults instead of raising them.
#include <quorvel/GuardedRun.h>
#include <quorvel/TCompile.h>

#include <cstdio>

int main() {
  // Bound variables must lie where the generated code can address them.
  double* xy = AllocateBindable(2);
  TCompile compiler;
  const bool compiled = xy != nullptr && compiler.SetText("sin(x)*y", "", false) &&
                        compiler.SetExteriorParameter("x", &xy[0]) &&
                        compiler.SetExteriorParameter("y", &xy[1]) && compiler.Compile();
  if (!compiled) {
    std::fprintf(stderr, "compile failed: %s\n", compiler.GetError().c_str());
    return 1;
  }
  const double points[][2] = {{0.5, 2.0}, {1.0, -3.0}};
  for (const auto& point : points) {
    xy[0] = point[0];
    xy[1] = point[1];
    const quorvel::TGuardedResult result = quorvel::GuardedRun(compiler.GetValue);
    if (!result.Ok()) {
      std::fprintf(stderr, "run failed: %s\n", quorvel::DescribeFaults(result.Faults).c_str());
      return 1;
    }
    std::printf("sin(%g)*%g = %.15Lg\n", xy[0], xy[1], result.Value);
  }
  FreeBindable(xy);
  return 0;
}
