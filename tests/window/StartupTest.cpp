// What the window program does before its window exists: its command line,
// answered without a display, and its icon.
#include <gtest/gtest.h>

#include <QSize>
#include <optional>
#include <string>
#include <vector>

#include "AppIcon.h"
#include "CommandLine.h"
#include "ProcessRun.h"
#include "QtTestApp.h"

namespace {

using quorvel::TWindowCommandLine;
using TAction = TWindowCommandLine::TAction;

TEST(WindowCommandLine, ActionsAndTheWorksheetFile) {
  struct TCase {
    std::vector<std::string> Arguments;
    TAction Action;
    std::optional<std::string> File;
  };
  const TCase cases[] = {
      {{}, TAction::Run, std::nullopt},
      {{"sums.txt"}, TAction::Run, "sums.txt"},
      {{"--", "-reverse"}, TAction::Run, "-reverse"},
      {{"--", "--help"}, TAction::Run, "--help"},
      {{"--version"}, TAction::ShowVersion, std::nullopt},
      {{"--version", "--help"}, TAction::ShowHelp, std::nullopt},
      {{"-h", "sums.txt"}, TAction::ShowHelp, "sums.txt"},
  };
  for (const TCase& c : cases) {
    const TWindowCommandLine parsed = quorvel::ParseWindowCommandLine(c.Arguments);
    EXPECT_EQ(parsed.Action, c.Action) << testing::PrintToString(c.Arguments);
    EXPECT_EQ(parsed.WorksheetFile, c.File) << testing::PrintToString(c.Arguments);
  }
}

TEST(WindowCommandLine, UsageErrors) {
  const std::vector<std::string> cases[] = {
      {"--bogus"}, {"-platform", "offscreen"}, {"-"}, {"a.txt", "b.txt"}, {""}, {"a.txt", "--frob"},
  };
  for (const auto& arguments : cases) {
    const TWindowCommandLine parsed = quorvel::ParseWindowCommandLine(arguments);
    EXPECT_EQ(parsed.Action, TAction::UsageError) << testing::PrintToString(arguments);
    EXPECT_FALSE(parsed.Error.empty());
  }
}

// The real program, with no display of any kind to connect to.
quorvel::test::TRun RunWithoutDisplay(const std::vector<std::string>& Arguments) {
  return quorvel::test::RunProgram(
      QUORVEL_WINDOW, QUORVEL_TEST_DIR, Arguments, "",
      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}});
}

TEST(WindowProgram, AnswersHelpVersionAndUsageErrorsWithoutADisplay) {
  const auto version = RunWithoutDisplay({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, "quorvel " QUORVEL_VERSION "\n");
  EXPECT_EQ(version.Err, "");

  const auto help = RunWithoutDisplay({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("the worksheet to open and save instead of the default one"), std::string::npos);

  const auto bogus = RunWithoutDisplay({"--bogus"});
  EXPECT_EQ(bogus.Status, 2);
  EXPECT_EQ(bogus.Out, "");
  EXPECT_EQ(bogus.Err, "quorvel: unknown option '--bogus'\nUsage: quorvel [--help | --version] [FILE]\n");
}

TEST(WindowProgram, IconComesInEveryRenderedSize) {
  quorvel::test::TestApp();
  const QIcon icon = quorvel::ApplicationIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 32, 48, 64, 128, 256})
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
}

}  // namespace
