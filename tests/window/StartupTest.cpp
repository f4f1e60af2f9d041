// What the window program does before its window exists: its command line,
// answered without a display, and its icon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSize>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppIcon.h"
#include "CommandLine.h"
#include "ProcessRun.h"
#include "QtTestApp.h"
#include "TestFolder.h"

namespace {

using quorvel::TWindowCommandLine;
using TAction = TWindowCommandLine::TAction;

TEST(WindowCommandLine, ActionsAndTheWorksheetFile) {
  struct TCase {
    std::vector<std::string> Arguments;
    TAction Action;
    std::optional<std::string> File;
  };
  // Each row gives the arguments, then the action and worksheet file they must produce. After "--"
  // a word is a file even when it starts with a dash. "--version --help" asks for help. "-h
  // sums.txt" keeps the file while asking for help.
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
    // The arguments are streamed into each failure message because the loop alone would not show
    // which row failed.
    EXPECT_EQ(parsed.Action, c.Action) << testing::PrintToString(c.Arguments);
    EXPECT_EQ(parsed.WorksheetFile, c.File) << testing::PrintToString(c.Arguments);
  }
}

// Each row must give a usage error with a non-empty message. The rows cover an unknown option,
// Qt's own -platform option, a lone dash, two files, an empty argument and an unknown option after
// a file.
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
  // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are passed as nullopt, so the answers below must
  // come without any platform to show a window on.
  return quorvel::test::RunProgram(
      QUORVEL_WINDOW, QUORVEL_TEST_DIR, Arguments, "",
      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}});
}

// Help and version exit 0 and write to standard output. A usage error exits 2 and writes the error
// plus the usage line to standard error only.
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

// quorvel FILE works on FILE: while the window runs, FILE carries the lock
// that marks it as taken, and the default worksheet is never made.
TEST(WindowProgram, WorksOnTheWorksheetFileNamedOnTheCommandLine) {
  namespace fs = std::filesystem;
  quorvel::test::TTestFolder folder("quorvel-startup");
  ASSERT_FALSE(folder.Path().empty());
  const fs::path sheet = folder.Path() / "sums.txt";
  std::ofstream(sheet, std::ios::binary) << "1+2=3\r\n";
  const std::string config = (folder.Path() / "config").string(), data = (folder.Path() / "data").string();

  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(QUORVEL_WINDOW, QUORVEL_WINDOW, sheet.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  // Polls at most 300 times 50 ms, about 15 s.
  const fs::path lock = folder.Path() / "sums.txt.lock";
  // A guard against hanging, not a measure of speed.
  for (int i = 0; i < 300 && !fs::exists(lock); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool locked = fs::exists(lock);
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);

  EXPECT_TRUE(locked);
  // SIGTERM must end the program normally with status 0. It must not change the file either: the
  // CR LF bytes written at the start are checked unchanged.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_EQ(quorvel::test::FileBytes(sheet), "1+2=3\r\n");
  EXPECT_FALSE(fs::exists(fs::path(data) / "quorvel" / "num.txt"));
}

TEST(WindowProgram, IconComesInEveryRenderedSize) {
  // Creates the QApplication, which QIcon needs before it can give any pixmaps.
  quorvel::test::TestApp();
  const QIcon icon = quorvel::ApplicationIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 32, 48, 64, 128, 256})
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
}

}  // namespace
