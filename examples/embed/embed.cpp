// Compiles an expression once, with x and y bound to this program's
// variables, and evaluates it for two points, the way a program should that
// takes its expression from someone else: the memory functions confined to
// the two variables, the compile and every run stoppable after a second, and
// each run through the guarded run, which ends it at a floating-point fault
// and reports the fault instead of raising it.
//
//   embed [EXPRESSION]     (default "sin(x)*y")
#include <quorvel/GuardedRun.h>
#include <quorvel/TCompile.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string text = argc > 1 ? argv[1] : "sin(x)*y";
  // Bound variables must lie where the generated code can address them.
  double* xy = AllocateBindable(2);
  if (xy == nullptr) {
    std::fputs("no memory below 2 GiB\n", stderr);
    return 1;
  }
  int status = 0;
  {
    quorvel::TRunInterrupter interrupter;
    TCompile compiler;
    compiler.SetStopRequest(interrupter.StopFlag());
    bool compiled = false;
    {
      quorvel::TStopTimer limit(interrupter, std::chrono::seconds(1));
      compiled = compiler.SetText(text, "", false) && compiler.SetExteriorParameter("x", &xy[0]) &&
                 compiler.SetExteriorParameter("y", &xy[1]) && compiler.RestrictMemoryAccess(xy, 2) &&
                 compiler.Compile();
    }
    if (!compiled) {
      std::fprintf(stderr, "compile failed: %s\n",
                   TCompile::GetErrorEnglish(compiler.GetErrorCode()).c_str());
      status = 1;
    }
    const double points[][2] = {{0.5, 2.0}, {1.0, -3.0}};
    for (const auto& point : points) {
      if (status != 0) break;
      xy[0] = point[0];
      xy[1] = point[1];
      interrupter.Reset();
      quorvel::TStopTimer limit(interrupter, std::chrono::seconds(1));
      const quorvel::TGuardedResult result = quorvel::GuardedRun(compiler, &interrupter);
      if (!result.Ok()) {
        std::fprintf(stderr, "run failed: %s\n", std::string(quorvel::RunFaultName(result.Fault)).c_str());
        status = 1;
        break;
      }
      std::printf("%s at x=%g, y=%g: %.15Lg\n", text.c_str(), xy[0], xy[1], result.Value);
    }
  }
  FreeBindable(xy);  // after the compiler, whose code refers to it
  return status;
}
