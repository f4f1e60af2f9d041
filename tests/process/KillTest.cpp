// The real window in a child process (quorvel-typist), killed with SIGKILL
// at random moments or ended by SIGTERM and SIGHUP: the worksheet file is
// always one whole version that the window saved, never empty, cut short
// or older than what was saved before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestFolder.h"
#include "process/ChildProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using quorvel::test::FileBytes;

// A running quorvel-typist and the steps it reported.
class TTypist {
 public:
  TTypist(const fs::path& Worksheet, const std::vector<std::string>& Options)
      : child_(QUORVEL_TYPIST, Worksheet, Options, false) {}

  // Reads the steps reported until Count of Step have come (or the time is up).
  bool WaitFor(char Step, int Count, std::chrono::milliseconds Time) {
    const auto end = std::chrono::steady_clock::now() + Time;
    while (std::count(Steps().begin(), Steps().end(), Step) < Count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left <= 0ms || !child_.ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  void Signal(int Number) { child_.Signal(Number); }
  // The wait status once it has ended.
  int Wait() { return child_.Wait(); }
  const std::string& Steps() { return child_.Output(); }

 private:
  quorvel::test::TChildProgram child_;
};

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // Results stay on their line: each line reads k+k=2k.
    quorvel::test::PrepareWindowFolders(dir_);
    sheet_ = dir_ / "data" / "quorvel" / "num.txt";
  }

  quorvel::test::TTestFolder folder_{"quorvel-kill"};
  const fs::path& dir_ = folder_.Path();
  fs::path sheet_;
};

// Why Text is not a worksheet that the typist's window can have saved, or
// "" when it is: lines "1+1=2", "2+2=4", ... and last a part of the next
// line as typed, every line ended by CR LF.
std::string NotAVersion(const std::string& Text) {
  if (Text.empty()) return "the file is empty";
  if (Text.size() < 2 || Text.compare(Text.size() - 2, 2, "\r\n") != 0)
    return "the last line has no line break";
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = Text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(Text.substr(start, end - start));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const std::string whole = std::to_string(k) + "+" + std::to_string(k) + "=" + std::to_string(2 * k);
    const std::string typed = whole.substr(0, whole.find('='));
    const bool last = i + 1 == lines.size();
    if (lines[i] == whole) continue;
    if (last && typed.compare(0, lines[i].size(), lines[i]) == 0) continue;
    return "line " + std::to_string(k) + " reads \"" + lines[i] + "\"";
  }
  return {};
}

// What the file held before is where the file now begins: nothing saved
// is ever lost.
bool Extends(const std::string& Later, const std::string& Earlier) {
  const std::string kept = Earlier.substr(0, Earlier.size() - 2);  // without its last line break
  return Later.compare(0, kept.size(), kept) == 0;
}

TEST_F(KillTest, AKilledWindowLeavesAWholeEarlierOrLaterWorksheet) {
  constexpr int kRounds = 50;
  std::mt19937 random(std::random_device{}());
  std::map<std::string, int> moments;
  std::string before;
  int grew = 0;
  for (int round = 1; round <= kRounds; ++round) {
    // By turns: at a random moment of typing, the moment an Enter was
    // pressed, and while the window closes.
    const int killAfter = std::uniform_int_distribution<int>(0, 250)(random);
    std::vector<std::string> options;
    if (round % 3 == 0) options = {"--close-after", std::to_string(std::max(0, killAfter - 5))};
    TTypist typist(sheet_, options);
    ASSERT_TRUE(typist.WaitFor('r', 1, 20s)) << "round " << round << ": the window did not open";
    if (round % 3 == 1)
      typist.WaitFor('e', std::uniform_int_distribution<int>(1, 12)(random), 5s);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(killAfter));
    typist.Signal(SIGKILL);
    const int status = typist.Wait();
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
        << "round " << round << ": the typist failed with " << WEXITSTATUS(status);
    const std::string& steps = typist.Steps();
    const char lastStep = steps.empty() ? 'r' : steps.back();
    const std::string moment = WIFEXITED(status) ? "closed before the kill"
                               : lastStep == 'c' ? "killed during the close"
                               : lastStep == 'e' ? "killed right after Enter"
                               : lastStep == 't' ? "killed while typing"
                                                 : "killed before the first key";
    ++moments[moment];

    const std::string now = FileBytes(sheet_);
    if (before.empty() && now.empty()) continue;  // nothing was saved yet
    ASSERT_EQ(NotAVersion(now), "") << "round " << round << " (" << moment << ")";
    ASSERT_TRUE(Extends(now, before))
        << "round " << round << " (" << moment << "): \"" << now << "\" lost some of \"" << before << "\"";
    grew += now != before;
    before = now;
  }
  // A last, normal close: no temporary or lock file is left.
  TTypist last(sheet_, {"--close-after", "50"});
  ASSERT_TRUE(last.WaitFor('r', 1, 20s));
  ASSERT_TRUE(WIFEXITED(last.Wait()));
  for (const auto& entry : fs::directory_iterator(sheet_.parent_path()))
    EXPECT_EQ(entry.path().filename(), "num.txt") << "left behind";
  EXPECT_TRUE(Extends(FileBytes(sheet_), before));

  std::cout << "kill test: " << kRounds << " rounds, the file grew in " << grew << "; ";
  for (const auto& [moment, count] : moments) std::cout << moment << ": " << count << "; ";
  std::cout << "final worksheet " << std::count(before.begin(), before.end(), '\n') << " lines\n";
  EXPECT_GT(grew, kRounds / 2);
}

TEST_F(KillTest, SigtermAndSighupSaveWhatWasJustTyped) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    fs::remove(sheet_);
    quorvel::test::PrepareWindowFolders(dir_);
    // "1+1", Enter, "2+": the last two keys come well within the pause
    // after which typing is saved.
    TTypist typist(sheet_, {"--keys", "6"});
    ASSERT_TRUE(typist.WaitFor('t', 5, 20s)) << typist.Steps();
    typist.Signal(signal);
    const int status = typist.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal << ": " << status;
    EXPECT_EQ(FileBytes(sheet_), "1+1=2\r\n2+\r\n") << "signal " << signal;
    // The close box's steps ran: the geometry is stored too.
    EXPECT_NE(FileBytes(dir_ / "config" / "quorvel" / "options.ini").find("fhigh="), std::string::npos);
  }
}

}  // namespace
