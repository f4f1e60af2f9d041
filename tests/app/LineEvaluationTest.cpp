// Evaluation of worksheet lines: the outcome of a line, and how it is written
// back into the worksheet.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "LineEvaluation.h"
#include "LowAddressesTaken.h"
#include "RunFaultPrinter.h"
#include "SettingsStore.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/NumberForms.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::ApplyEvaluation;
using quorvel::EvaluateLine;
using quorvel::TLineEvaluation;
using quorvel::TLineOutcome;
using quorvel::TLineSettings;
using quorvel::TRunFault;

using TLines = std::vector<std::string>;

// Sets only the three fields the tests vary; every other field of TLineSettings keeps its default.
TLineSettings Settings(int Precision, bool CopyToNextLine = false, bool CopyToClipboard = false) {
  TLineSettings settings;
  settings.Precision = Precision;
  settings.CopyToNextLine = CopyToNextLine;
  settings.CopyToClipboard = CopyToClipboard;
  return settings;
}

// Builds a Result outcome by hand, so ApplyEvaluation is tested without compiling any line.
TLineEvaluation ResultOf(const std::string& Text) {
  TLineEvaluation evaluation;
  evaluation.Outcome = TLineOutcome::Result;
  evaluation.Result = Text;
  return evaluation;
}

// ---- Writing an outcome into the worksheet ---------------------------------

TEST(ApplyEvaluation, WritesTheResultAfterTheLine) {
  // The result is appended to the evaluated line after "=", and the lines around it are untouched.
  // The caret stays on that line at column 5, the length of "1+2=3", so it sits at the end of the
  // edited text.
  const auto edit = ApplyEvaluation({"a", "1+2", "b"}, 1, ResultOf("3"), Settings(0));
  EXPECT_EQ(edit.Lines, (TLines{"a", "1+2=3", "b"}));
  EXPECT_TRUE(edit.Changed);
  EXPECT_EQ(edit.CaretLine, 1);
  EXPECT_EQ(edit.CaretColumn, 5);
  EXPECT_FALSE(edit.Clipboard.has_value());
}

TEST(ApplyEvaluation, CopyOnTheLastLineAddsTheResultBelow) {
  const auto edit = ApplyEvaluation({"x", "1+2"}, 1, ResultOf("3"), Settings(0, true));
  EXPECT_EQ(edit.Lines, (TLines{"x", "1+2=3", "3"}));
  EXPECT_EQ(edit.CaretLine, 2);
  EXPECT_EQ(edit.CaretColumn, 1);
}

// In the middle of the worksheet the copy is inserted directly below, pushing "keep me" and "last"
// down rather than overwriting them. The clipboard gets the bare result, not the whole line.
TEST(ApplyEvaluation, CopyInTheMiddleInsertsAndLosesNoLine) {
  const auto edit = ApplyEvaluation({"1+2", "keep me", "last"}, 0, ResultOf("3"), Settings(0, true, true));
  EXPECT_EQ(edit.Lines, (TLines{"1+2=3", "3", "keep me", "last"}));
  EXPECT_EQ(edit.CaretLine, 1);
  EXPECT_EQ(edit.Clipboard, "3");
}

TEST(ApplyEvaluation, CompileErrorAppendsTheMessageOnly) {
  TLineEvaluation error;
  error.Outcome = TLineOutcome::CompileError;
  error.ErrorCode = TCompile::kErrorBrackets;
  error.Message = "语法错误,在 ( ) 处!";
  const auto edit = ApplyEvaluation({"((1", "next"}, 0, error, Settings(0, true, true));
  EXPECT_EQ(edit.Lines, (TLines{"((1", "next", "语法错误,在 ( ) 处!"}));
  EXPECT_EQ(edit.CaretLine, 2);
  EXPECT_EQ(edit.CaretColumn, 13);  // UTF-16 units, not bytes
  EXPECT_FALSE(edit.Clipboard.has_value());
}

// Skipped, Fault and Stopped outcomes leave the worksheet as given, even with both copy settings
// on. Changed stays false and nothing goes to the clipboard.
TEST(ApplyEvaluation, SilentOutcomesAndBadIndicesChangeNothing) {
  const TLines lines{"1/x", ";note"};
  for (auto outcome : {TLineOutcome::Skipped, TLineOutcome::Fault, TLineOutcome::Stopped}) {
    TLineEvaluation evaluation;
    evaluation.Outcome = outcome;
    const auto edit = ApplyEvaluation(lines, 0, evaluation, Settings(0, true, true));
    EXPECT_EQ(edit.Lines, lines);
    EXPECT_FALSE(edit.Changed);
    EXPECT_FALSE(edit.Clipboard.has_value());
  }
  // Index 2 is one past the end of this two-line worksheet and -1 is before its start. Both return
  // the lines unchanged instead of writing anywhere.
  EXPECT_EQ(ApplyEvaluation(lines, 2, ResultOf("1"), Settings(0)).Lines, lines);
  EXPECT_EQ(ApplyEvaluation(lines, -1, ResultOf("1"), Settings(0)).Lines, lines);
}

// ---- Reading the settings --------------------------------------------------

TEST(ReadLineSettings, ReadsPrecisionAndTheInvertedSwitches) {
  // The settings file lives in the system's temporary directory and is removed at the end of the
  // test.
  const auto path = std::filesystem::temp_directory_path() / "quorvel-line-settings.ini";
  // With coop=0 and copy=1 in the [option] section, the reader gives clipboard copying on and
  // next-line copying off.
  std::ofstream(path) << "[option]\nprecision=4\ncoop=0\ncopy=1\n";
  quorvel::TSettingsStore store(path.string());
  const auto settings = quorvel::ReadLineSettings(store);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->Precision, 4);
  EXPECT_TRUE(settings->CopyToClipboard);
  EXPECT_FALSE(settings->CopyToNextLine);

  // A precision that is not a number makes the whole read fail with no value, rather than falling
  // back to a default.
  store.Write("precision", "two");
  EXPECT_FALSE(quorvel::ReadLineSettings(store).has_value());
  std::filesystem::remove(path);
}

// ---- Whole evaluations -----------------------------------------------------

// The worksheet after Enter on line Index.
TLines AfterEnter(TLines Lines, int Index, const TLineSettings& Settings,
                  const quorvel::TEvaluationOptions& Options = {}) {
  // Evaluates one line and writes its outcome back the way Enter does. Lines is taken by value and
  // moved on, so the table row it came from stays as it was.
  const TLineEvaluation evaluation = EvaluateLine(Lines[Index], Settings, Options);
  return ApplyEvaluation(std::move(Lines), Index, evaluation, Settings).Lines;
}

// One table row: the worksheet before, the line Enter is pressed on, the settings, and the
// worksheet expected after.
struct TWorksheetCase {
  const char* Name;
  TLines Before;
  int Index;
  TLineSettings Settings;
  TLines After;
};

// An empty line and a ';' note are skipped, yet blanks alone evaluate to 0. Precision 2 still
// writes a whole value without decimals, but gives 10/4 exactly two. Precision 0 picks the general
// form, with E notation for 0.00001. "1+2=3" is a comparison worth 1, and an undefined x counts as
// 0. Run-time faults leave the line untouched even with copy on. A compile error appends its
// message at the end.
TEST(EvaluateLine, WorksheetEdgeCases) {
  const TWorksheetCase cases[] = {
      {"empty line", {""}, 0, Settings(0), {""}},
      {"note", {"; 1+2"}, 0, Settings(0), {"; 1+2"}},
      {"three blanks", {"   "}, 0, Settings(0), {"   =0"}},
      {"sum", {"1+2"}, 0, Settings(0), {"1+2=3"}},
      {"whole value at precision 2", {"1+2"}, 0, Settings(2), {"1+2=3"}},
      {"fixed form", {"10/4"}, 0, Settings(2), {"10/4=2.50"}},
      {"general form", {"2/3"}, 0, Settings(0), {"2/3=0.666666666666667"}},
      {"small value", {"0.00001*1"}, 0, Settings(0), {"0.00001*1=1E-5"}},
      {"equality", {"1+2=3"}, 0, Settings(0), {"1+2=3=1"}},
      {"copy on the last line", {"1+2"}, 0, Settings(0, true), {"1+2=3", "3"}},
      {"copy in the middle", {"1+2", "keep"}, 0, Settings(0, true), {"1+2=3", "3", "keep"}},
      {"run-time division by zero", {"1/x"}, 0, Settings(0, true), {"1/x"}},
      {"run-time overflow", {"-exp(x+1e5)"}, 0, Settings(0), {"-exp(x+1e5)"}},
      {"undefined name", {"x+1"}, 0, Settings(0), {"x+1=1"}},
      {"compile error", {"(1+2", "b"}, 0, Settings(0, true, true), {"(1+2", "b", "语法错误,在 ( ) 处!"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AfterEnter(c.Before, c.Index, c.Settings), c.After) << c.Name;
}

// Dividing by the constant 0 is no fault: it yields INF or -INF, written the same at every
// precision from 0 to 9. Dividing by x, which is 0 at run time, is a DivisionByZero fault instead.
TEST(EvaluateLine, AnInfiniteValueIsWrittenTheSameWayAtEveryNumberOfDecimals) {
  for (int decimals = 0; decimals <= 9; ++decimals) {
    EXPECT_EQ(AfterEnter({"1/0"}, 0, Settings(decimals)), TLines({"1/0=INF"})) << decimals;
    EXPECT_EQ(AfterEnter({"-1/0"}, 0, Settings(decimals)), TLines({"-1/0=-INF"})) << decimals;
  }
  // A fault of the line itself is still one at any number of decimals.
  const auto fault = EvaluateLine("1/x", Settings(2));
  EXPECT_EQ(fault.Outcome, TLineOutcome::Fault);
  EXPECT_EQ(fault.Fault, TRunFault::DivisionByZero);
}

TEST(EvaluateLine, AWholeResultIsWrittenTheSameWayHoweverItWasReached) {
  quorvel::TWorksheetContext context;
  context.Results = {300.0};
  context.Line = 2;
  quorvel::TEvaluationOptions options;
  options.Context = &context;
  for (int decimals : {0, 2, 9}) {
    EXPECT_EQ(EvaluateLine("300/3", Settings(decimals), options).Result, "100") << decimals;
    EXPECT_EQ(EvaluateLine("ANS/3", Settings(decimals), options).Result, "100") << decimals;
    EXPECT_EQ(EvaluateLine("0.1*3*10", Settings(decimals), options).Result, "3") << decimals;
  }
  // A fraction the general form shows is still written with its decimals.
  EXPECT_EQ(EvaluateLine("ANS/7", Settings(2), options).Result, "42.86");
}

// The error code is the same in every language; only Message changes, from the English table to
// the Traditional Chinese one.
TEST(EvaluateLine, ReportsTheCompileErrorInTheChosenLanguage) {
  using quorvel::TLanguage;
  quorvel::TEvaluationOptions options;
  options.Language = TLanguage::English;
  auto evaluation = EvaluateLine("(1+2", Settings(0), options);
  EXPECT_EQ(evaluation.Outcome, TLineOutcome::CompileError);
  EXPECT_EQ(evaluation.ErrorCode, TCompile::kErrorBrackets);
  EXPECT_EQ(evaluation.Message, "Syntax error: unmatched bracket");
  options.Language = TLanguage::TraditionalChinese;
  EXPECT_EQ(EvaluateLine("(1+2", Settings(0), options).Message, "語法錯誤,在 ( ) 處!");
}

// Each row runs with a 20-second stop timer as a guard, and the timer must not fire. So each fault
// has to end the run by itself, with the fault kind named in its row.
TEST(EvaluateLine, AFaultEndsTheRunWhereItHappens) {
  // x is 0. Each of these ran on (or for ever, on NaNs) with the faults
  // masked; a guard stops the ones that would not end.
  const std::pair<const char*, TRunFault> rows[] = {
      {"FF(0,1,x,1/x,x)", TRunFault::DivisionByZero},  // an infinite step count
      {"FF(0,1,x,FF(0,1,y,FF(0,1,z,sqrt(z-1))))", TRunFault::InvalidOperation},
      {"1/x", TRunFault::DivisionByZero},
      {"x/0", TRunFault::InvalidOperation},  // x*(1/0) with the division optimised: 0*INF
      {"sqrt(x-1)", TRunFault::InvalidOperation},
      {"ln(x)", TRunFault::DivisionByZero},
      {"arcsin(x+2)", TRunFault::InvalidOperation},
      {"-exp(x+1e5)", TRunFault::Overflow},
      {"(x+1e308)^(x+40)", TRunFault::Overflow},
  };
  // A fresh interrupter and timer for each row, so a stop from one row cannot reach the next.
  for (const auto& [line, fault] : rows) {
    quorvel::TRunInterrupter interrupter;
    quorvel::TEvaluationOptions options;
    options.Interrupter = &interrupter;
    quorvel::TStopTimer guard(interrupter, std::chrono::seconds(20));
    const auto evaluation = EvaluateLine(line, Settings(3), options);
    EXPECT_EQ(evaluation.Outcome, TLineOutcome::Fault) << line;
    EXPECT_EQ(evaluation.Fault, fault) << line;
    EXPECT_FALSE(guard.Fired()) << line;
  }
}

// The Stopped outcome on a line that only needs compiling shows that a stop request is honoured
// during compilation, not only while the code runs.
TEST(EvaluateLine, AStopEndsALongCompile) {
  // The line starts at length 1 and grows by two characters a pass, so the loop ends at 2,000,001
  // characters.
  std::string line = "1";
  while (line.size() < 2000000) line += "+1";
  quorvel::TRunInterrupter interrupter;
  quorvel::TEvaluationOptions options;
  options.Interrupter = &interrupter;
  // Unstopped, the compile of this line takes seconds.
  quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(100));
  const auto evaluation = EvaluateLine(line, Settings(0), options);
  EXPECT_EQ(evaluation.Outcome, TLineOutcome::Stopped);
  EXPECT_TRUE(timer.Fired());
}

// (x+1e308)*10 is 1e309, beyond the largest double. It is written as 1E309 at both precisions, so
// the value is not squeezed into a double before formatting, and a value this large uses E
// notation even at precision 2.
TEST(EvaluateLine, KeepsTheExtendedRangeUntilFormatted) {
  // Beyond the largest double, within the x87 format's range.
  EXPECT_EQ(EvaluateLine("(x+1e308)*10", Settings(0)).Result, "1E309");
  EXPECT_EQ(EvaluateLine("(x+1e308)*10", Settings(2)).Result, "1E309");
}

// The separator replaces the '.' in both the fixed form, 2,50, and the general form,
// 0,666666666666667.
TEST(EvaluateLine, UsesTheGivenDecimalSeparator) {
  quorvel::TEvaluationOptions options;
  options.DecimalSeparator = ',';
  EXPECT_EQ(EvaluateLine("10/4", Settings(2), options).Result, "2,50");
  EXPECT_EQ(EvaluateLine("2/3", Settings(0), options).Result, "0,666666666666667");
}

// Precision 12 gives nine decimals. Precision -3 falls back to the general form of precision 0 and
// writes 2.5. So precision is clamped to 0 through 9, the range the INF test loops over.
TEST(EvaluateLine, PrecisionOutsideTheRangeIsClamped) {
  EXPECT_EQ(EvaluateLine("10/4", Settings(12)).Result, "2.500000000");
  EXPECT_EQ(EvaluateLine("10/4", Settings(-3)).Result, "2.5");
}

// A stop request made before the call ends the evaluation as Stopped. The request stays set until
// Reset; after that the same options give 1 for 1+x, since x is 0.
TEST(EvaluateLine, AStopRequestEndsTheEvaluation) {
  quorvel::TRunInterrupter interrupter;
  interrupter.Stop();
  quorvel::TEvaluationOptions options;
  options.Interrupter = &interrupter;
  EXPECT_EQ(EvaluateLine("1+x", Settings(0), options).Outcome, TLineOutcome::Stopped);
  interrupter.Reset();
  EXPECT_EQ(EvaluateLine("1+x", Settings(0), options).Result, "1");
}

// While a TLowAddressesTaken exists, the line cannot get its Arr block and ends as a Fault with
// TRunFault::None. Once it goes out of scope at the closing brace, the same line gives 3 again.
TEST(EvaluateLine, ALineWithoutMemoryForItsArrBlockEndsAsAFault) {
  {
    const TLowAddressesTaken taken;
    const TLineEvaluation evaluation = EvaluateLine("1+2", Settings(0));
    EXPECT_EQ(evaluation.Outcome, TLineOutcome::Fault);
    EXPECT_EQ(evaluation.Fault, quorvel::TRunFault::None);
  }
  EXPECT_EQ(EvaluateLine("1+2", Settings(0)).Result, "3");
}

// 1250 copies of "x+1+" make 5000 characters, and the "7" is the 5001st. With x at 0 the sum is
// 1250 + 7 = 1257, so nothing past 5000 characters is dropped.
TEST(EvaluateLine, ReadsTheWholeOfALongLine) {
  std::string line;
  for (int i = 0; i < 1250; ++i) line += "x+1+";
  line += "7";  // the 5001st character
  EXPECT_EQ(EvaluateLine(line, Settings(0)).Result, "1257");
}

// Each of these lines ends in a defined outcome. A NUL, invalid UTF-8, a CJK character or a
// control character inside an expression is an unknown character. Only NULs and a blank evaluate
// to 0, like blanks alone. 5000 nested brackets compile to 1, while 20000 unclosed ones are a
// bracket error.
TEST(EvaluateLine, HostileLinesEndInAnOutcome) {
  struct TCase {
    const char* Name;
    std::string Line;
    TLineOutcome Outcome;
    int ErrorCode;
    const char* Result;
  };
  const TCase cases[] = {
      {"NUL inside an expression", std::string("1\0+2", 4), TLineOutcome::CompileError,
       TCompile::kErrorUnknownCharacter, ""},
      {"only NULs and a blank", std::string("\0\0 ", 3), TLineOutcome::Result, TCompile::kErrorNone, "0"},
      {"invalid UTF-8", "\xFF\xFE", TLineOutcome::CompileError, TCompile::kErrorUnknownCharacter, ""},
      {"a CJK character", "1+\xE5\x80\xBC", TLineOutcome::CompileError, TCompile::kErrorUnknownCharacter, ""},
      {"control character", "1+\x01", TLineOutcome::CompileError, TCompile::kErrorUnknownCharacter, ""},
      {"5000 nested brackets", std::string(5000, '(') + "1" + std::string(5000, ')'), TLineOutcome::Result,
       TCompile::kErrorNone, "1"},
      {"unbalanced brackets", std::string(20000, '('), TLineOutcome::CompileError, TCompile::kErrorBrackets,
       ""},
  };
  for (const auto& c : cases) {
    const auto evaluation = EvaluateLine(c.Line, Settings(0));
    EXPECT_EQ(evaluation.Outcome, c.Outcome) << c.Name;
    EXPECT_EQ(evaluation.ErrorCode, c.ErrorCode) << c.Name;
    EXPECT_EQ(evaluation.Result, c.Result) << c.Name;
  }
}

// Nests `depth` levels of "1+(" around a 1: every level leaves one value
// waiting on the operand stack.
std::string PendingChain(int depth) {
  // PendingChain(2) is "1+(1+(1))", worth 3; in general the value is depth + 1.
  std::string line;
  for (int i = 0; i < depth; ++i) line += "1+(";
  return line + "1" + std::string(depth, ')');
}

// Integrals nested `depth` deep, one step each, around the integrand 1.
std::string NestedIntegrals(int depth) {
  // NestedIntegrals(2) is "FF(0,1,x0,1,FF(0,1,x1,1,1))". Each level gets its own variable, x0, x1
  // and so on, so the nested integrals share no variable.
  std::string line;
  for (int i = 0; i < depth; ++i) line += "FF(0,1,x" + std::to_string(i) + ",1,";
  return line + "1" + std::string(depth, ')');
}

// PendingChain(2000), worth 2001, fits the 2048-value stack; at depth 3000 the stack is exceeded
// and the line is refused as a bracket error. Each integral of 1 over 0 to 1 is 1, so 256 levels
// give 1, while 257 levels are refused as an integral format error.
TEST(EvaluateLine, LimitsRefuseWhatTheRoutineCouldNotHold) {
  // The operand stack holds 2048 waiting values; integrals nest 256 deep.
  EXPECT_EQ(EvaluateLine(PendingChain(2000), Settings(0)).Result, "2001");
  EXPECT_EQ(EvaluateLine(PendingChain(3000), Settings(0)).ErrorCode, TCompile::kErrorBrackets);
  EXPECT_EQ(EvaluateLine(NestedIntegrals(256), Settings(0)).Result, "1");
  EXPECT_EQ(EvaluateLine(NestedIntegrals(257), Settings(0)).ErrorCode, TCompile::kErrorIntegralFormat);
}

// Each of these direct memory calls ends as an InvalidOperation fault, whether its arguments are
// constants or computed from x at run time.
TEST(EvaluateLine, DirectMemoryStoresOutsideTheArrBlockFault) {
  for (const char* line : {"TCmSYS_Fstp_Value(5,12345)", "TCmSYS_Fstp_Value(5,x)", "TCmSYS_Fld_Value(x-1)"}) {
    const auto evaluation = EvaluateLine(line, Settings(0));
    EXPECT_EQ(evaluation.Outcome, TLineOutcome::Fault) << line;
    EXPECT_EQ(evaluation.Fault, TRunFault::InvalidOperation) << line;
  }
}

// Each line is about 100,000 characters long. 50,000 ones joined by '+' give 50000. IF(1,2,3) is
// 2, so 10,000 of them give 20000. max(x,1) is 1 with x at 0. FF(0,1,x,2,x) is x integrated over 0
// to 1 in two steps, 0.5, so 7,000 give 3500. 100,000 a's form a name with no value, worth 0.
// 100,000 digits are an unknown character, and 50,000 ones joined by commas are a function format
// error.
TEST(EvaluateLine, HundredThousandCharacterLinesOfEveryShape) {
  auto repeat = [](const std::string& part, int count, const std::string& glue) {
    std::string line;
    for (int i = 0; i < count; ++i) line += (i > 0 ? glue : "") + part;
    return line;
  };
  EXPECT_EQ(EvaluateLine(repeat("1", 50000, "+"), Settings(0)).Result, "50000");
  EXPECT_EQ(EvaluateLine(repeat("IF(1,2,3)", 10000, "+"), Settings(0)).Result, "20000");
  EXPECT_EQ(EvaluateLine(repeat("max(x,1)", 11000, "+"), Settings(0)).Result, "11000");
  EXPECT_EQ(EvaluateLine(repeat("FF(0,1,x,2,x)", 7000, "+"), Settings(0)).Result, "3500");
  EXPECT_EQ(EvaluateLine(std::string(50000, '(') + "1" + std::string(50000, ')'), Settings(0)).Result, "1");
  EXPECT_EQ(EvaluateLine(std::string(100000, 'a'), Settings(0)).Result, "0");
  EXPECT_EQ(EvaluateLine(std::string(100000, '1'), Settings(0)).ErrorCode, TCompile::kErrorUnknownCharacter);
  EXPECT_EQ(EvaluateLine(repeat("1", 50000, ","), Settings(0)).ErrorCode, TCompile::kErrorFunctionFormat);
}

TEST(EvaluateLine, ArrHoldsTheResultsOfTheWorksheetsLinesAndAnsTheNearestAbove) {
  // Line 4 of a worksheet whose lines 1 to 3 hold 2.5, nothing and -1.
  quorvel::TWorksheetContext context{{2.5, std::nullopt, -1.0}, 4, nullptr};
  quorvel::TEvaluationOptions options;
  options.Context = &context;
  const auto result = [&](const std::string& Line) {
    return EvaluateLine(Line, Settings(0), options).Result;
  };
  EXPECT_EQ(result("Arr(1)"), "2.5");
  EXPECT_EQ(result("Arr(1.4)*10+Arr(3)"), "24");
  EXPECT_EQ(result("Arr(0)+Arr(2)+Arr(4)"), "0");  // no line 0; no result on lines 2 and 4
  EXPECT_EQ(result("ANS"), "-1");
  // Lowercase ans names the same value: -1*2 + 2.5 = 0.5.
  EXPECT_EQ(result("ans*2+Arr(1)"), "0.5");
  context.Line = 3;
  EXPECT_EQ(result("ANS"), "2.5");  // line 2 holds none
  context.Line = 1;
  EXPECT_EQ(result("ANS"), "0");
  // The block has one element per line: Arr(5) is beyond it.
  context.Line = 4;
  for (const char* line : {"Arr(5)", "Arr(-1)"}) {
    const auto evaluation = EvaluateLine(line, Settings(0), options);
    EXPECT_EQ(evaluation.Outcome, TLineOutcome::Fault) << line;
    EXPECT_EQ(evaluation.Fault, TRunFault::InvalidOperation) << line;
  }
  // Without a worksheet there is Arr(0), and ANS is a name like any other.
  EXPECT_EQ(EvaluateLine("Arr(0)+ANS+1", Settings(0)).Result, "1");
}

// The result 1/3 is held as a double; times 3 minus 1 in long double it leaves a residue that is
// not 0. ANS and Arr(1) must both give exactly that residue, so neither reads the stored value
// rounded to its written text.
TEST(EvaluateLine, ResultsAreReadAtFullPrecision) {
  const double third = 1.0 / 3.0;
  quorvel::TWorksheetContext context{{third}, 2, nullptr};
  quorvel::TEvaluationOptions options;
  options.Context = &context;
  const std::string expected = quorvel::FormatGeneral(static_cast<long double>(third) * 3 - 1);
  EXPECT_NE(expected, "0");
  EXPECT_EQ(EvaluateLine("ANS*3-1", Settings(0), options).Result, expected);
  EXPECT_EQ(EvaluateLine("Arr(1)*3-1", Settings(0), options).Result, expected);
}

// Without a worksheet only Arr(0) exists. Negative indices, 1024, 1e6, x/x (which is NaN with x at
// 0), -2^31, and a direct load from a constant all fault as InvalidOperation. The worksheet stays
// unchanged even with both copy settings on.
TEST(EvaluateLine, ReadsOutsideTheArrBlockEndAsAFault) {
  for (const char* line :
       {"Arr(-1)", "Arr(1024)", "Arr(1e6)", "Arr(x/x)", "Arr(-2^31)", "TCmSYS_Fld_Value(12345)"}) {
    const auto evaluation = EvaluateLine(line, Settings(0));
    EXPECT_EQ(evaluation.Outcome, TLineOutcome::Fault) << line;
    EXPECT_EQ(evaluation.Fault, TRunFault::InvalidOperation) << line;
    EXPECT_EQ(AfterEnter({line}, 0, Settings(0, true, true)), TLines{line}) << line;
  }
  // A constant invalid index is an invalid operation already when folded.
  EXPECT_EQ(EvaluateLine("Arr(0/0)", Settings(0)).ErrorCode, TCompile::kErrorFunctionDomain);
}

// The step count 1/0 is a constant INF rather than a fault, so the integral would never end on its
// own. Only the 200 ms timer stops it, giving Stopped.
TEST(EvaluateLine, AnEndlessRunIsStoppedFromOutside) {
  quorvel::TRunInterrupter interrupter;
  quorvel::TEvaluationOptions options;
  options.Interrupter = &interrupter;
  quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(200));
  EXPECT_EQ(EvaluateLine("FF(0,1,x,1/0,x)", Settings(0), options).Outcome, TLineOutcome::Stopped);
  EXPECT_TRUE(timer.Fired());
}

}  // namespace

// ---- One evaluator for many lines --------------------------------------------

// Each line in one reused evaluator comes out exactly as in a fresh one,
// whatever the line before it left behind: a value written into its Arr
// block, a larger block, ANS, a compile error, a stop request.
TEST(LineEvaluator, EveryLineStartsAfreshInAReusedEvaluator) {
  const quorvel::TWorksheetContext threeLines{{2.5, std::nullopt, -1.0}, 4, nullptr};
  const quorvel::TWorksheetContext oneLine{{4.0}, 2, nullptr};
  quorvel::TRunInterrupter stopped;
  stopped.Stop();
  struct TStep {
    const char* Line;
    const quorvel::TWorksheetContext* Context;
    quorvel::TRunInterrupter* Interrupter;
    TLineOutcome Outcome;
    const char* Result;
  };
  const TStep steps[] = {
      {"TCmSYS_Fstp_Value(TCmSYS_ArrayAddress_Arr,7)+Arr(0)", &threeLines, nullptr, TLineOutcome::Result,
       "14"},
      {"Arr(0)", &threeLines, nullptr, TLineOutcome::Result, "0"},
      {"TCmSYS_Fstp_Value(TCmSYS_ArrayAddress_Arr+16,7)+Arr(2)", &threeLines, nullptr, TLineOutcome::Result,
       "14"},
      {"Arr(2)+Arr(3)", &threeLines, nullptr, TLineOutcome::Result, "-1"},
      {"ANS+Arr(1)", &threeLines, nullptr, TLineOutcome::Result, "1.5"},
      {"Arr(3)", &oneLine, nullptr, TLineOutcome::Fault, ""},  // the block is smaller again
      {"ANS", nullptr, nullptr, TLineOutcome::Result, "0"},
      {"ANS", &oneLine, nullptr, TLineOutcome::Result, "4"},
      {"(1+2", nullptr, nullptr, TLineOutcome::CompileError, ""},
      {"1+2", nullptr, &stopped, TLineOutcome::Stopped, ""},
      {"1+2", nullptr, nullptr, TLineOutcome::Result, "3"},
      {"; a note", &oneLine, nullptr, TLineOutcome::Skipped, ""},
      {"sin(0.5)", nullptr, nullptr, TLineOutcome::Result, "0.479425538604203"},
  };
  // One evaluator serves every step. Each step also runs through a fresh EvaluateLine with the
  // same options, and every compared field must match.
  quorvel::TLineEvaluator evaluator;
  for (const TStep& step : steps) {
    quorvel::TEvaluationOptions options;
    options.Context = step.Context;
    options.Interrupter = step.Interrupter;
    const TLineEvaluation reused = evaluator.Evaluate(step.Line, Settings(0), options);
    const TLineEvaluation fresh = EvaluateLine(step.Line, Settings(0), options);
    EXPECT_EQ(reused.Outcome, step.Outcome) << step.Line;
    EXPECT_EQ(reused.Result, step.Result) << step.Line;
    EXPECT_EQ(reused.Outcome, fresh.Outcome) << step.Line;
    EXPECT_EQ(reused.Result, fresh.Result) << step.Line;
    EXPECT_EQ(reused.ErrorCode, fresh.ErrorCode) << step.Line;
    EXPECT_EQ(reused.ErrorOffset, fresh.ErrorOffset) << step.Line;
    EXPECT_EQ(reused.Fault, fresh.Fault) << step.Line;
  }
}
