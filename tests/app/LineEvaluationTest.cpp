// Evaluation of worksheet lines: the outcome of a line, and how it is written
// back into the worksheet.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "GuardedRun.h"
#include "LineEvaluation.h"
#include "SettingsStore.h"

namespace {

using quorvel::ApplyEvaluation;
using quorvel::EvaluateLine;
using quorvel::TLineEvaluation;
using quorvel::TLineOutcome;
using quorvel::TLineSettings;

using TLines = std::vector<std::string>;

TLineSettings Settings(int Precision, bool CopyToNextLine = false, bool CopyToClipboard = false) {
  TLineSettings settings;
  settings.Precision = Precision;
  settings.CopyToNextLine = CopyToNextLine;
  settings.CopyToClipboard = CopyToClipboard;
  return settings;
}

TLineEvaluation ResultOf(const std::string& Text) {
  TLineEvaluation evaluation;
  evaluation.Outcome = TLineOutcome::Result;
  evaluation.Result = Text;
  return evaluation;
}

// ---- Writing an outcome into the worksheet ---------------------------------

TEST(ApplyEvaluation, WritesTheResultAfterTheLine) {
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

TEST(ApplyEvaluation, CopyInTheMiddleInsertsAndLosesNoLine) {
  const auto edit = ApplyEvaluation({"1+2", "keep me", "last"}, 0, ResultOf("3"), Settings(0, true, true));
  EXPECT_EQ(edit.Lines, (TLines{"1+2=3", "3", "keep me", "last"}));
  EXPECT_EQ(edit.CaretLine, 1);
  EXPECT_EQ(edit.Clipboard, "3");
}

TEST(ApplyEvaluation, CompileErrorAppendsTheMessageOnly) {
  TLineEvaluation error;
  error.Outcome = TLineOutcome::CompileError;
  error.ErrorCode = 8;
  error.Message = "语法错误,在 ( ) 处!";
  const auto edit = ApplyEvaluation({"((1", "next"}, 0, error, Settings(0, true, true));
  EXPECT_EQ(edit.Lines, (TLines{"((1", "next", "语法错误,在 ( ) 处!"}));
  EXPECT_EQ(edit.CaretLine, 2);
  EXPECT_EQ(edit.CaretColumn, 13);  // UTF-16 units, not bytes
  EXPECT_FALSE(edit.Clipboard.has_value());
}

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
  EXPECT_EQ(ApplyEvaluation(lines, 2, ResultOf("1"), Settings(0)).Lines, lines);
  EXPECT_EQ(ApplyEvaluation(lines, -1, ResultOf("1"), Settings(0)).Lines, lines);
}

// ---- Reading the settings --------------------------------------------------

TEST(ReadLineSettings, ReadsPrecisionAndTheInvertedSwitches) {
  const auto path = std::filesystem::temp_directory_path() / "quorvel-line-settings.ini";
  std::ofstream(path) << "[option]\nprecision=4\ncoop=0\ncopy=1\n";
  quorvel::TSettingsStore store(path.string());
  std::string error;
  const auto settings = quorvel::ReadLineSettings(store, &error);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->Precision, 4);
  EXPECT_TRUE(settings->CopyToClipboard);
  EXPECT_FALSE(settings->CopyToNextLine);

  store.Write("precision", "two");
  EXPECT_FALSE(quorvel::ReadLineSettings(store, &error).has_value());
  EXPECT_EQ(error, "\"two\" is not a valid integer value (setting \"precision\" in " + path.string() + ")");
  std::filesystem::remove(path);
}

}  // namespace
