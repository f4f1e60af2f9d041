// Quorvel's compiled routines against native code and a peer parser.
//
//   cmake --build build --target quorvel-bench && build/bench/quorvel-bench
//
// Every engine is first checked against the native long double reference over
// the grid (Quorvel's routines through the guarded run, so that a fault
// counts as a failure); a disagreement fails the run before anything is
// timed. Then each
// expression is evaluated 1,000,000 times per engine, and the summary prints
// ns per evaluation, the ratios, and the compile cost. Last come whole
// worksheet lines and a plot of 2,000 points, by the plot's sampler and by
// muparser (checked against each other first). The interpreter runs the
// same routines (checked bit for bit against the processor first), so that
// its cost per evaluation stands beside the native code's.
#include <benchmark/benchmark.h>
#include <muParser.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BatchEvaluation.h"
#include "Expressions.h"
#include "LineEvaluation.h"
#include "PlotSampler.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/Interpreter.h"
#include "quorvel/TCompile.h"

namespace qb = quorvel::bench;

namespace {

// The number of evaluations per timed iteration in Sweep. The verification loops step through it:
// every 7th point in Verify, every 97th in VerifyInterpreter.
constexpr int kEvaluations = 1'000'000;

// x and y live in bindable memory so that the compiled routine reads them.
struct TBoundVariables {
  // Holds x in slot 0 and y in slot 1. A null block makes TQuorvelEngine::Compile fail before
  // anything is bound.
  PTCmxFloat block = AllocateBindable(2);
  ~TBoundVariables() { FreeBindable(block); }
  double& x() { return block[0]; }
  double& y() { return block[1]; }
};

// A compiler whose routine reads x and y from vars. The caller sets vars.x() and vars.y() before
// each GetValue call.
struct TQuorvelEngine {
  TBoundVariables vars;
  TCompile compiler;
  // The steps run in order and stop at the first false: text, then the two bindings to the block's
  // addresses, then Compile. A false return means compiler's error code tells which step failed.
  bool Compile(const char* text, bool ShortCircuitIf = false) {
    compiler.SetEnabledShortCircuitIf(ShortCircuitIf);
    return vars.block != nullptr && compiler.SetText(text, "", false) &&
           compiler.SetExteriorParameter("x", &vars.x()) && compiler.SetExteriorParameter("y", &vars.y()) &&
           compiler.Compile();
  }
};

// The parser reads x and y through the addresses given to DefineVar, so a caller assigns these
// members and then calls Eval. Because those addresses belong to this object, the object is used
// where it was built.
struct TMuEngine {
  double x = 0, y = 0;
  mu::Parser parser;
  // SetExpr only stores the text. The parse happens at the first Eval, which is why the muparser
  // compile figures include one evaluation.
  explicit TMuEngine(const char* text) {
    parser.DefineVar("x", &x);
    parser.DefineVar("y", &y);
    parser.SetExpr(text);
  }
};

// ---- verification ----------------------------------------------------------

double RelativeDifference(long double value, long double reference) {
  // Below a magnitude of 1 the difference is absolute, above it relative. For example, reference
  // 0.001 and value 0.0010000001 give 1e-10, while reference 1000 and value 1000.001 give 1e-6.
  const long double scale = std::max(std::fabs(reference), 1.0L);
  return static_cast<double>(std::fabs(value - reference) / scale);
}

// Worst is the largest difference seen over all checked points. Ok turns false at the first point
// over the tolerance, or at a compile or run fault.
struct TVerdict {
  double worst = 0;
  bool ok = true;
};

// Checks all engines of one expression against the long double reference.
std::map<std::string, TVerdict> Verify(const qb::TExpression& e) {
  std::map<std::string, TVerdict> verdicts;
  TQuorvelEngine quorvel;
  // Nothing else is checked when Quorvel cannot compile. Only a failing "quorvel" verdict is
  // returned, and main prints that as FAIL.
  if (!quorvel.Compile(e.Quorvel)) {
    std::fprintf(stderr, "%s: Quorvel failed to compile %s: %s\n", e.Id, e.Quorvel,
                 TCompile::GetErrorEnglish(quorvel.compiler.GetErrorCode()).c_str());
    verdicts["quorvel"].ok = false;
    return verdicts;
  }
  TMuEngine mu(e.MuParser);
  qb::TGrid grid;
  // The loop steps n by 7 but advances the grid once per pass. It therefore checks the first
  // 142,858 consecutive grid points, not every 7th point of the timed sweep.
  for (int n = 0; n < kEvaluations; n += 7, grid.Next()) {
    const double x = grid.X(), y = grid.Y();
    const long double reference = e.Long(x, y);
    quorvel.vars.x() = x;
    quorvel.vars.y() = y;
    mu.x = x;
    mu.y = y;
    // Going through the guarded run turns a processor fault into a reported failure instead of
    // ending the process. The first fault stops the check of this expression.
    const quorvel::TGuardedResult run = quorvel::GuardedRun(quorvel.compiler.GetValue);
    if (!run.Ok()) {
      std::fprintf(stderr, "%s quorvel: %s at x=%.17g y=%.17g\n", e.Id,
                   std::string(quorvel::RunFaultName(run.Fault)).c_str(), x, y);
      verdicts["quorvel"].ok = false;
      return verdicts;
    }
    // All three results are widened to long double, so the native double form is judged against
    // the x87 reference with its own rounding included.
    const std::pair<const char*, long double> values[] = {
        {"quorvel", run.Value},
        {"native double", e.Double(x, y)},
        {"muparser", mu.parser.Eval()},
    };
    for (const auto& [engine, value] : values) {
      TVerdict& v = verdicts[engine];
      const double d = RelativeDifference(value, reference);
      // The condition is written negated so that a NaN difference also counts as a failure.
      if (!(d <= 1e-9)) {
        // Only the first failing point of each engine is printed. Later ones just keep ok false
        // and can raise worst.
        if (v.ok)
          std::fprintf(stderr, "%s %s: %.17Lg differs from %.17Lg at x=%.17g y=%.17g\n", e.Id, engine, value,
                       reference, x, y);
        v.ok = false;
      }
      if (!(d <= v.worst)) v.worst = d;
    }
  }
  return verdicts;
}

// ---- timed runs --------------------------------------------------------------

template <class Evaluate>
void Sweep(benchmark::State& state, Evaluate evaluate) {
  // The results are summed and the sum is passed to DoNotOptimize, so the compiler cannot drop the
  // evaluations whose time is being measured.
  long double sum = 0;
  for (auto _ : state) {
    // A fresh grid per iteration gives every engine and every iteration the same 1,000,000 points
    // in the same order.
    qb::TGrid grid;
    for (int n = 0; n < kEvaluations; ++n, grid.Next()) sum += evaluate(grid.X(), grid.Y());
  }
  benchmark::DoNotOptimize(sum);
  // This sets the items_per_second counter. TCollectingReporter looks for that counter to divide a
  // run's time by kEvaluations.
  state.SetItemsProcessed(state.iterations() * kEvaluations);
}

// The compiled routine of Text called per point of the grid.
void SweepCompiled(benchmark::State& state, const char* Text, bool ShortCircuitIf = false) {
  TQuorvelEngine engine;
  if (!engine.Compile(Text, ShortCircuitIf)) {
    state.SkipWithError("compile failed");
    return;
  }
  Sweep(state, [&](double x, double y) {
    engine.vars.x() = x;
    engine.vars.y() = y;
    return engine.compiler.GetValue();
  });
}

void BM_Quorvel(benchmark::State& state, const qb::TExpression* e) { SweepCompiled(state, e->Quorvel); }

// The same routine executed by the interpreter, decoded once.
void SweepInterpreted(benchmark::State& state, const char* Text) {
  TQuorvelEngine engine;
  if (!engine.Compile(Text)) {
    state.SkipWithError("compile failed");
    return;
  }
  // The routine is decoded once, outside the timed loop. Each Run then only executes it, reading x
  // and y from the same bound block as the native routine.
  const quorvel::TInterpretedRoutine routine(engine.compiler);
  Sweep(state, [&](double x, double y) {
    engine.vars.x() = x;
    engine.vars.y() = y;
    return routine.Run().Run.Value;
  });
}

void BM_Interpreter(benchmark::State& state, const qb::TExpression* e) {
  SweepInterpreted(state, e->Quorvel);
}

// The two lines the interpreter's cost is quoted for, by either engine.
constexpr const char* kEngineLines[] = {"sin(x)*x", "x*x*x-2*x+1"};

// The registered names tell the two kinds apart ("engine_native/…", "engine_interpreter/…"). The
// interpreted one runs a single iteration, the native one three.
void BM_EngineLine(benchmark::State& state, const char* Text, bool Interpreted) {
  if (Interpreted)
    SweepInterpreted(state, Text);
  else
    SweepCompiled(state, Text);
}

// The interpreter gives the native routine's bits at every point of the
// grid it is timed over.
bool VerifyInterpreter() {
  // The two engine lines come first, then every expression of the table. An expression that does
  // not compile makes the whole check fail.
  std::vector<const char*> texts(std::begin(kEngineLines), std::end(kEngineLines));
  for (const qb::TExpression& e : qb::kExpressions) texts.push_back(e.Quorvel);
  for (const char* text : texts) {
    TQuorvelEngine engine;
    if (!engine.Compile(text)) return false;
    const quorvel::TInterpretedRoutine routine(engine.compiler);
    qb::TGrid grid;
    for (int n = 0; n < kEvaluations; n += 97, grid.Next()) {
      engine.vars.x() = grid.X();
      engine.vars.y() = grid.Y();
      const quorvel::TGuardedResult native = quorvel::GuardedRun(engine.compiler.GetValue);
      const quorvel::TGuardedResult interpreted = routine.Run().Run;
      // 10 bytes is the x87 extended value without the padding a long double has in memory.
      // Results must match bit for bit, and any fault must be the same fault.
      if (native.Fault != interpreted.Fault || std::memcmp(&native.Value, &interpreted.Value, 10) != 0) {
        std::fprintf(stderr, "%s: the interpreter gives %.17Lg, the processor %.17Lg at x=%.17g y=%.17g\n",
                     text, interpreted.Value, native.Value, grid.X(), grid.Y());
        return false;
      }
    }
  }
  return true;
}

void BM_NativeDouble(benchmark::State& state, const qb::TExpression* e) {
  qb::NativeDouble volatile f = e->Double;  // called through the pointer, not inlined
  // Widened to long double so the sum has the same type as for the other engines.
  Sweep(state, [&](double x, double y) { return static_cast<long double>(f(x, y)); });
}

void BM_NativeLong(benchmark::State& state, const qb::TExpression* e) {
  qb::NativeLong volatile f = e->Long;
  Sweep(state, [&](double x, double y) { return f(x, y); });
}

void BM_MuParser(benchmark::State& state, const qb::TExpression* e) {
  TMuEngine mu(e->MuParser);
  Sweep(state, [&](double x, double y) {
    mu.x = x;
    mu.y = y;
    return static_cast<long double>(mu.parser.Eval());
  });
}

// Each iteration constructs a compiler and parses the text, so the figure includes the object's
// setup. BM_CompileReused parses the same text again on one object.
void BM_CompileFresh(benchmark::State& state, const qb::TExpression* e) {
  for (auto _ : state) {
    TCompile compiler;
    benchmark::DoNotOptimize(compiler.SetText(e->Quorvel, "x,y", true));
  }
}

void BM_CompileReused(benchmark::State& state, const qb::TExpression* e) {
  TCompile compiler;
  for (auto _ : state) benchmark::DoNotOptimize(compiler.SetText(e->Quorvel, "x,y", true));
}

// muparser's compile: a parser is given the expression and parses it at
// its first evaluation, so one evaluation is part of each figure.
void BM_MuCompileFresh(benchmark::State& state, const qb::TExpression* e) {
  for (auto _ : state) {
    TMuEngine mu(e->MuParser);
    benchmark::DoNotOptimize(mu.parser.Eval());
  }
}

// SetExpr on a parser already built, then the first Eval, which parses. The figure is one parse
// plus one evaluation.
void BM_MuCompileReused(benchmark::State& state, const qb::TExpression* e) {
  TMuEngine mu(e->MuParser);
  for (auto _ : state) {
    mu.parser.SetExpr(e->MuParser);
    benchmark::DoNotOptimize(mu.parser.Eval());
  }
}

// ---- the protection change ---------------------------------------------------

// One mprotect call on one page of code, as a compile makes it: to
// read+execute right after the page was written, and back to read+write.
// The other direction of each pair is done with the timer paused.
enum class TProtection { ToExecutable, ToWritable };

void BM_Mprotect(benchmark::State& state, TProtection Timed) {
  constexpr std::size_t kPage = 4096;
  // One private anonymous page that starts writable, as code memory does before a routine is
  // written into it.
  void* page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    state.SkipWithError("mmap failed");
    return;
  }
  // Volatile, so that the increment at each iteration really writes to the page before it is made
  // executable.
  auto* bytes = static_cast<volatile unsigned char*>(page);
  for (auto _ : state) {
    if (Timed == TProtection::ToWritable) state.PauseTiming();
    // Touching the page in every iteration makes each protection change follow a write, as after
    // emitting code.
    bytes[0] = bytes[0] + 1;
    mprotect(page, kPage, PROT_READ | PROT_EXEC);
    if (Timed == TProtection::ToWritable) state.ResumeTiming();
    if (Timed == TProtection::ToExecutable) state.PauseTiming();
    mprotect(page, kPage, PROT_READ | PROT_WRITE);
    if (Timed == TProtection::ToExecutable) state.ResumeTiming();
  }
  munmap(page, kPage);
}

// ---- a batch of worksheet lines ----------------------------------------------

// A worksheet of kBatchLines lines, these repeated: each line in both
// syntaxes, blank lines and notes included (every engine skips them).
struct TBatchLine {
  const char* Quorvel;
  const char* MuParser;
};
// Sixteen lines repeated. The blank line and the "; subtotal" note are in both columns so that
// each loop meets and skips the same lines.
constexpr TBatchLine kBatchPattern[] = {
    {"1+2", "1+2"},
    {"2^10", "2^10"},
    {"(3.5-1.25)*4/7", "(3.5-1.25)*4/7"},
    {"sin(0.5)+ln(2)*sqrt(3)", "sin(0.5)+ln(2)*sqrt(3)"},
    {"", ""},
    {"exp(1)-cos(2)^2", "exp(1)-cos(2)^2"},
    {"; subtotal", "; subtotal"},
    {"abs(-3)*max(2,5)", "abs(-3)*max(2,5)"},
    {"10/4*3-2", "10/4*3-2"},
    {"sqrt(2)*sqrt(2)-1", "sqrt(2)*sqrt(2)-1"},
    {"tanh(0.5)+sinh(1)", "tanh(0.5)+sinh(1)"},
    {"log10(1000)+log2(8)", "log10(1000)+log2(8)"},
    {"min(3,4)*2+1e3/8", "min(3,4)*2+1e3/8"},
    {"1.5e-3*2000+0.25", "1.5e-3*2000+0.25"},
    {"(1+2)*(3+4)*(5+6)", "(1+2)*(3+4)*(5+6)"},
    {"9-(2-5)^2", "9-(2-5)^2"},
};
// With 16 pattern lines this is 625 repeats. PrintSummary divides a batch run's time by this count
// to report µs per line.
constexpr int kBatchLines = 10'000;

const TBatchLine& BatchLine(int Index) { return kBatchPattern[Index % std::size(kBatchPattern)]; }

// The result as the worksheet writes it, which the muparser loops do too.
std::string Formatted(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", Value);
  return text;
}

// quorvel-cli's way: one evaluation object and one stop-timer thread for
// the whole worksheet, each line armed with the default time limit.
void BM_BatchQuorvel(benchmark::State& state) {
  for (auto _ : state) {
    // Built inside the timed loop, so each iteration includes the object's and its timer thread's
    // setup. The second argument of Evaluate passes a 1-based line number.
    quorvel::TBatchEvaluation batch({}, {}, std::chrono::seconds(10));
    for (int i = 0; i < kBatchLines; ++i)
      benchmark::DoNotOptimize(batch.Evaluate(BatchLine(i).Quorvel, i + 1));
  }
}

// A fresh compiler object per line, without a time limit.
void BM_BatchQuorvelFresh(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kBatchLines; ++i)
      benchmark::DoNotOptimize(quorvel::EvaluateLine(BatchLine(i).Quorvel, {}));
  }
}

void BM_BatchMuParserNew(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kBatchLines; ++i) {
      const std::string line = BatchLine(i).MuParser;
      // Non-expression lines are skipped before a parser is touched, as the Quorvel engines skip
      // them.
      if (!quorvel::IsExpressionLine(line)) continue;
      // A new parser per expression line. Its construction and the parse at the first Eval are
      // both timed.
      mu::Parser parser;
      parser.SetExpr(line);
      benchmark::DoNotOptimize(Formatted(parser.Eval()));
    }
  }
}

void BM_BatchMuParserReused(benchmark::State& state) {
  // One parser for every line and iteration. Each SetExpr replaces the text and forces a new parse
  // at the next Eval.
  mu::Parser parser;
  for (auto _ : state) {
    for (int i = 0; i < kBatchLines; ++i) {
      const std::string line = BatchLine(i).MuParser;
      if (!quorvel::IsExpressionLine(line)) continue;
      parser.SetExpr(line);
      benchmark::DoNotOptimize(Formatted(parser.Eval()));
    }
  }
}

// Both engines give every line of the pattern the same value.
bool VerifyBatch() {
  bool ok = true;
  for (const TBatchLine& line : kBatchPattern) {
    // The check uses Quorvel's text alone to decide which lines are expressions. This works
    // because both columns of each line are the same here.
    if (!quorvel::IsExpressionLine(line.Quorvel)) continue;
    const quorvel::TLineEvaluation q = quorvel::EvaluateLine(line.Quorvel, {});
    mu::Parser parser;
    parser.SetExpr(line.MuParser);
    const double m = parser.Eval();
    // A line that gives no Result counts as a failure even if its value happens to be close. The
    // tolerance is 1e-12 relative to muparser's double.
    if (q.Outcome != quorvel::TLineOutcome::Result || !(RelativeDifference(q.Value, m) <= 1e-12)) {
      std::fprintf(stderr, "batch line %s: Quorvel %s, muparser %.17g\n", line.Quorvel, q.Result.c_str(), m);
      ok = false;
    }
  }
  return ok;
}

// A worksheet line through the shared line evaluation: compile, bind Arr,
// run under the guarded run, format.
void BM_LineEvaluation(benchmark::State& state, const char* line) {
  const quorvel::TLineSettings settings;
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::EvaluateLine(line, settings));
}

// Enter on the last line of a 1,000-line worksheet that holds 100
// definitions (50 variables, 50 functions, each using the one above): the
// context is built and every definition above is evaluated, as Enter does.
void BM_EnterBelowDefinitions(benchmark::State& state) {
  std::vector<quorvel::TSheetLine> sheet;
  for (int k = 0; k < 1000; ++k) {
    std::string text;
    // Tens with an even tens digit define variables, each one more than the variable 20 lines
    // above. Starting from v0 := 1+1 = 2, v980 = 2 + 49 = 51.
    if (k % 10 == 0 && k / 10 % 2 == 0)
      text = "v" + std::to_string(k) + " := " + (k == 0 ? std::string("1") : "v" + std::to_string(k - 20)) +
             "+1";
    else if (k % 10 == 0)
      text = "f" + std::to_string(k) + "(x) := x*2" +
             (k == 10 ? std::string() : "+f" + std::to_string(k - 20) + "(x)");
    else
      text = std::to_string(k) + "*3=" + std::to_string(k * 3);
    sheet.push_back({text, std::nullopt, false});
  }
  // Appended as line index 1000, below all 100 definitions. With the chains above, v980 is 51 and
  // f990(2) is 50 × 4 = 200.
  const std::string line = "v980+f990(2)+TOTAL";
  sheet.push_back({line, std::nullopt, false});
  const quorvel::TLineSettings settings;
  for (auto _ : state) {
    // The context is rebuilt inside the timed loop, so each figure covers building it, which
    // evaluates every definition above, plus evaluating the line.
    const quorvel::TWorksheetContext context =
        quorvel::BuildWorksheetContext(sheet, static_cast<int>(sheet.size()) - 1, '.');
    quorvel::TEvaluationOptions options;
    options.Context = &context;
    const quorvel::TLineEvaluation evaluation = quorvel::EvaluateLine(line, settings, options);
    if (evaluation.Outcome != quorvel::TLineOutcome::Result) state.SkipWithError("the line gave no result");
    benchmark::DoNotOptimize(evaluation);
  }
}

constexpr const char* kWorksheetLines[] = {"1+2*3-4/5", "sin(0.5)+ln(2)*sqrt(3)", "FF(0,1,x,x*x)"};

// ---- the guarded run -------------------------------------------------------------

// One short routine run again and again: called directly, through the
// guarded run, and through the guarded run with an interrupter (as the plot
// and the line evaluation run it).
constexpr const char* kGuardedLine = "x*2+1";

enum class TCallKind { Direct, Guarded, Interruptible };

// The routine is compiled once, before timing, so only the call itself differs between the three
// kinds.
void BM_GuardedRun(benchmark::State& state, TCallKind Kind) {
  TQuorvelEngine engine;
  if (!engine.Compile(kGuardedLine)) {
    state.SkipWithError("compile failed");
    return;
  }
  quorvel::TRunInterrupter interrupter;
  long double sum = 0;
  for (auto _ : state) {
    // Changing x every iteration keeps each call's result new. The sum goes to DoNotOptimize so no
    // call can be dropped.
    engine.vars.x() += 1;
    switch (Kind) {
      case TCallKind::Direct:
        sum += engine.compiler.GetValue();
        break;
      case TCallKind::Guarded:
        sum += quorvel::GuardedRun(engine.compiler.GetValue).Value;
        break;
      case TCallKind::Interruptible:
        sum += quorvel::GuardedRun(engine.compiler.GetValue, &interrupter).Value;
        break;
    }
  }
  benchmark::DoNotOptimize(sum);
}

// ---- many points in one call -----------------------------------------------------

// One routine over many values of x: GuardedRunEach, a direct call per point
// (no guard at all), and muparser's bulk mode (an array variable and
// Eval(results, n)). muparser's bulk mode uses OpenMP threads when the
// library was built with it; OMP_NUM_THREADS=1 measures it on one thread,
// as Quorvel runs.
struct TEachCase {
  const char* Name;
  const char* Quorvel;
  const char* MuParser;
  int Points;
};

constexpr TEachCase kEachCases[] = {{"cubic", "x*x*x-2*x+1", "x*x*x-2*x+1", 1000000},
                                    {"sin_times_x", "sin(x)*x", "sin(x)*x", 2000}};

enum class TEachKind { GuardedEach, Direct, MuParserBulk };

// Points is taken to be at least 2.
std::vector<double> EachPoints(const TEachCase& Case) {
  std::vector<double> xs(static_cast<std::size_t>(Case.Points));
  // Evenly spaced from -10 to 10, both ends included. For example, 2000 points are 20/1999 apart.
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = -10.0 + 20.0 * static_cast<double>(i) / (xs.size() - 1);
  return xs;
}

// The values of each kind at the case's points, or an empty vector when it
// does not compile or a point faults.
std::vector<double> EachValues(const TEachCase& Case, TEachKind Kind) {
  const std::vector<double> xs = EachPoints(Case);
  std::vector<double> values(xs.size());
  // Array binding: each x of the array is evaluated in one Eval call that fills values. bulkX is a
  // copy of the points that the parser reads from.
  if (Kind == TEachKind::MuParserBulk) {
    std::vector<double> bulkX = xs;
    mu::Parser parser;
    parser.DefineVar("x", bulkX.data());
    parser.SetExpr(Case.MuParser);
    parser.Eval(values.data(), static_cast<int>(values.size()));
    return values;
  }
  TQuorvelEngine engine;
  if (!engine.Compile(Case.Quorvel)) return {};
  if (Kind == TEachKind::Direct) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
      engine.vars.x() = xs[i];
      values[i] = static_cast<double>(engine.compiler.GetValue());
    }
    return values;
  }
  // The guarded routine yields long double results and one fault code per point. They are narrowed
  // to double below for comparison with muparser.
  std::vector<long double> results(xs.size());
  std::vector<quorvel::TRunFault> faults(xs.size());
  // One call over all points. It gets the address of the bound x together with the points, results
  // and faults arrays.
  quorvel::GuardedRunEach(engine.compiler.GetValue, &engine.vars.x(), xs.data(), xs.size(), results.data(),
                          faults.data());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // A single faulting point makes the whole result empty, which VerifyEach then sees as a size
    // mismatch.
    if (faults[i] != quorvel::TRunFault::None) return {};
    values[i] = static_cast<double>(results[i]);
  }
  return values;
}

bool VerifyEach() {
  for (const TEachCase& c : kEachCases) {
    const std::vector<double> each = EachValues(c, TEachKind::GuardedEach);
    const std::vector<double> mu = EachValues(c, TEachKind::MuParserBulk);
    // A failed compile or a fault leaves an empty vector, so the size check already fails. After
    // that, points are compared one by one within 1e-12.
    bool ok = each.size() == mu.size();
    for (std::size_t i = 0; ok && i < mu.size(); ++i) ok = RelativeDifference(each[i], mu[i]) <= 1e-12;
    if (!ok) {
      std::fprintf(stderr, "%s: GuardedRunEach and muparser's bulk mode disagree\n", c.Quorvel);
      return false;
    }
  }
  return true;
}

void BM_Each(benchmark::State& state, const TEachCase* Case, TEachKind Kind) {
  // Every buffer is allocated before timing, so iterations only compute. Each kind writes to a
  // different buffer: results, or values for muparser.
  const std::vector<double> xs = EachPoints(*Case);
  std::vector<long double> results(xs.size());
  std::vector<quorvel::TRunFault> faults(xs.size());
  std::vector<double> bulkX = xs, values(xs.size());
  TQuorvelEngine engine;
  mu::Parser parser;
  // Only the engine that is timed gets its expression. The other engine is constructed but never
  // used.
  if (Kind == TEachKind::MuParserBulk) {
    parser.DefineVar("x", bulkX.data());
    parser.SetExpr(Case->MuParser);
  } else if (!engine.Compile(Case->Quorvel)) {
    state.SkipWithError("compile failed");
    return;
  }
  for (auto _ : state) {
    switch (Kind) {
      case TEachKind::GuardedEach:
        quorvel::GuardedRunEach(engine.compiler.GetValue, &engine.vars.x(), xs.data(), xs.size(),
                                results.data(), faults.data());
        break;
      case TEachKind::Direct:
        for (std::size_t i = 0; i < xs.size(); ++i) {
          engine.vars.x() = xs[i];
          results[i] = engine.compiler.GetValue();
        }
        break;
      case TEachKind::MuParserBulk:
        parser.Eval(values.data(), static_cast<int>(values.size()));
        break;
    }
    // Makes the stores to results and values count as observed, so the loops cannot be removed.
    benchmark::ClobberMemory();
  }
  // The point count goes out as a counter. PrintSummary divides the per-iteration time by it to
  // report ns per point.
  state.counters["points"] = Case->Points;
}

// ---- IF, eager and short-circuit ------------------------------------------------

// Both branches over the grid (x from 0.25 to 4.25): the eager form computes
// both at every point, the short-circuit one the branch it takes.
constexpr const char* kIfLine = "IF(x>1,sqrt(x),x*x)";

// The branches match the line's: the root in long double, the square computed in double and then
// widened.
long double IfReference(double x) { return x > 1 ? std::sqrt(static_cast<long double>(x)) : x * x; }

bool VerifyIf() {
  for (const bool shortCircuit : {false, true}) {
    TQuorvelEngine engine;
    if (!engine.Compile(kIfLine, shortCircuit)) {
      std::fprintf(stderr, "%s: does not compile\n", kIfLine);
      return false;
    }
    qb::TGrid grid;
    // Only x matters here. The first 1000 grid points cover x from 0.252 to 4.248, so both
    // branches are taken.
    for (int n = 0; n < qb::TGrid::kXSteps; ++n, grid.Next()) {
      engine.vars.x() = grid.X();
      const quorvel::TGuardedResult run = quorvel::GuardedRun(engine.compiler.GetValue);
      // The tolerance is 1e-15 relative. Either form fails on a guarded-run fault or a difference
      // beyond it.
      if (!run.Ok() || !(RelativeDifference(run.Value, IfReference(grid.X())) <= 1e-15)) {
        std::fprintf(stderr, "%s (%s) at x=%.17g: %.17Lg\n", kIfLine,
                     shortCircuit ? "short-circuit" : "eager", grid.X(), run.Value);
        return false;
      }
    }
  }
  return true;
}

void BM_If(benchmark::State& state, bool ShortCircuit) { SweepCompiled(state, kIfLine, ShortCircuit); }

// ---- the plot ------------------------------------------------------------------

// A plot of 2,000 columns: the sampler compiles the line, then sets x and
// runs the routine under the guarded run at each column; muparser parses the
// expression once per plot and evaluates it at the same x. [0, 20] holds no
// x = 0 inside, which the sampler would add as a 2,001st point.
constexpr int kPlotColumns = 2000;
constexpr const char* kPlotLine = "sin(x)*x";

// The sampler request that the verification and both plot benchmarks share. ExtraPerColumn 0 asks
// for no added points.
quorvel::TPlotRequest PlotRequest(int ExtraPerColumn, double XMin, double XMax) {
  quorvel::TPlotRequest request;
  request.XMin = XMin;
  request.XMax = XMax;
  request.Columns = kPlotColumns;
  request.ExtraPerColumn = ExtraPerColumn;
  request.Budget = std::chrono::minutes(1);
  return request;
}

std::vector<double> MuParserPlot(const quorvel::TPlotRequest& request) {
  double x = 0;
  mu::Parser parser;
  parser.DefineVar("x", &x);
  parser.SetExpr(kPlotLine);
  std::vector<double> values(kPlotColumns);
  const double width = request.XMax - request.XMin;
  for (int i = 0; i < kPlotColumns; ++i) {
    // The last column is set to XMax directly, not computed. For the rest, x_i = XMin +
    // width·i/1999, so with [0, 20] column 1 is at 20/1999.
    x = i == kPlotColumns - 1 ? request.XMax : request.XMin + width * i / (kPlotColumns - 1);
    values[i] = parser.Eval();
  }
  return values;
}

// The sampler's points against muparser's at the same x.
bool VerifyPlot() {
  const quorvel::TPlotRequest request = PlotRequest(0, 0, 20);
  quorvel::TRunInterrupter interrupter;
  const quorvel::TPlotSamples samples = quorvel::SamplePlot(kPlotLine, request, interrupter);
  const std::vector<double> mu = MuParserPlot(request);
  // The sampler must produce exactly one point per column for the comparison to pair the same x
  // values.
  if (samples.Points.size() != mu.size()) {
    std::fprintf(stderr, "plot: %zu samples, muparser %zu\n", samples.Points.size(), mu.size());
    return false;
  }
  for (std::size_t i = 0; i < mu.size(); ++i) {
    const quorvel::TPlotPoint& p = samples.Points[i];
    // Every point must be defined and within 1e-9 of muparser. The first point that is not is
    // printed and stops the check.
    if (!p.Defined || !(RelativeDifference(p.Y, mu[i]) <= 1e-9)) {
      std::fprintf(stderr, "plot: at x=%.17g the sampler gives %.17g, muparser %.17g\n", p.X, p.Y, mu[i]);
      return false;
    }
  }
  std::printf("Plot of %s: %zu samples agree with muparser's within 1e-9\n", kPlotLine, mu.size());
  return true;
}

void BM_PlotSampler(benchmark::State& state, int ExtraPerColumn, double XMin, double XMax) {
  const quorvel::TPlotRequest request = PlotRequest(ExtraPerColumn, XMin, XMax);
  std::size_t points = 0;
  for (auto _ : state) {
    // A fresh interrupter per plot, as the sampler takes one per request.
    quorvel::TRunInterrupter interrupter;
    const quorvel::TPlotSamples samples = quorvel::SamplePlot(kPlotLine, request, interrupter);
    points = samples.Points.size();
    benchmark::DoNotOptimize(samples.Points.data());
  }
  // The last plot's point count is reported. With ExtraPerColumn 4 over [-10, 10] it can exceed
  // the 2000 columns, and the summary prints it.
  state.counters["points"] = static_cast<double>(points);
}

void BM_PlotMuParser(benchmark::State& state) {
  const quorvel::TPlotRequest request = PlotRequest(0, 0, 20);
  for (auto _ : state) benchmark::DoNotOptimize(MuParserPlot(request).data());
  state.counters["points"] = kPlotColumns;
}

// ---- summary -----------------------------------------------------------------

// Keeps each run's time per item (ns) by name, next to the normal console output.
class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Keyed by the registered name, such as "eval_quorvel/E01". The value is ns per evaluation for
  // the sweep runs and ns per iteration for the others.
  std::map<std::string, double> nsPerItem;
  // Filled only for runs that set a "points" counter: BM_Each and the plot runs.
  std::map<std::string, double> pointCount;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Errored or skipped runs leave no entry. PrintSummary then prints nan for them.
      if (run.error_occurred || run.iterations == 0) continue;
      const double ns = run.GetAdjustedRealTime();  // per iteration, in the run's time unit (ns)
      const auto items = run.counters.find("items_per_second");
      // Only the runs that called SetItemsProcessed (every Sweep-based run) did kEvaluations
      // evaluations per iteration. For example, 12,000,000 ns per iteration gives 12 ns per
      // evaluation.
      const double perItem = items != run.counters.end() ? ns / kEvaluations : ns;
      nsPerItem[run.run_name.function_name] = perItem;
      if (const auto points = run.counters.find("points"); points != run.counters.end())
        pointCount[run.run_name.function_name] = points->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double GeometricMean(const std::vector<double>& values) {
  double logSum = 0;
  for (double v : values) logSum += std::log(v);
  // Averaging in logs keeps one large ratio from dominating. Callers pass only finite positive
  // values, and an empty column prints 0.
  return values.empty() ? 0 : std::exp(logSum / static_cast<double>(values.size()));
}

void PrintSummary(const std::map<std::string, double>& ns, const std::map<std::string, double>& points) {
  // Looks up "engine/id" names as registered in main. A missing run gives NaN, which prints as nan
  // and is kept out of the means.
  auto get = [&](const std::string& id, const char* engine) {
    const auto it = ns.find(std::string(engine) + "/" + id);
    return it == ns.end() ? NAN : it->second;
  };
  std::printf(
      "\n| id | Quorvel ns | native long double ns | native double ns | muparser ns | Q / long double | "
      "Q / double | Q / muparser | compile µs fresh | compile µs reused |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<double> cols[9];
  for (const qb::TExpression& e : qb::kExpressions) {
    const double q = get(e.Id, "eval_quorvel"), l = get(e.Id, "eval_native_long"),
                 d = get(e.Id, "eval_native_double"), m = get(e.Id, "eval_muparser"),
                 cf = get(e.Id, "compile_fresh") / 1000, cr = get(e.Id, "compile_reused") / 1000;
    // The compile columns are divided by 1000 to give µs. Ratios above 1 mean Quorvel took longer
    // than the engine in the denominator.
    const double row[9] = {q, l, d, m, q / l, q / d, q / m, cf, cr};
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", e.Id, row[0],
                row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8]);
    // Only finite, positive cells enter a column's mean, so a missing run or a zero time leaves
    // the mean defined.
    for (int i = 0; i < 9; ++i)
      if (std::isfinite(row[i]) && row[i] > 0) cols[i].push_back(row[i]);
  }
  std::printf("| geometric mean |");
  for (const auto& col : cols) std::printf(" %.2f |", GeometricMean(col));
  std::printf(
      "\n\n| id | compile µs, Quorvel reused | Quorvel fresh | fresh / reused | muparser reused | muparser "
      "fresh |\n|---|---|---|---|---|---|\n");
  std::vector<double> compileCols[5];
  for (const qb::TExpression& e : qb::kExpressions) {
    // The third column compares fresh with reused Quorvel compiles in ns, so the scale cancels.
    // For example, 3000 ns fresh over 1500 ns reused prints 2.00.
    const double row[5] = {get(e.Id, "compile_reused") / 1000, get(e.Id, "compile_fresh") / 1000,
                           get(e.Id, "compile_fresh") / get(e.Id, "compile_reused"),
                           get(e.Id, "compile_mu_reused") / 1000, get(e.Id, "compile_mu_fresh") / 1000};
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", e.Id, row[0], row[1], row[2], row[3], row[4]);
    for (int i = 0; i < 5; ++i)
      if (std::isfinite(row[i]) && row[i] > 0) compileCols[i].push_back(row[i]);
  }
  std::printf("| geometric mean |");
  for (const auto& col : compileCols) std::printf(" %.2f |", GeometricMean(col));

  std::printf(
      "\n\n| %d worksheet lines by | µs per line | / muparser, new parser per line | / muparser, one parser "
      "|\n",
      kBatchLines);
  std::printf("|---|---|---|---|\n");
  const auto perLine = [&](const char* name) {
    const auto it = ns.find(name);
    // Converts ns per iteration to µs per line. For example, 25,000,000 ns per iteration over
    // 10,000 lines is 2.5 µs.
    return it == ns.end() ? NAN : it->second / kBatchLines / 1000;
  };
  const double muNew = perLine("batch/muparser_new"), muReused = perLine("batch/muparser_reused");
  const std::pair<const char*, const char*> batches[] = {
      {"batch/quorvel", "Quorvel, one evaluation object and timer thread (as quorvel-cli)"},
      {"batch/quorvel_fresh", "Quorvel, EvaluateLine per line"},
      {"batch/muparser_new", "muparser, a new parser per line"},
      {"batch/muparser_reused", "muparser, one parser"}};
  // Each row is divided by both muparser figures, so the muparser rows print 1.00 in their own
  // column.
  for (const auto& [name, how] : batches) {
    const double us = perLine(name);
    std::printf("| %s | %.2f | %.2f | %.2f |\n", how, us, us / muNew, us / muReused);
  }

  std::printf("\n| one page of code made | µs per mprotect call |\n|---|---|\n");
  const std::pair<const char*, const char*> protections[] = {
      {"mprotect/to_executable", "read+execute, right after it was written"},
      {"mprotect/to_writable", "read+write again"}};
  for (const auto& [name, how] : protections) {
    const auto it = ns.find(name);
    // Each iteration makes one timed mprotect call, so ns per iteration divided by 1000 is µs per
    // call.
    std::printf("| %s | %.2f |\n", how, it == ns.end() ? NAN : it->second / 1000);
  }

  std::printf("\n| worksheet line | µs per evaluation |\n|---|---|\n");
  for (const char* line : kWorksheetLines) {
    const auto it = ns.find(std::string("line/") + line);
    std::printf("| `%s` | %.2f |\n", line, it == ns.end() ? NAN : it->second / 1000);
  }
  std::printf(
      "\n| id | interpreter ns | native ns | interpreter / native | muparser ns | interpreter / muparser "
      "|\n|---|---|---|---|---|---|\n");
  std::vector<double> interpreterCols[5];
  for (const qb::TExpression& e : qb::kExpressions) {
    const double i = get(e.Id, "eval_interpreter"), q = get(e.Id, "eval_quorvel"),
                 m = get(e.Id, "eval_muparser");
    const double row[5] = {i, q, i / q, m, i / m};
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", e.Id, row[0], row[1], row[2], row[3], row[4]);
    for (int k = 0; k < 5; ++k)
      if (std::isfinite(row[k]) && row[k] > 0) interpreterCols[k].push_back(row[k]);
  }
  std::printf("| geometric mean |");
  for (const auto& col : interpreterCols) std::printf(" %.2f |", GeometricMean(col));
  std::printf(
      "\n\n| line over the grid | native ns | interpreter ns | interpreter / native |\n|---|---|---|---|\n");
  for (const char* line : kEngineLines) {
    const auto native = ns.find(std::string("engine_native/") + line);
    const auto interpreted = ns.find(std::string("engine_interpreter/") + line);
    // Both values are ns per evaluation, since these runs went through Sweep.
    const double n = native == ns.end() ? NAN : native->second;
    const double i = interpreted == ns.end() ? NAN : interpreted->second;
    std::printf("| `%s` | %.2f | %.2f | %.2f |\n", line, n, i, i / n);
  }
  std::printf("\n| `%s` called | ns per call |\n|---|---|\n", kGuardedLine);
  const std::pair<const char*, const char*> calls[] = {
      {"guarded_run/direct", "directly"},
      {"guarded_run/guarded", "through the guarded run"},
      {"guarded_run/interruptible", "the same, with an interrupter"}};
  for (const auto& [name, how] : calls) {
    const auto it = ns.find(name);
    std::printf("| %s | %.1f |\n", how, it == ns.end() ? NAN : it->second);
  }
  std::printf(
      "\n| many points | points | ns per point, GuardedRunEach | direct calls, no guard | muparser bulk | "
      "GuardedRunEach / muparser bulk |\n|---|---|---|---|---|---|\n");
  for (const TEachCase& c : kEachCases) {
    const auto perPoint = [&](const char* kind) {
      const auto it = ns.find(std::string("each/") + kind + "/" + c.Name);
      // Per-iteration time over the case's point count. For example, 5,000,000 ns for 1,000,000
      // points is 5 ns per point.
      return it == ns.end() ? NAN : it->second / c.Points;
    };
    const double each = perPoint("guarded_each"), direct = perPoint("direct"),
                 bulk = perPoint("muparser_bulk");
    std::printf("| `%s` | %d | %.2f | %.2f | %.2f | %.2f |\n", c.Quorvel, c.Points, each, direct, bulk,
                each / bulk);
  }
  std::printf("\n| `%s` over the grid | ns per evaluation |\n|---|---|\n", kIfLine);
  const std::pair<const char*, const char*> ifForms[] = {{"if/eager", "eager (both branches)"},
                                                         {"if/short_circuit", "short-circuit"}};
  for (const auto& [name, how] : ifForms) {
    const auto it = ns.find(name);
    std::printf("| %s | %.2f |\n", how, it == ns.end() ? NAN : it->second);
  }
  std::printf("\n| plot of `%s` by | x | points | ms per plot |\n|---|---|---|---|\n", kPlotLine);
  struct TPlotRow {
    const char* Name;
    const char* Engine;
    const char* Range;
  };
  const TPlotRow plots[] = {{"plot/sampler", "Quorvel's sampler", "[0, 20]"},
                            {"plot/muparser", "muparser", "[0, 20]"},
                            {"plot/sampler_refined", "Quorvel's sampler, steep places refined", "[-10, 10]"}};
  for (const TPlotRow& row : plots) {
    const auto it = ns.find(row.Name);
    const auto count = points.find(row.Name);
    // Per-iteration ns divided by 1e6 gives ms per plot. The point count is shown because
    // refinement can make it exceed the column count.
    std::printf("| %s | %s | %.0f | %.3f |\n", row.Engine, row.Range,
                count == points.end() ? NAN : count->second, it == ns.end() ? NAN : it->second / 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool allOk = true;
  // Printed before any result, so the figures can be read with the code memory scheme in use.
  std::printf("Code memory: %s\n",
              quorvel::lowmem::CodeMemorySchemeName(quorvel::lowmem::CodeMemoryScheme()).data());
  std::printf("Largest relative difference from the native long double reference:\n");
  for (const qb::TExpression& e : qb::kExpressions) {
    std::printf("  %s %-42s", e.Id, e.Quorvel);
    // The map is ordered, so the engines print alphabetically. Any engine's failure makes allOk
    // false.
    for (const auto& [engine, verdict] : Verify(e)) {
      std::printf("  %s %.1e%s", engine.c_str(), verdict.worst, verdict.ok ? "" : " FAIL");
      allOk = allOk && verdict.ok;
    }
    std::printf("\n");
  }
  // Each check is written before && so that every check runs and reports its own failures, even
  // after an earlier one failed.
  allOk = VerifyPlot() && allOk;
  allOk = VerifyBatch() && allOk;
  allOk = VerifyIf() && allOk;
  allOk = VerifyEach() && allOk;
  allOk = VerifyInterpreter() && allOk;
  if (!allOk) {
    std::fprintf(stderr, "verification failed: nothing was timed\n");
    return 1;
  }

  for (const qb::TExpression& e : qb::kExpressions) {
    const std::string id = e.Id;
    // The names built here are the ones PrintSummary looks up. Each pointer refers to an element
    // of the static table, so it stays valid while the benchmarks run. Three iterations mean three
    // sweeps of 1,000,000 points.
    benchmark::RegisterBenchmark(("eval_quorvel/" + id).c_str(), BM_Quorvel, &e)->Iterations(3);
    benchmark::RegisterBenchmark(("eval_native_long/" + id).c_str(), BM_NativeLong, &e)->Iterations(3);
    benchmark::RegisterBenchmark(("eval_native_double/" + id).c_str(), BM_NativeDouble, &e)->Iterations(3);
    benchmark::RegisterBenchmark(("eval_muparser/" + id).c_str(), BM_MuParser, &e)->Iterations(3);
    // One iteration only, since the interpreter is the slowest engine on the same 1,000,000-point
    // sweep.
    benchmark::RegisterBenchmark(("eval_interpreter/" + id).c_str(), BM_Interpreter, &e)->Iterations(1);
    // Compile benchmarks have no fixed iteration count, so the library chooses one by their
    // running time.
    benchmark::RegisterBenchmark(("compile_fresh/" + id).c_str(), BM_CompileFresh, &e);
    benchmark::RegisterBenchmark(("compile_reused/" + id).c_str(), BM_CompileReused, &e);
    benchmark::RegisterBenchmark(("compile_mu_fresh/" + id).c_str(), BM_MuCompileFresh, &e);
    benchmark::RegisterBenchmark(("compile_mu_reused/" + id).c_str(), BM_MuCompileReused, &e);
  }
  for (const char* line : kEngineLines) {
    benchmark::RegisterBenchmark((std::string("engine_native/") + line).c_str(), BM_EngineLine, line, false)
        ->Iterations(3);
    benchmark::RegisterBenchmark((std::string("engine_interpreter/") + line).c_str(), BM_EngineLine, line,
                                 true)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("if/eager", BM_If, false)->Iterations(3);
  benchmark::RegisterBenchmark("if/short_circuit", BM_If, true)->Iterations(3);
  benchmark::RegisterBenchmark("batch/quorvel", BM_BatchQuorvel);
  benchmark::RegisterBenchmark("batch/quorvel_fresh", BM_BatchQuorvelFresh);
  benchmark::RegisterBenchmark("batch/muparser_new", BM_BatchMuParserNew);
  benchmark::RegisterBenchmark("batch/muparser_reused", BM_BatchMuParserReused);
  for (const char* line : kWorksheetLines)
    benchmark::RegisterBenchmark((std::string("line/") + line).c_str(), BM_LineEvaluation, line);
  benchmark::RegisterBenchmark("line/enter_below_100_definitions", BM_EnterBelowDefinitions);
  benchmark::RegisterBenchmark("mprotect/to_executable", BM_Mprotect, TProtection::ToExecutable);
  benchmark::RegisterBenchmark("mprotect/to_writable", BM_Mprotect, TProtection::ToWritable);
  benchmark::RegisterBenchmark("guarded_run/direct", BM_GuardedRun, TCallKind::Direct);
  benchmark::RegisterBenchmark("guarded_run/guarded", BM_GuardedRun, TCallKind::Guarded);
  benchmark::RegisterBenchmark("guarded_run/interruptible", BM_GuardedRun, TCallKind::Interruptible);
  for (const TEachCase& c : kEachCases) {
    const std::string name = c.Name;
    benchmark::RegisterBenchmark(("each/guarded_each/" + name).c_str(), BM_Each, &c, TEachKind::GuardedEach);
    benchmark::RegisterBenchmark(("each/direct/" + name).c_str(), BM_Each, &c, TEachKind::Direct);
    benchmark::RegisterBenchmark(("each/muparser_bulk/" + name).c_str(), BM_Each, &c,
                                 TEachKind::MuParserBulk);
  }
  benchmark::RegisterBenchmark("plot/sampler", BM_PlotSampler, 0, 0.0, 20.0);
  benchmark::RegisterBenchmark("plot/muparser", BM_PlotMuParser);
  benchmark::RegisterBenchmark("plot/sampler_refined", BM_PlotSampler, 4, -10.0, 10.0);
  // Called after registration and before running, so command-line options such as a filter apply
  // to the benchmarks registered above.
  benchmark::Initialize(&argc, argv);
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The tables are built from what the reporter collected. A run excluded by a filter or skipped
  // with an error shows up as nan.
  PrintSummary(reporter.nsPerItem, reporter.pointCount);
  benchmark::Shutdown();
  return 0;
}
