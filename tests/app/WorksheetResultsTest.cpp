// The results written at the ends of worksheet lines, and their
// recalculation from top to bottom.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WorksheetContext.h"
#include "WorksheetResults.h"
#include "quorvel/GuardedRun.h"

namespace {

using quorvel::FindWrittenResult;
using quorvel::TLineOutcome;
using TLines = std::vector<std::string>;

// ExpressionBytes is the length before the last "=", so "1+2=3=1" splits into "1+2=3" and 1. The
// written number may have trailing zeros ("2.50"), an uppercase exponent ("1E-5") or be INF or
// NAN.
TEST(WrittenResult, EndsOfLinesThatEnterWrites) {
  const struct {
    const char* Line;
    const char* Expression;
    double Value;
  } cases[] = {
      {"1+2=3", "1+2", 3},
      {"2/3=0.666666666666667", "2/3", 0.666666666666667},
      {"10/4=2.50", "10/4", 2.5},
      {"1+2=3=1", "1+2=3", 1},
      {"0.00001*1=1E-5", "0.00001*1", 1e-5},
      {"1e20/3=3.33333333333333E19", "1e20/3", 3.33333333333333e19},
      {"   =0", "   ", 0},
      {"-x-2.5=-2.5", "-x-2.5", -2.5},
      {"1E400=INF", "1E400", INFINITY},
  };
  for (const auto& row : cases) {
    const auto written = FindWrittenResult(row.Line, '.');
    ASSERT_TRUE(written.has_value()) << row.Line;
    EXPECT_EQ(std::string(row.Line).substr(0, written->ExpressionBytes), row.Expression) << row.Line;
    EXPECT_EQ(written->Value, row.Value) << row.Line;
  }
  EXPECT_TRUE(std::isnan(FindWrittenResult("0/0*x=NAN", '.')->Value));
}

TEST(WrittenResult, EndsThatAreNoResultOfEnter) {
  // These are refused: nothing before "=", a comment, a comparison operator, or a leading zero.
  // Also refused are a bare or missing fraction digit, the wrong separator, and exponent forms
  // such as "E05", "12E3", "0E1" and lowercase "e". A trailing space, words, "-NAN", an empty
  // value or a bare "E" are refused too.
  for (const char* line : {"1+2", "=3", ";a=3", "a<=3", "a>=3", "a==3", "x=03", "x=1.", "x=.5", "x=1,5",
                           "x=1E05", "x=12E3", "x=0E1", "x=1.5e3", "x=3 ", "x=abc", "x=-NAN", "x=", "x=1E"})
    EXPECT_FALSE(FindWrittenResult(line, '.').has_value()) << line;
}

TEST(WrittenResult, TheDecimalSeparatorInUse) {
  EXPECT_EQ(FindWrittenResult("10/4=2,50", ',')->Value, 2.5);
  // The separator passed in is the only one accepted, so "2.50" fails when "," is in use.
  EXPECT_FALSE(FindWrittenResult("10/4=2.50", ',').has_value());
  EXPECT_EQ(quorvel::WrittenResults({"a", "1+2=3", "x=1,5"}, ','),
            (std::vector<std::optional<double>>{std::nullopt, 3.0, 1.5}));
}

// Only a ";" in the very first column makes a note, so " ;1+2" is an expression. An "=" directly
// after a colon, ASCII or full-width, belongs to ":=" and marks no result, but a later "=" still
// can.
TEST(LineKind, EveryLineIsOneKind) {
  using quorvel::TLineKind;
  const struct {
    const char* Line;
    TLineKind Kind;
    const char* Expression;  // for a Result
  } cases[] = {
      {"", TLineKind::Blank, ""},
      {";", TLineKind::Note, ""},
      {";1+2=3", TLineKind::Note, ""},
      {" ;1+2", TLineKind::Expression, ""},
      {"1+2", TLineKind::Expression, ""},
      {"a<=3", TLineKind::Expression, ""},
      {"1+2=3", TLineKind::Result, "1+2"},
      // The "=" of a definition's ":=" is no result's.
      {"x:=5", TLineKind::Expression, ""},
      {"x :=5", TLineKind::Expression, ""},
      {"x\xEF\xBC\x9A=5", TLineKind::Expression, ""},  // full-width colon
      {"x := 5=5", TLineKind::Result, "x := 5"},
      {"f(x) := x^2+1", TLineKind::Expression, ""},
  };
  for (const auto& row : cases) {
    const quorvel::TClassifiedLine line = quorvel::ClassifyLine(row.Line, '.');
    EXPECT_EQ(line.Kind, row.Kind) << row.Line;
    EXPECT_EQ(quorvel::IsExpressionLine(row.Line),
              row.Kind == TLineKind::Expression || row.Kind == TLineKind::Result)
        << row.Line;
    if (line.Kind == TLineKind::Result) {
      EXPECT_EQ(std::string(row.Line).substr(0, line.Written.ExpressionBytes), row.Expression) << row.Line;
    }
  }
}

TEST(WorksheetContext, EachLineGivesTheResultKeptWithItOrWrittenInIt) {
  const double third = 1.0 / 3.0;
  using quorvel::TKeptResult;
  using quorvel::TSheetLine;
  const std::vector<TSheetLine> sheet = {
      {"1/3=0.333333333333333", TKeptResult{"0.333333333333333", third}, false},
      {"1/3=0.5", TKeptResult{"0.333333333333333", third}, false},  // edited since: the text holds
      {"; note=4", std::nullopt, false},
      {"x:=5", std::nullopt, false},
      {"2*3=6", std::nullopt, false},
      {"(1=7", std::nullopt, true},          // just evaluated, without a result
      {"1+1", TKeptResult{"2", 2.0}, true},  // just evaluated: its result
      {"", std::nullopt, false},
  };
  const quorvel::TWorksheetContext context = quorvel::BuildWorksheetContext(sheet, 3, '.');
  EXPECT_EQ(context.Line, 4);
  EXPECT_EQ(context.Results, (std::vector<std::optional<double>>{third, 0.5, std::nullopt, std::nullopt, 6.0,
                                                                 std::nullopt, 2.0, std::nullopt}));
}

// Default line settings, used by every recalculation below.
quorvel::TLineSettings NoDecimals() { return {}; }

TEST(Recalculation, RunsTopToBottomAndTheLinesBelowReadTheNewResults) {
  // The first line was edited after it was evaluated.
  const TLines lines = {"5+2=3", "ANS*2=6", "; note=5", "Arr(1)+Arr(2)=9", "x+1", "1/y=5", "ANS=4", "1+(2=3"};
  const auto recalculated =
      quorvel::RecalculateLines(lines, quorvel::WrittenResults(lines, '.'), 0, 99, false, NoDecimals(), {});
  std::vector<int> evaluated;
  for (const auto& entry : recalculated) evaluated.push_back(entry.Line);
  EXPECT_EQ(evaluated, (std::vector<int>{0, 1, 3, 5, 6, 7}));
  EXPECT_EQ(recalculated[3].Evaluation.Outcome, TLineOutcome::Fault);
  EXPECT_EQ(recalculated[5].Evaluation.Outcome, TLineOutcome::CompileError);
  // A line that failed keeps its text, and its old result for the lines below.
  EXPECT_EQ(quorvel::ApplyRecalculation(lines, recalculated),
            (TLines{"5+2=7", "ANS*2=14", "; note=5", "Arr(1)+Arr(2)=21", "x+1", "1/y=5", "ANS=5", "1+(2=3"}));
}

TEST(Recalculation, OneLineAndLinesWithoutAResult) {
  const TLines lines = {"2=1", "x+1", "; x", ""};
  // With the flag false, "x+1" has no written result and is skipped. Notes and blank lines are
  // skipped even with it true, while "x+1" then gets a result appended.
  EXPECT_TRUE(quorvel::RecalculateLines(lines, {}, 1, 1, false, NoDecimals(), {}).empty());
  for (const int line : {2, 3})
    EXPECT_TRUE(quorvel::RecalculateLines(lines, {}, line, line, true, NoDecimals(), {}).empty());
  const auto whole = quorvel::RecalculateLines(lines, {}, 1, 1, true, NoDecimals(), {});
  EXPECT_EQ(quorvel::ApplyRecalculation(lines, whole), (TLines{"2=1", "x+1=1", "; x", ""}));
  // "2=1" holds the result 1 of the line "2".
  const auto first = quorvel::RecalculateLines(lines, {}, 0, 0, true, NoDecimals(), {});
  EXPECT_EQ(quorvel::ApplyRecalculation(lines, first)[0], "2=2");
}

TEST(Recalculation, EndsAtTheLineThatWasStopped) {
  quorvel::TRunInterrupter interrupter;
  // Stopped before the run starts, so the first line comes back Stopped, no later line is tried
  // and the text is left as it was.
  interrupter.Stop();
  quorvel::TEvaluationOptions options;
  options.Interrupter = &interrupter;
  const TLines lines = {"1+1=3", "2+2=5"};
  const auto recalculated = quorvel::RecalculateLines(lines, {}, 0, 1, false, NoDecimals(), options);
  ASSERT_EQ(recalculated.size(), 1u);
  EXPECT_EQ(recalculated[0].Evaluation.Outcome, TLineOutcome::Stopped);
  EXPECT_EQ(quorvel::ApplyRecalculation(lines, recalculated), lines);
}

}  // namespace
