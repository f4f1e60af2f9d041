// The worksheet: Enter, the undo ring behind its keys and commands, and the
// number keypad.
#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>

#include "FindDialog.h"
#include "Keypad.h"
#include "LineEnter.h"
#include "MultipleUndo.h"
#include "StatusPanes.h"
#include "window/WindowFixture.h"

namespace quorvel::test {
namespace {

// Fixture whose helpers drive the worksheet through the same paths a user takes: typed keys,
// triggered actions and real mouse clicks on keypad buttons.
class WorksheetTest : public WindowTest {
 protected:
  // Start runs only after the base SetUp, so each test begins with a started window rather than a
  // bare fixture.
  void SetUp() override {
    WindowTest::SetUp();
    Start();
  }
  // The caret is left at the very end, so the Enter and typing in the tests act on the last line.
  void SetSheet(const QString& Text) {
    Sheet().setPlainText(Text);
    Sheet().moveCursor(QTextCursor::End);
  }
  // Line is a block number and Column is added to that block's start position, so PutCaret(0, 2)
  // on "12+3" puts the caret between "2" and "+".
  void PutCaret(int Line, int Column) {
    QTextCursor cursor(Sheet().document()->findBlockByNumber(Line));
    cursor.setPosition(cursor.position() + Column);
    Sheet().setTextCursor(cursor);
  }
  // Actions are found by object name and triggered directly, which goes through the same handler
  // as their menu entry or shortcut.
  void Command(const char* Name) { window_->findChild<QAction*>(Name)->trigger(); }
  void Click(const char* Key) {
    QTest::mouseClick(window_->KeypadWindow()->findChild<QPushButton*>(Key), Qt::LeftButton);
  }
  // With no position given, QTest double-clicks the centre of the viewport.
  void DoubleClickSheet() { QTest::mouseDClick(Sheet().viewport(), Qt::LeftButton); }
};

// The first Enter opens an empty second line; the second Enter then runs on that empty line and
// must still advance the ring by exactly one.
TEST_F(WorksheetTest, EnterTakesOneSnapshotEvenOnAnEmptyLine) {
  SetSheet(";x");
  Press(Qt::Key_Return);
  const int before = UndoRingState().Pos;
  Press(Qt::Key_Return);
  // The key's snapshot and the evaluation's are the same state: one slot.
  EXPECT_EQ(UndoRingState().Pos, before + 1);
  EXPECT_EQ(Sheet().toPlainText(), ";x\n\n");
}

// A line starting with ';' is passed over: the caret moves to block 1 and the reporter receives no
// message.
TEST_F(WorksheetTest, NotesAndEmptyLinesOnlyGetTheLineBreak) {
  SetSheet("; 1+2");
  Press(Qt::Key_Return);
  EXPECT_EQ(Sheet().toPlainText(), "; 1+2\n");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 1);
  EXPECT_TRUE(reporter_.Messages.isEmpty());
}

// Snapshots are taken before the space ("ab"), before Backspace ("ab cd") and before Delete ("ab
// c"), so three undos walk back through them in reverse order. Home takes none.
TEST_F(WorksheetTest, SnapshotKeysRecordBeforeTheyAct) {
  SetSheet("");
  const int before = UndoRingState().Pos;
  Type("ab cd");  // one space: one snapshot
  Press(Qt::Key_Backspace);
  Press(Qt::Key_Home);
  Press(Qt::Key_Delete);
  EXPECT_EQ(UndoRingState().Pos, before + 3);
  EXPECT_EQ(Sheet().toPlainText(), "b c");
  Command("EditUndo1");
  EXPECT_EQ(Sheet().toPlainText(), "ab c");
  Command("EditUndo1");
  EXPECT_EQ(Sheet().toPlainText(), "ab cd");
  Command("EditUndo1");
  EXPECT_EQ(Sheet().toPlainText(), "ab");
  Command("EditRedo1");
  EXPECT_EQ(Sheet().toPlainText(), "ab cd");
}

// The key event, not the action, is sent here; undoing to "one" shows Ctrl+Z lands on the ring's
// snapshot taken at the space.
TEST_F(WorksheetTest, CtrlZIsTheRingsUndo) {
  SetSheet("");
  Type("one two");
  QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().toPlainText(), "one");
}

// Each paste takes its own snapshot, so one undo removes only the second copy and a second undo
// returns to the empty sheet left by Cut.
TEST_F(WorksheetTest, EditCommandsSnapshotFirst) {
  SetSheet("alpha beta");
  Command("EditClear1");
  EXPECT_EQ(Sheet().toPlainText(), "");
  Command("EditUndo1");
  EXPECT_EQ(Sheet().toPlainText(), "alpha beta");

  Sheet().selectAll();
  Command("EditCut1");
  EXPECT_EQ(Sheet().toPlainText(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha beta");
  Command("EditPaste1");
  Command("EditPaste1");
  EXPECT_EQ(Sheet().toPlainText(), "alpha betaalpha beta");
  Command("EditUndo1");
  EXPECT_EQ(Sheet().toPlainText(), "alpha beta");
  Command("EditUndo1");
  EXPECT_EQ(Sheet().toPlainText(), "");
}

// QList comparison is order-sensitive, so Redo's two shortcuts must appear in exactly this order.
TEST_F(WorksheetTest, CommandsCarryTheirCaptionsAndShortcuts) {
  struct TExpected {
    const char* Name;
    const char* Caption;
    QList<QKeySequence> Shortcuts;
  };
  const TExpected commands[] = {
      {"EditUndo1", "撤销(&U)", {QKeySequence("Ctrl+Z")}},
      {"EditRedo1", "重做(&R)", {QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}},
      {"EditCut1", "剪切(&T)", {QKeySequence("Ctrl+X")}},
      {"EditCopy1", "复制(&C)", {QKeySequence("Ctrl+C")}},
      {"EditPaste1", "粘贴(&P)", {QKeySequence("Ctrl+V")}},
      {"EditClear1", "清除(&C)", {QKeySequence("Ctrl+D")}},
      {"SearchFind1", "查找(&F)...", {QKeySequence("Ctrl+F")}},
      {"SearchFindNext1", "Find &Next", {QKeySequence("F3")}},
  };
  for (const TExpected& command : commands) {
    auto* action = window_->findChild<QAction*>(command.Name);
    // The streamed name identifies the missing action, and ASSERT stops the loop before a null
    // action is used.
    ASSERT_NE(action, nullptr) << command.Name;
    EXPECT_EQ(action->text(), QString::fromUtf8(command.Caption));
    EXPECT_EQ(action->shortcuts(), command.Shortcuts) << command.Name;
  }
}

// ---- the keypad ------------------------------------------------------------

TEST_F(WorksheetTest, KeypadAppendsAtTheEndOfTheCaretsLine) {
  SetSheet("12+3\nsecond");
  PutCaret(0, 2);
  Click("BitBtn27");  // "7"
  EXPECT_EQ(Sheet().toPlainText(), "12+37\nsecond");
  EXPECT_EQ(Sheet().textCursor().position(), 5);
  // BitBtn9 inserts "00", and one undo takes the whole insertion away.
  SetSheet("1+");
  Click("BitBtn9");
  EXPECT_EQ(Sheet().toPlainText(), "1+00");
  Command("EditUndo1");
  EXPECT_EQ(Sheet().toPlainText(), "1+");
}

// The keypad's clear empties every line, not just the caret's, yet it is still a single ring step.
TEST_F(WorksheetTest, KeypadClearIsUndoneInOneStep) {
  SetSheet("a\nb\nc");
  Click("BitBtn5");
  EXPECT_EQ(Sheet().toPlainText(), "");
  Command("EditUndo1");
  EXPECT_EQ(Sheet().toPlainText(), "a\nb\nc");
}

// Walking nextInFocusChain from BitBtn27 checks all twenty captions and their 25×25 size in tab
// order; ASSERT ends the walk if the chain reaches a widget that is not a button.
TEST_F(WorksheetTest, KeypadHasItsTwentyKeysInFocusOrder) {
  Keypad* keypad = window_->KeypadWindow();
  EXPECT_EQ(keypad->size(), QSize(164, 132));
  EXPECT_TRUE(keypad->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(keypad->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  const QStringList order = {"7", "8", "9", "4", "5", "6",  "1", "2", "3", "0",
                             ".", "/", "*", "-", "+", "CL", "^", ")", "(", "00"};
  auto* first = keypad->findChild<QPushButton*>("BitBtn27");
  QWidget* button = first;
  for (const QString& caption : order) {
    ASSERT_NE(qobject_cast<QPushButton*>(button), nullptr);
    EXPECT_EQ(static_cast<QPushButton*>(button)->text(), caption);
    EXPECT_EQ(button->size(), QSize(25, 25));
    button = button->nextInFocusChain();
  }
  EXPECT_EQ(keypad->findChild<QPushButton*>("BitBtn34")->pos(), QPoint(38, 70));
  EXPECT_EQ(keypad->findChild<QPushButton*>("BitBtn1")->pos(), QPoint(131, 101));
}

TEST_F(WorksheetTest, DoubleClickTogglesTheDockedKeypad) {
  MainWindow& window = *window_;
  window.move(100, 60);
  // Moves are applied asynchronously, so the test waits until the frame is actually at (100, 60).
  ASSERT_TRUE(WaitFor([&] { return window.frameGeometry().topLeft() == QPoint(100, 60); }));
  Keypad* keypad = window.KeypadWindow();
  EXPECT_FALSE(keypad->isVisible());
  // Never shown yet: no offsets, so it sits on the window's own corner.
  EXPECT_EQ(keypad->pos(), QPoint(100, 60));
  DoubleClickSheet();
  ASSERT_TRUE(keypad->isVisible());
  // Docked means flush against the frame's right edge and 145 pixels below the window's top.
  const QPoint docked(100 + window.frameGeometry().width(), 60 + 145);
  EXPECT_EQ(keypad->pos(), docked);

  window.move(150, 90);
  // Moving the window by (50, 30) must shift the keypad by the same offset, keeping it docked.
  EXPECT_TRUE(WaitFor([&] { return keypad->pos() == docked + QPoint(50, 30); }));

  DoubleClickSheet();
  EXPECT_FALSE(keypad->isVisible());
  window.move(160, 100);  // hidden, it still follows
  EXPECT_TRUE(WaitFor([&] { return keypad->pos() == docked + QPoint(60, 40); }));
}

// Focus is checked by sending Return to whatever widget holds the keyboard; only if that is the
// worksheet does "1+2" get evaluated to "1+2=3".
TEST_F(WorksheetTest, KeypadButtonsLeaveTheKeyboardWithTheWorksheet) {
  window_->activateWindow();
  Sheet().setFocus();
  ASSERT_TRUE(WaitFor([&] { return Sheet().hasFocus(); }));
  DoubleClickSheet();
  SetSheet("");
  // Per the existing comment, these three buttons enter 1, + and 2.
  for (const char* key : {"BitBtn33", "BitBtn4", "BitBtn34"}) Click(key);  // 1 + 2
  EXPECT_TRUE(Sheet().hasFocus());
  // The "copy" switch is written off before Enter, so the expected text is checked with that
  // setting fixed.
  window_->Settings().WriteSwitch("copy", false);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return Sheet().Text() == "1+2=3\n"; })) << Sheet().Text().toStdString();
}

TEST_F(WorksheetTest, KeypadDocksOnTheLeftWhenTheRightEdgeHasNoRoom) {
  MainWindow& window = *window_;
  const QRect available = window.screen()->availableGeometry();
  Keypad* keypad = window.KeypadWindow();
  const auto onScreen = [&] { return available.contains(QRect(keypad->pos(), keypad->size())); };

  // This leaves 20 pixels between the frame and the screen's right edge, less than the keypad's
  // 164-pixel width.
  window.move(available.right() - window.frameGeometry().width() - 20, 60);
  ASSERT_TRUE(WaitFor([&] { return window.frameGeometry().right() > available.right() - 164; }));
  DoubleClickSheet();
  ASSERT_TRUE(keypad->isVisible());
  // With no room on the right, the keypad sits its own width (164) to the left of the frame, still
  // 145 below the top.
  EXPECT_EQ(keypad->pos(), QPoint(window.frameGeometry().left() - 164, 60 + 145));
  EXPECT_TRUE(onScreen());

  // Moved into a corner where neither side has room, it stays on the screen.
  window.move(available.left(), available.bottom() - 100);
  EXPECT_TRUE(WaitFor(onScreen));
}

// ---- find --------------------------------------------------------------------

TEST_F(WorksheetTest, FindAndFindNextSearchTheWorksheet) {
  // "a=" occurs on blocks 0 and 2, so Find Next alternates between them and wraps past the end.
  SetSheet("a=1\nb=2\na=3");
  Sheet().moveCursor(QTextCursor::Start);
  Sheet().setFocus();
  Command("SearchFind1");
  auto* dialog = window_->findChild<TFindDialog*>();
  ASSERT_TRUE(dialog->isVisible());
  QTest::keyClicks(dialog->findChild<QLineEdit*>(), "a=");
  QTest::keyClick(dialog->findChild<QLineEdit*>(), Qt::Key_Return);
  EXPECT_EQ(Sheet().textCursor().selectedText(), "a=");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 0);
  Command("SearchFindNext1");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 2);
  // Past the last one, on from the start, and the status pane says so.
  Command("SearchFindNext1");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 0);
  EXPECT_EQ(Sheet().textCursor().selectedText(), "a=");
  EXPECT_EQ(window_->StatusPanes()->Text(), QString::fromUtf8("已到末尾，从开头继续查找"));
  Command("SearchFindNext1");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 2);
  EXPECT_EQ(window_->StatusPanes()->Text(), "");
  // A text that is nowhere leaves the selection where it was.
  dialog->findChild<QLineEdit*>()->setText("zz");
  // A failed search keeps the previous selection on block 2, and the pane message names the
  // searched text.
  Command("SearchFindNext1");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 2);
  EXPECT_EQ(Sheet().textCursor().selectedText(), "a=");
  EXPECT_TRUE(window_->StatusPanes()->Text().contains("zz"));
}

// ---- status panes ----------------------------------------------------------

TEST(StatusPanesTest, ClockIsTwelveHourWithLeadingZeros) {
  // Hours use a 12-hour clock: 0 becomes 12 am, 12 stays 12 pm and 13 becomes 01 pm, with every
  // field padded to two digits. The Chinese forms put the day-half marker before the time instead
  // of after it.
  EXPECT_EQ(TStatusPanes::ClockText(QTime(13, 5, 9)), "01:05:09 pm");
  EXPECT_EQ(TStatusPanes::ClockText(QTime(0, 0, 0)), "12:00:00 am");
  EXPECT_EQ(TStatusPanes::ClockText(QTime(11, 59, 59)), "11:59:59 am");
  EXPECT_EQ(TStatusPanes::ClockText(QTime(12, 30, 0)), "12:30:00 pm");
  EXPECT_EQ(TStatusPanes::ClockText(QTime(13, 5, 9), TLanguage::SimplifiedChinese),
            QString::fromUtf8("下午 01:05:09"));
  EXPECT_EQ(TStatusPanes::ClockText(QTime(9, 0, 0), TLanguage::TraditionalChinese),
            QString::fromUtf8("上午 09:00:00"));
}

}  // namespace
}  // namespace quorvel::test
