// The settings file: reads from memory, whole-file rewrites, reported failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SettingsStore.h"
#include "TestFolder.h"
#include "UserDirectories.h"

namespace {

namespace fs = std::filesystem;
using quorvel::TSettingsStore;

// Each test gets a fresh folder of its own. The store's file is path_ inside that folder, and it
// exists only once a test writes it.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  void WriteFile(const std::string& Text) { std::ofstream(path_, std::ios::binary) << Text; }
  std::string FileText() { return quorvel::test::FileBytes(path_); }

  quorvel::test::TTestFolder folder_{"quorvel-settings"};
  // folder_ is declared before dir_ and path_, so it is built first. dir_ may then bind to its
  // path, and path_ can be derived from dir_.
  const fs::path& dir_ = folder_.Path();
  const std::string path_ = (dir_ / "options.ini").string();
};

TEST_F(SettingsStoreTest, AbsentAndEmptyKeys) {
  // The file uses CRLF line ends and spaces around "3". The expectations show that both are
  // trimmed and that key lookup ignores case ("PRECISION"). An empty value reads as off, while
  // "coop=0" is expected to read as on.
  WriteFile("[option]\r\nsave=\r\nprecision = 3 \r\ncoop=0\r\n");
  TSettingsStore store(path_);
  EXPECT_EQ(store.Read("save"), "");
  EXPECT_FALSE(store.ReadSwitch("save"));  // "save=" reads as off
  EXPECT_TRUE(store.ReadSwitch("coop"));
  EXPECT_EQ(store.Read("nothere"), "");
  EXPECT_FALSE(store.ReadSwitch("nothere"));
  EXPECT_EQ(store.ReadInteger("precision"), 3);
  EXPECT_EQ(store.ReadInteger("save"), std::nullopt);
  EXPECT_EQ(store.Read("PRECISION"), "3");
  EXPECT_EQ(store.LastError(), "");
}

TEST_F(SettingsStoreTest, IntegersAreWholeDecimalNumbers) {
  // Only an optional sign and whole decimal digits that fit count, so "+4" passes. A fraction,
  // letters, an embedded space or 99999999999, too large for the result, give nullopt.
  WriteFile("[option]\na=-7\nb=2.5\nc=x\nd=99999999999\ne=+4\nf=1 2\n");
  TSettingsStore store(path_);
  EXPECT_EQ(store.ReadInteger("a"), -7);
  EXPECT_EQ(store.ReadInteger("b"), std::nullopt);
  EXPECT_EQ(store.ReadInteger("c"), std::nullopt);
  EXPECT_EQ(store.ReadInteger("d"), std::nullopt);
  EXPECT_EQ(store.ReadInteger("e"), 4);
  EXPECT_EQ(store.ReadInteger("f"), std::nullopt);
}

// The store loads on first use and keeps what it read. A file that appears later is not seen by
// this store, though FileExists looks at the disk.
TEST_F(SettingsStoreTest, LoadsOnceAndAnswersFromMemory) {
  TSettingsStore store(path_);
  EXPECT_FALSE(store.FileExists());
  EXPECT_EQ(store.Read("font"), "");  // first use: no file, nothing created
  EXPECT_FALSE(store.FileExists());
  WriteFile("[option]\nfont=20\n");
  EXPECT_EQ(store.Read("font"), "");  // the file was loaded (as absent) already
  EXPECT_TRUE(store.FileExists());
  EXPECT_EQ(TSettingsStore(path_).Read("font"), "20");
}

TEST_F(SettingsStoreTest, EveryWriteRewritesTheWholeFile) {
  // The section "[Option]" matches "option" regardless of case, and the comment and other sections
  // must come back unchanged after two writes.
  WriteFile("; kept\n[window]\nx=1\n[Option]\nprecision=2\nsave=0\n");
  TSettingsStore store(path_);
  ASSERT_TRUE(store.Write("precision", "5"));
  ASSERT_TRUE(store.Write("font", "14"));
  TSettingsStore reread(path_);
  EXPECT_EQ(reread.Read("precision"), "5");
  EXPECT_EQ(reread.Read("save"), "0");
  EXPECT_EQ(reread.Read("font"), "14");
  const std::string text = FileText();
  EXPECT_NE(text.find("; kept\n[window]\nx=1\n"), std::string::npos) << text;
  // Nothing but the file itself is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Two stores hold the same file in memory. Each Write must reread the file and change only its own
// key, or the other store's write and the hand edit would be lost.
TEST_F(SettingsStoreTest, EachWriteChangesItsKeyAlone) {
  WriteFile("[option]\nprecision=1\nfont=12\n");
  TSettingsStore first(path_), second(path_);
  EXPECT_EQ(first.Read("font"), "12");  // both have loaded the file
  EXPECT_EQ(second.Read("font"), "12");
  ASSERT_TRUE(second.Write("font", "15"));
  ASSERT_TRUE(first.Write("precision", "3"));
  // A hand edit meanwhile survives too.
  WriteFile(FileText() + "save=1\n");
  ASSERT_TRUE(second.Write("top", "0"));
  EXPECT_EQ(FileText(), "[option]\nprecision=3\nfont=15\nsave=1\ntop=0\n");
  EXPECT_EQ(first.Read("font"), "15");  // its own write brought the file in
}

TEST_F(SettingsStoreTest, TheOtherSectionsStayWhereTheyAre) {
  const std::string text = "; kept\n[window]\nx=1\n[option]\nfont=12\n\n[later]\ny=2\n";
  WriteFile(text);
  TSettingsStore store(path_);
  // Repeated writes must not add lines. The expected text also shows that the blank line before
  // "[later]" is dropped when the file is rewritten.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.Write("font", "14"));
  EXPECT_EQ(FileText(), "; kept\n[window]\nx=1\n[option]\nfont=14\n[later]\ny=2\n");
}

TEST_F(SettingsStoreTest, AFileThatIsNotARegularOneIsNotReadNorReplaced) {
  // The store must see that this is not a regular file without opening it to read, since a read on
  // a FIFO with no writer would block.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  TSettingsStore fifo(path_);
  EXPECT_EQ(fifo.Read("font"), "");  // opening the FIFO would wait here for ever
  EXPECT_EQ(fifo.LastError(), path_ + ": not a regular file");
  EXPECT_FALSE(fifo.Write("font", "14"));
  EXPECT_TRUE(fs::is_fifo(path_));
  fs::remove(path_);

  WriteFile("[option]\nfont=12\n");
  // The file is grown to one byte past the limit. Load fails, and Write refuses rather than
  // replace content it never read, so the size stays the same.
  fs::resize_file(path_, TSettingsStore::kMaxFileBytes + 1);
  TSettingsStore large(path_);
  EXPECT_FALSE(large.Load());
  EXPECT_EQ(large.LastError(), path_ + ": the file is larger than 1 MiB");
  EXPECT_FALSE(large.Write("font", "14"));
  EXPECT_EQ(fs::file_size(path_), TSettingsStore::kMaxFileBytes + 1);
}

TEST_F(SettingsStoreTest, AWriteSurvivesAnAbruptEnd) {
  // The child ends through _exit, with no destructors and no stream flush. The parent finding the
  // last values shows that each Write is complete on disk before it returns true.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TSettingsStore store(path_);
    const bool ok =
        store.Write("precision", "0") && store.Write("copy", "1") && store.Write("precision", "7");
    ::_exit(ok ? 0 : 1);  // no destructors, no flushing of C++ streams
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  TSettingsStore store(path_);
  EXPECT_EQ(store.Read("precision"), "7");
  EXPECT_EQ(store.Read("copy"), "1");
}

TEST_F(SettingsStoreTest, ReadsAFileWithAByteOrderMark) {
  WriteFile("\xEF\xBB\xBF[option]\nprecision=4\n");
  EXPECT_EQ(TSettingsStore(path_).Read("precision"), "4");
  // This is 30 bytes of UTF-16 little-endian text with its byte order mark, which must read like
  // the UTF-8 file above.
  const std::string utf16("\xFF\xFE[\0o\0p\0t\0i\0o\0n\0]\0\n\0t\0o\0p\0=\0\x30\0\n\0", 30);
  WriteFile(utf16);
  EXPECT_EQ(TSettingsStore(path_).Read("top"), "0");
}

TEST_F(SettingsStoreTest, UnreadableFileIsReportedAndNotOverwritten) {
  fs::create_directory(path_);  // a directory where the file should be
  TSettingsStore store(path_);
  EXPECT_EQ(store.Read("precision"), "");
  EXPECT_EQ(store.LastError(), path_ + ": Is a directory");
  EXPECT_FALSE(store.Write("precision", "3"));
  EXPECT_NE(store.LastError().find(path_ + ": "), std::string::npos);
  EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(SettingsStoreTest, UnwritableLocationIsReported) {
  WriteFile("not a directory");
  // Here the parent "directory" is a regular file, so the write fails with ENOTDIR's message. The
  // value still sits in memory and is read back.
  const std::string inside = path_ + "/options.ini";
  TSettingsStore store(inside);
  EXPECT_EQ(store.Read("save"), "");
  EXPECT_FALSE(store.Write("save", "0"));
  EXPECT_EQ(store.LastError(), inside + ": Not a directory");
  EXPECT_EQ(store.Read("save"), "0");  // kept in memory
}

TEST_F(SettingsStoreTest, RefusesTextThatWouldBreakTheFile) {
  TSettingsStore store(path_);
  // A key with "=" or a value with a line break would change the file's structure, so both are
  // refused before any file is created.
  EXPECT_FALSE(store.Write("a=b", "1"));
  EXPECT_FALSE(store.Write("font", "1\n[x]"));
  EXPECT_FALSE(store.LastError().empty());
  EXPECT_FALSE(store.FileExists());
}

TEST_F(SettingsStoreTest, DefaultPathFollowsTheConfigurationDirectory) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  const char* oldData = std::getenv("XDG_DATA_HOME");
  // These tests use EXPECT, not ASSERT, so the restoring lines at the end always run and the
  // process environment is left as it was found.
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  const std::string savedData = oldData ? oldData : "";

  ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
  EXPECT_EQ(TSettingsStore::DefaultPath(), (dir_ / "xdg" / "quorvel" / "options.ini").string());
  // DefaultPath creates the directory it names, as well as returning the path.
  EXPECT_TRUE(fs::is_directory(dir_ / "xdg" / "quorvel"));

  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", (dir_ / "home").c_str(), 1);
  EXPECT_EQ(TSettingsStore::DefaultPath(), (dir_ / "home" / ".config" / "quorvel" / "options.ini").string());
  EXPECT_TRUE(fs::is_directory(dir_ / "home" / ".config" / "quorvel"));

  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored
  // A relative XDG_CONFIG_HOME is not used, so the HOME-based path still wins.
  EXPECT_EQ(TSettingsStore::DefaultPath(), (dir_ / "home" / ".config" / "quorvel" / "options.ini").string());
  // The worksheet's folder follows the same rules.
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(quorvel::UserDirectory(quorvel::TUserDirectory::Data),
            (dir_ / "home" / ".local" / "share" / "quorvel").string());

  oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
  oldData ? ::setenv("XDG_DATA_HOME", savedData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
