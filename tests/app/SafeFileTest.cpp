// Whole-file reads that never hang nor grow without bound, and replacements
// that leave the old file or the new one, never a part.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "SafeFile.h"
#include "TestFolder.h"

namespace {

namespace fs = std::filesystem;
using quorvel::ReadWholeFile;
using quorvel::RemoveStaleTemporaries;
using quorvel::ReplaceWholeFile;
using quorvel::TFileBytes;

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  std::string Text(const std::string& Path) { return quorvel::test::FileBytes(Path); }
  std::size_t EntriesInFolder() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  quorvel::test::TTestFolder folder_{"quorvel-safefile"};
  const fs::path& dir_ = folder_.Path();
  const std::string path_ = (dir_ / "num.txt").string();
};

TEST_F(SafeFileTest, ReadsARegularFileWhole) {
  std::ofstream(path_, std::ios::binary) << std::string("a\0b", 3);
  const TFileBytes file = ReadWholeFile(path_, 3);
  EXPECT_EQ(file.Status, TFileBytes::TStatus::Read);
  EXPECT_EQ(file.Bytes, std::string("a\0b", 3));
  EXPECT_EQ(ReadWholeFile((dir_ / "none").string(), 10).Status, TFileBytes::TStatus::Missing);
  EXPECT_EQ(ReadWholeFile(path_ + "/below", 10).Status, TFileBytes::TStatus::Missing);
}

TEST_F(SafeFileTest, RefusesWhatIsNotARegularFileOrIsTooLarge) {
  std::ofstream(path_, std::ios::binary) << "four";
  const TFileBytes large = ReadWholeFile(path_, 3);
  EXPECT_EQ(large.Status, TFileBytes::TStatus::Failed);
  EXPECT_EQ(large.Reason, "the file is larger than 3 bytes");
  EXPECT_TRUE(large.Bytes.empty());

  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = (dir_ / "zero").string();
  fs::create_symlink("/dev/zero", device);
  for (const std::string& path : {fifo, device, dir_.string()}) {
    const TFileBytes file = ReadWholeFile(path, 1024);
    EXPECT_EQ(file.Status, TFileBytes::TStatus::Failed) << path;
    EXPECT_FALSE(file.Reason.empty()) << path;
  }
  EXPECT_EQ(ReadWholeFile(fifo, 1024).Reason, "not a regular file");
  EXPECT_EQ(ReadWholeFile(dir_.string(), 1024).Reason, "Is a directory");
}

TEST_F(SafeFileTest, ReplacesTheWholeFileAndKeepsItsMode) {
  EXPECT_EQ(ReplaceWholeFile(path_, "first"), "");
  EXPECT_EQ(Text(path_), "first");
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0644));
  fs::permissions(path_, fs::perms(0600));
  EXPECT_EQ(ReplaceWholeFile(path_, "second"), "");
  EXPECT_EQ(Text(path_), "second");
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0600));
  EXPECT_EQ(EntriesInFolder(), 1u);  // no temporary file is left
}

TEST_F(SafeFileTest, AFailedReplacementLeavesTheOldFile) {
  fs::create_directory(path_);  // rename cannot put a file over a folder
  EXPECT_EQ(ReplaceWholeFile(path_, "new"), "Is a directory");
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_EQ(EntriesInFolder(), 1u);
  EXPECT_EQ(ReplaceWholeFile((dir_ / "no" / "file").string(), "x"), "No such file or directory");
}

// A link stays a link; the file at its end is replaced where it is.
TEST_F(SafeFileTest, ReplacingALinkReplacesTheFileItLeadsTo) {
  fs::create_directories(dir_ / "real" / "deeper");
  fs::create_directories(dir_ / "links");
  const fs::path target = dir_ / "real" / "deeper" / "other.txt";
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms(0600));
  // links/num.txt -> ../real/hop.txt -> deeper/other.txt: each relative to its own folder.
  fs::create_symlink("deeper/other.txt", dir_ / "real" / "hop.txt");
  const fs::path link = dir_ / "links" / "num.txt";
  fs::create_symlink("../real/hop.txt", link);
  EXPECT_EQ(ReplaceWholeFile(link.string(), "new"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(dir_ / "real" / "hop.txt"));
  EXPECT_EQ(Text(target.string()), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
  // No temporary file beside the link, nor beside its file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "links"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real" / "deeper"), fs::directory_iterator()), 1);

  // A link to a file not made yet makes it; a loop is a failure that changes nothing.
  const fs::path ahead = dir_ / "ahead.txt";
  fs::create_symlink("real/later.txt", ahead);
  EXPECT_EQ(ReplaceWholeFile(ahead.string(), "made"), "");
  EXPECT_EQ(Text((dir_ / "real" / "later.txt").string()), "made");
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  EXPECT_EQ(ReplaceWholeFile((dir_ / "loop-a").string(), "x"), "Too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(dir_ / "loop-a"));
}

TEST_F(SafeFileTest, AKilledWriterLeavesTheOldFileAndAStaleTemporary) {
  ASSERT_EQ(ReplaceWholeFile(path_, "old"), "");
  // A temporary file as a write killed before its rename leaves it.
  const std::string leftover = (dir_ / ".num.txt.saving-Q1w2E3").string();
  std::ofstream(leftover) << "half";
  EXPECT_EQ(Text(path_), "old");
  RemoveStaleTemporaries(path_, std::chrono::seconds(60));
  EXPECT_TRUE(fs::exists(leftover));  // too young: its writer may still run
  RemoveStaleTemporaries(path_, std::chrono::seconds(0));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(EntriesInFolder(), 1u);
}

}  // namespace
