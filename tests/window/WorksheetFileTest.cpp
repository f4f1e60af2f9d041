// The worksheet's file through the real window: saving as you go, files
// that cannot be read, GB 18030, two windows on one file, failed saves.
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <chrono>

#include "LineEnter.h"
#include "SheetLoader.h"
#include "StatusPanes.h"
#include "TextFiles.h"
#include "WorksheetSaver.h"
#include "WorksheetWatcher.h"
#include "window/WindowFixture.h"

namespace quorvel::test {
namespace {

// Results stay on their line and off the clipboard.
class WorksheetFileTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteIni("[option]\nprecision=0\nsave=0\ncopy=1\ncoop=1\ntop=1\nfont=12\n");
  }
};

// Enter, then whatever the evaluation left for the event loop.
void Enter(MainWindow& Window) {
  QTest::keyClick(Window.Worksheet(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !Window.LineEnter()->Running(); }));
}

TEST_F(WorksheetFileTest, TwentySavesAndReloadsKeepTheTextIdentical) {
  // Empty lines at both ends, a no-break space, a line of blanks, Chinese.
  const QString text = QString::fromUtf8("\n1+2=3\n\na\u00A0b=1\n   \n计算\n\n");
  Start();
  Sheet().LoadText(text);
  ASSERT_TRUE(Close());
  const QByteArray bytes = ReadBytes(SheetPath());
  EXPECT_TRUE(
      bytes.contains("a\xC2\xA0"
                     "b"))
      << bytes.toStdString();
  for (int cycle = 1; cycle <= 20; ++cycle) {
    Start();
    ASSERT_EQ(Sheet().Text(), text) << "cycle " << cycle;
    Type(" ");  // a change, so that the close saves
    Press(Qt::Key_Backspace);
    ASSERT_TRUE(Close());
    ASSERT_EQ(ReadBytes(SheetPath()), bytes) << "cycle " << cycle;
  }
}

TEST_F(WorksheetFileTest, SavedAfterEveryEnterAndAfterAPauseInTyping) {
  MainWindow& window = Start();
  Type("2*21");
  Enter(window);
  EXPECT_EQ(ReadBytes(SheetPath()), "2*21=42\r\n\r\n");
  Type("half a line");
  EXPECT_EQ(ReadBytes(SheetPath()), "2*21=42\r\n\r\n");
  EXPECT_TRUE(WaitFor([&] { return ReadBytes(SheetPath()) == "2*21=42\r\nhalf a line\r\n"; },
                      TWorksheetSaver::kPauseMilliseconds + 2000));
}

TEST_F(WorksheetFileTest, TypingWithoutAPauseIsSavedAllTheSame) {
  Start();
  QElapsedTimer clock;
  clock.start();
  QByteArray saved;
  // A key every 200 ms never pauses long enough; the longest wait still ends.
  while (clock.elapsed() < TWorksheetSaver::kLongestMilliseconds + 1500 && saved.isEmpty()) {
    Type("x");
    WaitFor([] { return false; }, 200);
    saved = ReadBytes(SheetPath());
  }
  EXPECT_FALSE(saved.isEmpty());
}

TEST_F(WorksheetFileTest, TheWorksheetFileCanBeNamed) {
  const QString named = QDir(data_.path()).filePath("elsewhere/mine.txt");
  WriteBytes(named, "3+4\r\n");
  MainWindow& window = Start(named);
  EXPECT_EQ(window.WorksheetFile().Path(), named);
  EXPECT_EQ(Sheet().Text(), "3+4");
  Enter(window);
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(named), "3+4=7\r\n\r\n");
  EXPECT_FALSE(QFile::exists(SheetPath()));
}

TEST_F(WorksheetFileTest, AWorksheetInGb18030IsReadAndKeptAsABackup) {
  ASSERT_TRUE(QStringDecoder("GB18030").isValid());
  const QByteArray gbk("1+2\r\n\xBC\xC6\xCB\xE3\r\n");  // "计算" in GBK
  WriteBytes(SheetPath(), gbk);
  Start();
  EXPECT_EQ(Sheet().Text(), QString::fromUtf8("1+2\n计算"));
  EXPECT_TRUE(reporter_.Messages.isEmpty());
  // Opened and closed unchanged: nothing is written.
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(SheetPath()), gbk);
  EXPECT_FALSE(QFile::exists(SheetPath() + ".orig"));

  Start();
  Type("!");
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(SheetPath() + ".orig"), gbk);
  EXPECT_EQ(ReadBytes(SheetPath()), QString::fromUtf8("1+2\r\n计算!\r\n").toUtf8());
  Start();
  EXPECT_EQ(Sheet().Text(), QString::fromUtf8("1+2\n计算!"));
}

TEST_F(WorksheetFileTest, AWorksheetWithAByteOrderMarkIsReadInItsEncoding) {
  QByteArray utf16 = QByteArray::fromHex("FFFE");
  const QString text = QString::fromUtf8("1+2\r\n计算\r\n");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  WriteBytes(SheetPath(), utf16);
  Start();
  EXPECT_EQ(Sheet().Text(), QString::fromUtf8("1+2\n计算"));
}

// Files that are not text, or not files: left as they are, said so, and
// the window works on a new file beside them.
TEST_F(WorksheetFileTest, AFileThatCannotBeReadIsNeverWritten) {
  struct TCase {
    const char* What;
    QByteArray Bytes;
  };
  QByteArray binary;
  for (int i = 0; i < 9410; ++i) binary += static_cast<char>(1 + (i * 7919) % 255);
  const TCase cases[] = {
      {"binary", binary},
      {"NUL bytes", QByteArray("1+2\0\0\0", 6)},
      {"Latin-1", QByteArray("caf\xE9\r\n")},
      {"broken UTF-8", QByteArray("1+2=\xE2\x28\xA1\r\n")},
  };
  for (const TCase& row : cases) {
    WriteBytes(SheetPath(), row.Bytes);
    MainWindow& window = Start();
    ASSERT_EQ(reporter_.Messages.size(), 1) << row.What;
    EXPECT_TRUE(reporter_.Messages[0].contains(SheetPath())) << row.What;
    EXPECT_TRUE(reporter_.Messages[0].contains(DataPath("num-1.txt"))) << row.What;
    EXPECT_EQ(window.WorksheetFile().Path(), DataPath("num-1.txt"));
    EXPECT_EQ(Sheet().Text(), "");
    Type("new work");
    ASSERT_TRUE(Close());
    EXPECT_EQ(ReadBytes(SheetPath()), row.Bytes) << row.What;
    EXPECT_EQ(ReadBytes(DataPath("num-1.txt")), "new work\r\n") << row.What;
    ASSERT_TRUE(QFile::remove(DataPath("num-1.txt")));
    reporter_.Messages.clear();
  }
}

TEST_F(WorksheetFileTest, AFolderOrAFifoIsRefusedWithoutWaiting) {
  QDir().mkpath(DataPath(""));
  ASSERT_TRUE(QFile::remove(IniPath()));
  ASSERT_EQ(::mkfifo(QFile::encodeName(SheetPath()).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(IniPath()).constData(), 0600), 0);
  Start();  // opening either FIFO would wait here for ever
  ASSERT_EQ(reporter_.Messages.size(), 2) << reporter_.Messages.join('|').toStdString();
  // The settings FIFO is kept aside and a fresh file made.
  EXPECT_TRUE(reporter_.Messages[0].contains(IniPath() + ".bad"));
  EXPECT_TRUE(reporter_.Messages[0].contains("not a regular file"));
  EXPECT_TRUE(reporter_.Messages[1].contains(SheetPath()));
  EXPECT_TRUE(reporter_.Messages[1].contains(QString::fromUtf8("不是普通文件")));
  window_.reset();
  ASSERT_TRUE(QFile::remove(SheetPath()));
  ASSERT_TRUE(QFile::remove(IniPath() + ".bad"));
  reporter_.Messages.clear();

  QDir().mkpath(SheetPath());
  Start();
  ASSERT_EQ(reporter_.Messages.size(), 1);
  EXPECT_TRUE(reporter_.Messages[0].contains("Is a directory"));
}

TEST_F(WorksheetFileTest, AnOversizedFileIsRefused) {
  WriteBytes(SheetPath(), "1+1\r\n");
  ASSERT_TRUE(QFile::resize(SheetPath(), TWorksheetFile::kMaxFileBytes + 1));  // sparse: no time, no disk
  Start();
  ASSERT_EQ(reporter_.Messages.size(), 1);
  EXPECT_TRUE(reporter_.Messages[0].contains(QString::fromUtf8("文件大于64 MiB")))
      << reporter_.Messages[0].toStdString();
  EXPECT_EQ(QFileInfo(SheetPath()).size(), TWorksheetFile::kMaxFileBytes + 1);
}

TEST_F(WorksheetFileTest, StaleTemporaryFilesAreRemovedAtTheStart) {
  const QString sheetLeftover = DataPath(".num.txt.saving-a1B2c3");
  const QString settingsLeftover = config_.filePath("quorvel/.options.ini.saving-a1B2c3");
  const QString settingsRunning = config_.filePath("quorvel/.options.ini.saving-Zz9Zz9");
  const QString unrelated = DataPath("num.txt.backup");
  for (const QString& path : {sheetLeftover, settingsLeftover, settingsRunning, unrelated})
    WriteBytes(path, "x");
  // Another window's settings write may still be running; one a minute old is not.
  const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
  QFile settings(settingsLeftover);
  ASSERT_TRUE(settings.open(QIODevice::ReadWrite));
  ASSERT_TRUE(settings.setFileTime(old, QFileDevice::FileModificationTime));
  settings.close();
  Start();
  EXPECT_FALSE(QFile::exists(sheetLeftover));
  EXPECT_FALSE(QFile::exists(settingsLeftover));
  EXPECT_TRUE(QFile::exists(settingsRunning));
  EXPECT_TRUE(QFile::exists(unrelated));
}

// ---- two windows -------------------------------------------------------------

TEST_F(WorksheetFileTest, ASecondWindowOnTheSameFileNeverWritesIt) {
  MainWindow& first = Start();
  Type("6*7");
  Enter(first);
  const QByteArray saved = ReadBytes(SheetPath());
  ASSERT_EQ(saved, "6*7=42\r\n\r\n");

  TRecordingReporter secondReporter;
  {
    MainWindow second(secondReporter, TWorksheetFile::DefaultPath());
    second.SetTerminate([] {});
    second.show();
    QApplication::processEvents();
    ASSERT_EQ(secondReporter.Messages.size(), 1);
    EXPECT_TRUE(secondReporter.Messages[0].contains(QString::fromUtf8("已在另一个Quorvel窗口")));
    EXPECT_TRUE(secondReporter.Messages[0].contains(SheetPath()));
    EXPECT_FALSE(second.StatusPanes()->Text().isEmpty());
    EXPECT_FALSE(second.WorksheetFile().Writable());
    EXPECT_EQ(second.Worksheet()->Text(), "6*7=42\n");
    // It still evaluates.
    QTest::keyClicks(second.Worksheet(), "1+1");
    Enter(second);
    EXPECT_EQ(second.Worksheet()->Text(), "6*7=42\n1+1=2\n");
    EXPECT_FALSE(second.StatusPanes()->Text().isEmpty());  // the evaluation's notice is gone, this stays
    QTest::keyClick(second.Worksheet(), Qt::Key_Escape);
    EXPECT_TRUE(second.close());
  }
  EXPECT_EQ(ReadBytes(SheetPath()), saved);
  EXPECT_TRUE(secondReporter.Questions.isEmpty());
  Type("more");
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(SheetPath()), "6*7=42\r\nmore\r\n");
}

// ---- failed saves ------------------------------------------------------------

// The worksheet's file turns into a folder: no save can replace it.
class FailedSaveTest : public WorksheetFileTest {
 protected:
  void SetUp() override {
    WorksheetFileTest::SetUp();
    Start();
    Type("precious");
    ASSERT_TRUE(QFile::remove(SheetPath()));
    ASSERT_TRUE(QDir().mkdir(SheetPath()));
  }
};

TEST_F(FailedSaveTest, AtCloseTryAgainThenStayKeepsTheWindowOpen) {
  reporter_.Choices = {TSaveChoice::TryAgain, TSaveChoice::Stay};
  EXPECT_FALSE(Close());
  ASSERT_EQ(reporter_.Questions.size(), 2);
  EXPECT_TRUE(reporter_.Questions[0].contains(SheetPath()));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(Sheet().Text(), "precious");
  EXPECT_EQ(Ini().count("fhigh"), 0u);

  ASSERT_TRUE(QDir().rmdir(SheetPath()));
  EXPECT_TRUE(Close());
  EXPECT_EQ(ReadBytes(SheetPath()), "precious\r\n");
}

TEST_F(FailedSaveTest, AtCloseSaveToAnotherFile) {
  const QString other = DataPath("rescued.txt");
  // A cancelled file dialog asks again; the chosen file then takes the worksheet.
  reporter_.Choices = {TSaveChoice::SaveElsewhere, TSaveChoice::SaveElsewhere};
  reporter_.FileNames = {QString(), other};
  EXPECT_TRUE(Close());
  EXPECT_EQ(reporter_.Questions.size(), 2);
  EXPECT_EQ(reporter_.Suggestions.size(), 2);
  EXPECT_EQ(ReadBytes(other), "precious\r\n");
  EXPECT_FALSE(Ini()["fhigh"].isEmpty());
}

TEST_F(FailedSaveTest, AtCloseCloseWithoutSaving) {
  reporter_.Choices = {TSaveChoice::CloseWithoutSaving};
  EXPECT_TRUE(Close());
  EXPECT_EQ(reporter_.Questions.size(), 1);
  EXPECT_TRUE(QFileInfo(SheetPath()).isDir());
  EXPECT_FALSE(Ini()["fhigh"].isEmpty());
}

TEST_F(FailedSaveTest, EscAsksTooAndStayKeepsTheProgram) {
  Press(Qt::Key_Escape);
  EXPECT_EQ(reporter_.Questions.size(), 1);
  EXPECT_EQ(terminations_, 0);
  reporter_.Choices = {TSaveChoice::CloseWithoutSaving};
  Press(Qt::Key_Escape);
  EXPECT_EQ(terminations_, 1);
}

TEST_F(FailedSaveTest, WhileSavingAsYouGoTheQuestionComesOnce) {
  const auto waitForSave = [] { WaitFor([] { return false; }, TWorksheetSaver::kPauseMilliseconds + 300); };
  waitForSave();
  ASSERT_EQ(reporter_.Questions.size(), 1);
  EXPECT_TRUE(window_->StatusPanes()->Text().contains(QString::fromUtf8("未保存")));
  Type(" more");
  waitForSave();
  EXPECT_EQ(reporter_.Questions.size(), 1);
  // Before the end it is asked again.
  reporter_.Choices = {TSaveChoice::Stay};
  EXPECT_FALSE(Close());
  EXPECT_EQ(reporter_.Questions.size(), 2);
  // Once a save works the notice goes.
  ASSERT_TRUE(QDir().rmdir(SheetPath()));
  Type("!");
  EXPECT_TRUE(WaitFor([&] { return ReadBytes(SheetPath()) == "precious more!\r\n"; }, 3000));
  EXPECT_FALSE(window_->StatusPanes()->Text().contains(QString::fromUtf8("未保存")));
}

// The session manager may forbid questions at logout: nothing modal may
// hold the logout up then.
TEST_F(FailedSaveTest, AtLogoutWithoutLeaveToAskTheFailureIsOnlyShown) {
  auto* saver = window_->findChild<TWorksheetSaver*>();
  ASSERT_NE(saver, nullptr);
  EXPECT_TRUE(saver->SaveAtLogout(false));
  EXPECT_TRUE(reporter_.Questions.isEmpty());
  EXPECT_TRUE(window_->StatusPanes()->Text().contains(QString::fromUtf8("未保存")));
  // With leave to ask, the question comes, and staying cancels the logout.
  reporter_.Choices = {TSaveChoice::Stay};
  EXPECT_FALSE(saver->SaveAtLogout(true));
  EXPECT_EQ(reporter_.Questions.size(), 1);
  reporter_.Choices = {TSaveChoice::CloseWithoutSaving};
  EXPECT_TRUE(saver->SaveAtLogout(true));
  EXPECT_EQ(reporter_.Questions.size(), 2);
  EXPECT_TRUE(QFileInfo(SheetPath()).isDir());
}

TEST_F(FailedSaveTest, CloseWithoutSavingWhileSavingAsYouGoCloses) {
  reporter_.Choices = {TSaveChoice::CloseWithoutSaving};
  EXPECT_TRUE(WaitFor([&] { return !window_->isVisible(); }, TWorksheetSaver::kPauseMilliseconds + 2000));
  EXPECT_EQ(reporter_.Questions.size(), 1);
  EXPECT_FALSE(Ini()["fhigh"].isEmpty());
}

// An earlier start that met the same unreadable file left its work in
// "num-N.txt": the newest readable one is opened again, not a new one.
TEST_F(WorksheetFileTest, AnUnreadableWorksheetReopensTheNewestWorkBesideIt) {
  WriteBytes(SheetPath(), QByteArray("1+2\0", 4));
  WriteBytes(DataPath("num-1.txt"), "older\r\n");
  WriteBytes(DataPath("num-3.txt"), QByteArray("1\0", 2));  // newest, but not text
  WriteBytes(DataPath("num-2.txt"), "newer\r\n");
  const QDateTime now = QDateTime::currentDateTime();
  const std::pair<const char*, int> ages[] = {{"num-1.txt", -300}, {"num-2.txt", -60}, {"num-3.txt", -5}};
  for (const auto& [name, seconds] : ages) {
    QFile file(DataPath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addSecs(seconds), QFileDevice::FileModificationTime));
  }
  MainWindow& window = Start();
  EXPECT_EQ(window.WorksheetFile().Path(), DataPath("num-2.txt"));
  EXPECT_EQ(Sheet().Text(), "newer");
  ASSERT_EQ(reporter_.Messages.size(), 1);
  EXPECT_TRUE(reporter_.Messages[0].contains(DataPath("num-2.txt")));
  EXPECT_TRUE(window.StatusPanes()->Text().contains("num-2.txt"))
      << window.StatusPanes()->Text().toStdString();
  Type("!");
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(DataPath("num-2.txt")), "newer!\r\n");
  EXPECT_FALSE(QFile::exists(DataPath("num-4.txt")));
}

// ---- another program changes the file ------------------------------------------

// The change is seen before the save that follows it at once, before any
// notice of the system could come.
TEST_F(WorksheetFileTest, ASaveNeverReplacesAVersionNobodySaw) {
  WriteBytes(SheetPath(), "1+1\r\n");
  MainWindow& window = Start();
  reporter_.ChangeChoices = {TChangeChoice::KeepMine};
  WriteBytes(SheetPath(), "THEIRS\r\n");
  Enter(window);
  ASSERT_EQ(reporter_.ChangeQuestions.size(), 1);
  EXPECT_TRUE(reporter_.ChangeQuestions[0].contains(SheetPath()));
  EXPECT_EQ(ReadBytes(SheetPath()), "1+1=2\r\n\r\n");
  const QStringList conflicts = QDir(DataPath("")).entryList({"num.txt.conflict-*"});
  ASSERT_EQ(conflicts.size(), 1);
  EXPECT_EQ(ReadBytes(DataPath(conflicts[0])), "THEIRS\r\n");
  EXPECT_TRUE(window.StatusPanes()->Text().contains(conflicts[0]))
      << window.StatusPanes()->Text().toStdString();
}

TEST_F(WorksheetFileTest, ReloadingTheirVersionKeepsMineInTheUndoRing) {
  WriteBytes(SheetPath(), "1+1\r\n");
  Start();
  Type(" mine");
  reporter_.ChangeChoices = {TChangeChoice::ReloadTheirs};
  WriteBytes(SheetPath(), "THEIRS\r\n");
  ASSERT_TRUE(WaitFor([&] { return Sheet().Text() == "THEIRS"; }, 3000)) << Sheet().Text().toStdString();
  EXPECT_EQ(reporter_.ChangeQuestions.size(), 1);
  QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), "1+1 mine");
  EXPECT_TRUE(QDir(DataPath("")).entryList({"num.txt.conflict-*"}).isEmpty());
}

TEST_F(WorksheetFileTest, TheSameBytesWrittenAgainAreNoChange) {
  WriteBytes(SheetPath(), "1+1\r\n");
  Start();
  Type(" mine");
  WriteBytes(SheetPath(), "1+1\r\n");  // a new modification time, the same bytes
  WaitFor([] { return false; }, TWorksheetWatcher::kSettleMilliseconds + 300);
  EXPECT_TRUE(reporter_.ChangeQuestions.isEmpty());
  EXPECT_EQ(Sheet().Text(), "1+1 mine");
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(SheetPath()), "1+1 mine\r\n");
  EXPECT_TRUE(QDir(DataPath("")).entryList({"num.txt.conflict-*"}).isEmpty());
}

// The window hears that a save on another thread is done a moment after
// the file is in place: a change another program made in that moment is
// one the window never saw, not part of its save.
TEST_F(WorksheetFileTest, AChangeRightAfterASaveIsNotTakenForTheSave) {
  WriteBytes(SheetPath(), "1+1\r\n");
  TWorksheetFile file(SheetPath());
  file.Open(true);
  QString error;
  ASSERT_TRUE(file.PrepareSave(&error)) << error.toStdString();
  TWrittenFile written;
  ASSERT_TRUE(WriteTextFile(SheetPath(), QStringLiteral("2+2"), &error, QStringLiteral("\r\n"), &written));
  QFile other(SheetPath());
  ASSERT_TRUE(other.open(QIODevice::Append));
  other.write("THEIRS\r\n");
  other.close();
  file.Saved(written);
  ASSERT_TRUE(file.ChangedOnDisk());
  ASSERT_TRUE(file.TheirText());
  EXPECT_EQ(*file.TheirText(), "2+2\nTHEIRS");
}

// ---- large sheets ---------------------------------------------------------------

// CR LF, LF and a lone CR each end a line, in any mix; one line break at
// the very end ends the last line and starts none.
TEST(TextFilesTest, EveryKindOfLineBreakEndsALine) {
  const struct {
    QByteArray Bytes;
    QString Text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb"},       {"a\nb\n", "a\nb"}, {"a\rb\r", "a\nb"}, {"a\r\n\r\nb", "a\n\nb"},
      {"a\r\r\nb\n\r", "a\n\nb\n"}, {"\r\n", ""},       {"\r\r", "\n"},     {"a", "a"},
  };
  for (const auto& row : cases) {
    const TTextFile file = DecodeTextFile(row.Bytes);
    ASSERT_EQ(file.Status, TTextFile::TStatus::Read) << row.Bytes.toStdString();
    EXPECT_EQ(file.Text, row.Text) << row.Bytes.toStdString();
  }
  // Many lines: each line break is one of its own.
  QByteArray many;
  for (int k = 0; k < 100000; ++k) many += QByteArray::number(k) + (k % 3 == 0 ? "\r" : "\r\n");
  const QStringList lines = DecodeTextFile(many).Text.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 100000);
  EXPECT_EQ(lines[99999], "99999");
  EXPECT_EQ(lines[3], "3");
}

// Lines "k*2=2k" up to Characters characters, each ended by CR LF.
QByteArray LargeSheet(qsizetype Characters) {
  QByteArray bytes;
  for (int k = 1; bytes.size() < Characters; ++k) bytes += QString("%1*2=%2\r\n").arg(k).arg(2 * k).toUtf8();
  return bytes;
}

// A text written a part at a time gives the same bytes as one encoded at
// once, a character of two UTF-16 units across the parts' seam included,
// and the digest of those bytes.
TEST(TextFilesTest, AWriteInPartsGivesTheBytesOfTheWholeText) {
  QTemporaryDir folder;
  const QString path = folder.filePath("num.txt");
  QString text;
  while (text.size() < 256 * 1024 - 1) text += QStringLiteral("12*3=36\n");
  text.truncate(256 * 1024 - 1);
  text += QString::fromUtf8("\xF0\x9F\x98\x80 end\n\n\u4E2D");
  for (const QString& lineBreak : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
    TWrittenFile written;
    ASSERT_TRUE(WriteTextFile(path, text, nullptr, lineBreak, &written));
    const QByteArray expected = QString(text + "\n").replace("\n", lineBreak).toUtf8();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_EQ(written.Digest, ContentDigest(expected));
  }
}

// A large worksheet comes in a part at a time; until it is whole nothing
// can change it and nothing is saved, not even by a close. Then the sheet
// has the keyboard.
TEST_F(WorksheetFileTest, ALargeWorksheetComesInPartByPartAndIsNeverSavedHalf) {
  const QByteArray bytes = LargeSheet(TSheetLoader::kLargeCharacters + 1000);
  WriteBytes(SheetPath(), bytes);
  // Shown, and no turn of the event loop yet.
  window_ = std::make_unique<MainWindow>(reporter_, TWorksheetFile::DefaultPath());
  MainWindow& window = *window_;
  window.show();
  ASSERT_FALSE(Sheet().isEnabled());
  EXPECT_LT(Sheet().blockCount(), bytes.count('\n'));
  EXPECT_TRUE(window.StatusPanes()->Text().contains(QString::fromUtf8("正在载入")))
      << window.StatusPanes()->Text().toStdString();
  ASSERT_TRUE(Close());  // before it is whole
  EXPECT_EQ(ReadBytes(SheetPath()), bytes);

  MainWindow& again = Start();
  ASSERT_TRUE(WaitFor([&] { return Sheet().isEnabled(); }, 20000));
  EXPECT_EQ(Sheet().Text().toUtf8(), QByteArray(bytes).replace("\r\n", "\n").chopped(1));
  EXPECT_EQ(Sheet().CaretLine(), Sheet().blockCount() - 1);
  // Disabled while its text came in, the sheet lost the keyboard to the
  // toolbar: the first keys typed went there.
  EXPECT_EQ(again.focusWidget(), &Sheet());
  EXPECT_FALSE(again.StatusPanes()->Text().contains(QString::fromUtf8("正在载入")));
  EXPECT_EQ(ReadBytes(SheetPath()), bytes);  // nothing to save yet
  Type("+1");
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(SheetPath()), bytes.chopped(2) + "+1\r\n");
}

// Saving as you go writes a large worksheet on another thread; a close
// that follows at once waits for that write and saves the newest text.
TEST_F(WorksheetFileTest, ALargeWorksheetIsSavedAsYouGoAndAtTheClose) {
  const QByteArray bytes = LargeSheet(TWorksheetSaver::kBackgroundCharacters + 1000);
  WriteBytes(SheetPath(), bytes);
  Start();
  ASSERT_TRUE(WaitFor([&] { return Sheet().isEnabled(); }, 20000));
  Type("+1");
  const QByteArray first = bytes.chopped(2) + "+1\r\n";
  EXPECT_TRUE(
      WaitFor([&] { return ReadBytes(SheetPath()) == first; }, TWorksheetSaver::kPauseMilliseconds + 5000));
  Type("0");
  WaitFor([] { return false; }, TWorksheetSaver::kPauseMilliseconds + 20);  // the next save under way
  Type("0");
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(SheetPath()), bytes.chopped(2) + "+100\r\n");
  EXPECT_TRUE(QDir(DataPath("")).entryList({"num.txt.conflict-*"}).isEmpty());
}

TEST_F(WorksheetFileTest, AStartThatCannotCreateTheFileOnlySaysSo) {
  const QString nowhere = QDir(data_.path()).filePath("no/such/folder/num.txt");
  Start(nowhere);
  ASSERT_EQ(reporter_.Messages.size(), 1);
  EXPECT_TRUE(reporter_.Messages[0].contains(QString::fromUtf8("无法创建工作表") + nowhere));
  EXPECT_FALSE(reporter_.Messages[0].contains(QString::fromUtf8("无法保存")));
  EXPECT_TRUE(reporter_.Questions.isEmpty());
}

}  // namespace
}  // namespace quorvel::test
