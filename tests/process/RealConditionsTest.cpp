// The worksheet's file under real conditions, through the real window in a
// child process (quorvel-driven) with its real message boxes: another
// program changing the file, a linked file, an unreadable one, signals
// while a question is open, a large sheet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Sanitizers.h"
#include "TestFolder.h"
#include "process/ChildProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using quorvel::test::FileBytes;

void WriteFile(const fs::path& Path, const std::string& Bytes) {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// As an editor saves: a new file renamed over the old one.
void ReplaceFile(const fs::path& Path, const std::string& Bytes) {
  const fs::path next = Path.string() + ".editor-tmp";
  WriteFile(next, Bytes);
  fs::rename(next, Path);
}

// A running quorvel-driven: commands in, reported lines out.
class TDriven {
 public:
  TDriven(const fs::path& Worksheet, const std::vector<std::string>& Options = {})
      : child_(QUORVEL_DRIVEN, Worksheet, Options, true) {}

  // The first reported line that starts with Prefix (lines before it are
  // passed over), or nullopt when none comes in Time.
  std::optional<std::string> Expect(const std::string& Prefix, std::chrono::milliseconds Time = 20s) {
    const auto end = Clock::now() + Time;
    std::string& buffer = child_.Output();
    for (;;) {
      for (std::size_t newline; (newline = buffer.find('\n')) != std::string::npos;) {
        const std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        seen_ += line + "\n";
        if (line.rfind(Prefix, 0) == 0) return line.substr(std::min(line.size(), Prefix.size() + 1));
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left <= 0ms || !child_.ReadSome(static_cast<int>(left.count()))) return std::nullopt;
    }
  }
  // Sends Command and returns its answer.
  std::string Ask(const std::string& Command, const std::string& Answer) {
    if (!child_.Write(Command + "\n")) return "(not sent)";
    return Expect(Answer).value_or("(no answer)");
  }
  void Signal(int Number) { child_.Signal(Number); }
  // The wait status, or nullopt when the program is still running after Time.
  std::optional<int> Wait(std::chrono::milliseconds Time) { return child_.Wait(Time); }
  const std::string& Seen() const { return seen_; }
  long PeakBytes() const { return child_.PeakBytes(); }

 private:
  quorvel::test::TChildProgram child_;
  std::string seen_;
};

class RealConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // Results stay on their line; the worksheet is saved.
    quorvel::test::PrepareWindowFolders(dir_);
    ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
  }
  fs::path Data() const { return dir_ / "data" / "quorvel"; }
  fs::path Sheet() const { return Data() / "num.txt"; }
  fs::path Ini() const { return dir_ / "config" / "quorvel" / "options.ini"; }
  // The files in the data folder whose names start with Prefix.
  std::vector<fs::path> FilesStartingWith(const std::string& Prefix) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(Data()))
      if (entry.path().filename().string().rfind(Prefix, 0) == 0) found.push_back(entry.path());
    return found;
  }

  // Sends Signal and expects a normal end well before the backstop that
  // would kill a program that is stuck; prints how long the end took.
  void ExpectEndOn(TDriven& Window, int Signal, const std::string& Case) {
    const auto sent = Clock::now();
    Window.Signal(Signal);
    const std::optional<int> status = Window.Wait(2500ms);
    ASSERT_TRUE(status) << Case << ": still running; it reported\n" << Window.Seen();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Case << ": wait status " << *status;
    std::cout << Case << ": ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()
              << " ms after the signal\n";
  }

  quorvel::test::TTestFolder folder_{"quorvel-real"};
  const fs::path& dir_ = folder_.Path();
};

// ---- another program changes the file --------------------------------------

TEST_F(RealConditionsTest, AnAppendWithNoUnsavedEditsIsReloadedOnTheCaretsLine) {
  WriteFile(Sheet(), "1+1=2\r\n");
  TDriven window(Sheet());
  ASSERT_TRUE(window.Expect("ready"));
  std::ofstream(Sheet(), std::ios::app | std::ios::binary) << "EXTERNAL\r\n";
  std::string text;
  for (int i = 0; i < 100 && text != "1+1=2\\nEXTERNAL"; ++i) {
    std::this_thread::sleep_for(50ms);
    text = window.Ask("text", "text");
  }
  EXPECT_EQ(text, "1+1=2\\nEXTERNAL");
  EXPECT_NE(window.Ask("status", "status").find("重新载入"), std::string::npos);
  // The caret stayed at the end of its line, the first.
  EXPECT_EQ(window.Ask("type 0", "ok"), "");
  EXPECT_EQ(window.Ask("close", "closed"), "1");
  ASSERT_TRUE(window.Wait(5s));
  EXPECT_EQ(FileBytes(Sheet()), "1+1=20\r\nEXTERNAL\r\n");
  EXPECT_TRUE(FilesStartingWith("num.txt.conflict").empty());
  EXPECT_EQ(window.Seen().find("question"), std::string::npos);
}

// An editor replaces the file while the window holds unsaved typing: each
// answer keeps both versions, and no question ever overwrites one unseen.
TEST_F(RealConditionsTest, AReplaceWithUnsavedEditsKeepsBothVersions) {
  for (const std::string answer : {"mine", "later"}) {
    for (const fs::path& old : FilesStartingWith("num.txt")) fs::remove(old);
    WriteFile(Sheet(), "1+1=2\r\n");
    TDriven window(Sheet(), {"--answer", answer});
    ASSERT_TRUE(window.Expect("ready"));
    window.Ask("type  and mine", "ok");
    ReplaceFile(Sheet(), "THEIRS\r\n");
    ASSERT_TRUE(window.Expect("question", 5s)) << answer << "\n" << window.Seen();
    EXPECT_EQ(window.Ask("close", "closed"), "1");
    ASSERT_TRUE(window.Wait(5s));
    const std::vector<fs::path> conflicts = FilesStartingWith("num.txt.conflict-");
    ASSERT_EQ(conflicts.size(), 1u) << answer;
    const std::string mine = "1+1=2 and mine\r\n";
    if (answer == "mine") {
      EXPECT_EQ(FileBytes(Sheet()), mine);
      EXPECT_EQ(FileBytes(conflicts[0]), "THEIRS\r\n");
    } else {
      EXPECT_EQ(FileBytes(Sheet()), "THEIRS\r\n");
      EXPECT_EQ(FileBytes(conflicts[0]), mine);
    }
  }
}

// ---- links and unreadable files ----------------------------------------------

TEST_F(RealConditionsTest, ALinkedWorksheetUpdatesItsTargetAndStaysALink) {
  WriteFile(dir_ / "data" / "other.txt", "");
  fs::create_symlink("../other.txt", Sheet());
  TDriven window(Sheet());
  ASSERT_TRUE(window.Expect("ready"));
  window.Ask("type 5+5", "ok");
  window.Ask("enter", "ok");
  EXPECT_EQ(window.Ask("close", "closed"), "1");
  ASSERT_TRUE(window.Wait(5s));
  EXPECT_TRUE(fs::is_symlink(Sheet()));
  EXPECT_EQ(FileBytes(dir_ / "data" / "other.txt"), "5+5=10\r\n\r\n");
  EXPECT_EQ(fs::read_symlink(Sheet()), "../other.txt");
}

TEST_F(RealConditionsTest, AFifoWorksheetReopensTheSameStandInAtEveryStart) {
  ASSERT_EQ(::mkfifo(Sheet().c_str(), 0600), 0);
  std::string expected;
  for (int start = 1; start <= 3; ++start) {
    TDriven window(Sheet(), {"--answer", "ok"});  // the message that the file cannot be read
    ASSERT_TRUE(window.Expect("ready")) << "start " << start;
    EXPECT_NE(window.Seen().find("message"), std::string::npos) << "start " << start;
    EXPECT_EQ(window.Ask("path", "path"), (Data() / "num-1.txt").string()) << "start " << start;
    EXPECT_EQ(window.Ask("text", "text"), expected) << "start " << start;
    EXPECT_NE(window.Ask("status", "status").find("num-1.txt"), std::string::npos) << "start " << start;
    window.Ask("type " + std::to_string(start) + "*2", "ok");
    window.Ask("enter", "ok");
    expected += std::to_string(start) + "*2=" + std::to_string(2 * start) + "\\n";
    EXPECT_EQ(window.Ask("close", "closed"), "1");
    ASSERT_TRUE(window.Wait(5s));
  }
  EXPECT_FALSE(fs::exists(Data() / "num-2.txt"));
  EXPECT_EQ(fs::status(Sheet()).type(), fs::file_type::fifo);
}

// ---- signals while a question is open ------------------------------------------

TEST_F(RealConditionsTest, SigtermDuringAFailedSaveQuestionSavesACopyAndEnds) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    for (const fs::path& old : FilesStartingWith("num")) fs::remove_all(old);
    WriteFile(Sheet(), "");
    TDriven window(Sheet());
    ASSERT_TRUE(window.Expect("ready"));
    window.Ask("type precious", "ok");
    fs::remove(Sheet());
    fs::create_directory(Sheet());                                // no save can replace it
    ASSERT_TRUE(window.Expect("question", 5s)) << window.Seen();  // the real box, unanswered
    ExpectEndOn(window, signal, "failed save question, signal " + std::to_string(signal));
    EXPECT_TRUE(fs::is_directory(Sheet()));
    const std::vector<fs::path> copies = FilesStartingWith("num.txt.unsaved-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(FileBytes(copies[0]), "precious\r\n");
  }
}

TEST_F(RealConditionsTest, SigtermAfterAFailedSaveAnsweredStayEnds) {
  WriteFile(Sheet(), "");
  TDriven window(Sheet(), {"--answer", "stay"});
  ASSERT_TRUE(window.Expect("ready"));
  window.Ask("type precious", "ok");
  fs::remove(Sheet());
  fs::create_directory(Sheet());
  ASSERT_TRUE(window.Expect("question", 5s));
  std::this_thread::sleep_for(200ms);
  ExpectEndOn(window, SIGTERM, "after a failed save answered Stay");
  ASSERT_EQ(FilesStartingWith("num.txt.unsaved-").size(), 1u);
}

// A damaged settings file raises its message box while the window is still
// being made, before the program's event loop runs.
TEST_F(RealConditionsTest, SigtermDuringTheSettingsMessagesAtTheStartEnds) {
  struct TCase {
    const char* What;
    std::string Settings;
  };
  const TCase cases[] = {
      {"garbage", std::string("\x7F"
                              "ELF\x02\x01\x01\0\0\0garbage",
                              17)},
      {"2 MB", "[option]\n" + std::string(2 * 1024 * 1024, ';') + "\n"},
      {"no precision", "[option]\nsave=0\ncopy=0\ncoop=0\ntop=0\nfont=12\n"},
  };
  for (const TCase& row : cases) {
    fs::remove(Ini().string() + ".bad");
    WriteFile(Ini(), row.Settings);
    TDriven window(Sheet());
    ASSERT_TRUE(window.Expect("message", 20s)) << row.What << "\n" << window.Seen();
    ExpectEndOn(window, SIGTERM, std::string("settings message at the start: ") + row.What);
    // The repair is on disk: the next start has nothing to say.
    TDriven again(Sheet());
    ASSERT_TRUE(again.Expect("ready")) << row.What;
    EXPECT_EQ(again.Seen().find("message"), std::string::npos) << row.What << "\n" << again.Seen();
    EXPECT_EQ(again.Ask("close", "closed"), "1");
    ASSERT_TRUE(again.Wait(5s));
  }
}

TEST_F(RealConditionsTest, SigtermDuringAChangeQuestionKeepsBothVersions) {
  WriteFile(Sheet(), "1+1=2\r\n");
  TDriven window(Sheet());
  ASSERT_TRUE(window.Expect("ready"));
  window.Ask("type  and mine", "ok");
  ReplaceFile(Sheet(), "THEIRS\r\n");
  ASSERT_TRUE(window.Expect("question", 5s)) << window.Seen();
  ExpectEndOn(window, SIGTERM, "change question");
  const std::vector<fs::path> conflicts = FilesStartingWith("num.txt.conflict-");
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(FileBytes(Sheet()), "1+1=2 and mine\r\n");
  EXPECT_EQ(FileBytes(conflicts[0]), "THEIRS\r\n");
}

// ---- a large sheet --------------------------------------------------------------

// A large worksheet opens with the window saying so. Typing into it (each
// space an undo snapshot of the whole text) and the save that follows add
// little to what loading it took: no whole copy per snapshot, none of the
// text line by line, none of its bytes. And the whole takes not much more
// than the editor's document needs, measured against a window with one
// line. (Under AddressSanitizer only the typing and the save are checked.)
TEST_F(RealConditionsTest, ALargeSheetTakesLittleMemoryAndAnOutsideChangeIsTakenWhole) {
  WriteFile(Sheet(), "1+1=2\r\n");
  long empty = 0;
  {
    TDriven window(Sheet());
    ASSERT_TRUE(window.Expect("ready", 60s));
    empty = window.PeakBytes();
    EXPECT_EQ(window.Ask("close", "closed"), "1");
    ASSERT_TRUE(window.Wait(10s));
  }
  // Lines of 23 bytes: in the window, the shorter a sheet's lines, the more
  // it takes for each byte of the file.
  std::string sheet;
  for (long k = 10'000'000; sheet.size() < 4'000'000; ++k)
    sheet += std::to_string(k) + "*3+1=" + std::to_string(3 * k + 1) + "\r\n";
  WriteFile(Sheet(), sheet);
  TDriven window(Sheet());
  ASSERT_TRUE(window.Expect("ready", 60s));
  std::string status;
  for (int i = 0; i < 1200 && status.find("quorvel-cli") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    status = window.Ask("status", "status");
  }
  ASSERT_NE(status.find("大型工作表"), std::string::npos) << status;
  const long loaded = window.PeakBytes();
  const std::string typed = " 1 2 3 4 5 6 7 8 9 10 11 12";
  EXPECT_EQ(window.Ask("type " + typed, "ok"), "");
  const std::string saved = sheet.substr(0, sheet.size() - 2) + typed + "\r\n";
  bool done = false;
  for (int i = 0; i < 600 && !done; ++i) {
    std::this_thread::sleep_for(50ms);
    done = FileBytes(Sheet()) == saved;
  }
  EXPECT_TRUE(done) << "the typing was not saved";
  const long after = window.PeakBytes();
  std::cout << "4 MB sheet: peak " << static_cast<double>(loaded) / static_cast<double>(sheet.size())
            << "x the file loaded, " << static_cast<double>(after) / static_cast<double>(sheet.size())
            << "x after typing and saving, "
            << static_cast<double>(after - empty) / static_cast<double>(sheet.size())
            << "x more than a window with one line\n";
  // Freed blocks wait in AddressSanitizer's quarantine instead of being
  // reused, so there the peak says nothing about what the window keeps.
  if (!quorvel::test::kUnderAddressSanitizer) {
    EXPECT_LT(after - loaded, 6 * static_cast<long>(sheet.size()));
    // The editor's own document takes about eight times these short lines;
    // the rest of the window, its undo ring included, little more.
    EXPECT_LT(after - empty, 10 * static_cast<long>(sheet.size()));
  }

  // Another program adds a line: the window takes its whole version, a part
  // at a time, says so, and keeps the caret on its line.
  std::ofstream(Sheet(), std::ios::app | std::ios::binary) << "1+1\r\n";
  status.clear();
  for (int i = 0; i < 1200 && status.find("重新载入") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    status = window.Ask("status", "status");
  }
  EXPECT_NE(status.find("重新载入"), std::string::npos) << status;
  EXPECT_NE(status.find("大型工作表"), std::string::npos) << status;
  EXPECT_EQ(window.Ask("type  9", "ok"), "");
  const std::string reloaded = saved.substr(0, saved.size() - 2) + " 9\r\n1+1\r\n";
  done = false;
  for (int i = 0; i < 600 && !done; ++i) {
    std::this_thread::sleep_for(50ms);
    done = FileBytes(Sheet()) == reloaded;
  }
  EXPECT_TRUE(done) << "the reloaded sheet was not saved as typed into";
  EXPECT_EQ(window.Ask("close", "closed"), "1");
  ASSERT_TRUE(window.Wait(10s));
  EXPECT_EQ(FileBytes(Sheet()), reloaded);
}

// Half a million one-digit lines: a sheet the window would hold in far more
// than ten times its size. It is not opened; the window says why and works
// in a file beside it, and the sheet stays as it was.
TEST_F(RealConditionsTest, ASheetTooLargeForTheWindowIsLeftAsItIs) {
  std::string sheet;
  for (int i = 0; i < 500'000; ++i) sheet += "7\r\n";
  WriteFile(Sheet(), sheet);
  TDriven window(Sheet(), {"--answer", "ok"});
  ASSERT_TRUE(window.Expect("ready", 60s));
  const std::size_t message = window.Seen().find("message");
  ASSERT_NE(message, std::string::npos) << window.Seen();
  const std::string said = window.Seen().substr(message);
  EXPECT_NE(said.find("500,000"), std::string::npos) << said;
  EXPECT_NE(said.find("十倍"), std::string::npos) << said;
  EXPECT_NE(said.find("quorvel-cli"), std::string::npos) << said;
  EXPECT_EQ(window.Ask("path", "path"), (Data() / "num-1.txt").string());
  EXPECT_EQ(window.Ask("text", "text"), "");
  // Loaded, it would have taken some 75 MB more than the window itself.
  if (!quorvel::test::kUnderAddressSanitizer) {
    EXPECT_LT(window.PeakBytes(), 64L * 1024 * 1024);
  }
  EXPECT_EQ(window.Ask("close", "closed"), "1");
  ASSERT_TRUE(window.Wait(10s));
  EXPECT_EQ(FileBytes(Sheet()), sheet);
}

}  // namespace
