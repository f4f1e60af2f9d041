#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <deque>
#include <random>

#include "MultipleUndo.h"
#include "window/QtTestApp.h"

namespace quorvel {
namespace {

class MultipleUndoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::TestApp(); }
  void SetUp() override {
    memo_.setLineWrapMode(QPlainTextEdit::NoWrap);
    ASSERT_TRUE(InitUndoRing(12));
  }
  void TearDown() override { FreeUndoRing(); }

  // Records the shown state, then shows Next: an editing step.
  void Edit(const QString& Next) {
    ASSERT_TRUE(SaveUndoSnapshot(&memo_));
    memo_.setPlainText(Next);
  }
  QString Undo() {
    EXPECT_TRUE(RestoreUndoSnapshot(&memo_, true));
    return memo_.toPlainText();
  }
  QString Redo() {
    EXPECT_TRUE(RestoreUndoSnapshot(&memo_, false));
    return memo_.toPlainText();
  }

  QPlainTextEdit memo_;
};

TEST_F(MultipleUndoTest, WorkedExampleStepByStep) {
  memo_.setPlainText("A");
  Edit("B");
  Edit("C");
  Edit("D");
  EXPECT_EQ(UndoRingState().Pos, 3);

  EXPECT_EQ(Undo(), "C");
  EXPECT_EQ(UndoRingState().Pos, 4);  // D was kept for Redo
  EXPECT_EQ(UndoRingState().Depth, 2);
  EXPECT_EQ(Undo(), "B");
  EXPECT_EQ(Undo(), "A");
  EXPECT_EQ(UndoRingState().Depth, 4);
  EXPECT_EQ(Redo(), "B");
  EXPECT_EQ(Redo(), "C");
  EXPECT_EQ(Redo(), "D");
  EXPECT_EQ(UndoRingState().RedoCount, 3);
  EXPECT_EQ(Redo(), "D");
  EXPECT_EQ(UndoRingState().Depth, 1);
  EXPECT_EQ(UndoRingState().RedoCount, 0);

  ASSERT_TRUE(SaveUndoSnapshot(&memo_));
  EXPECT_EQ(UndoRingState().Depth, 0);
  EXPECT_EQ(UndoRingState().RedoCount, 0);
}

TEST_F(MultipleUndoTest, RedoWithoutUndoChangesNothing) {
  memo_.setPlainText("A");
  Edit("B");
  EXPECT_EQ(Redo(), "B");
  EXPECT_EQ(UndoRingState().Depth, 0);
  EXPECT_EQ(UndoRingState().RedoCount, 0);
}

TEST_F(MultipleUndoTest, UndoStopsAtTheOldestRecordedState) {
  memo_.setPlainText("A");
  Edit("B");
  Edit("C");
  EXPECT_EQ(Undo(), "B");
  EXPECT_EQ(Undo(), "A");
  // No slot before A was ever written: the worksheet must not go blank.
  EXPECT_EQ(Undo(), "A");
  EXPECT_EQ(Redo(), "B");
  EXPECT_EQ(Redo(), "C");
}

TEST_F(MultipleUndoTest, UndoAfterNoEditsKeepsTheWorksheet) {
  memo_.setPlainText("only");
  EXPECT_EQ(Undo(), "only");
  EXPECT_EQ(Redo(), "only");
}

TEST_F(MultipleUndoTest, AFullRingAllowsElevenUndoSteps) {
  memo_.setPlainText("S0");
  for (int i = 1; i <= 15; ++i) Edit(QString("S%1").arg(i));
  // The first Undo keeps S15, so the ring then holds S4 ... S15.
  for (int step = 1; step <= 11; ++step) EXPECT_EQ(Undo(), QString("S%1").arg(15 - step)) << step;
  EXPECT_EQ(Undo(), "S4");
  EXPECT_EQ(UndoRingState().Depth, 12);
  for (int step = 1; step <= 11; ++step) EXPECT_EQ(Redo(), QString("S%1").arg(4 + step)) << step;
  EXPECT_EQ(Redo(), "S15");
}

TEST_F(MultipleUndoTest, UndoAfterRedoStepsBackFromTheRedoneState) {
  memo_.setPlainText("A");
  Edit("B");
  Edit("C");
  Edit("D");
  EXPECT_EQ(Undo(), "C");
  EXPECT_EQ(Undo(), "B");
  EXPECT_EQ(Undo(), "A");
  EXPECT_EQ(Redo(), "B");
  EXPECT_EQ(Undo(), "A");
  EXPECT_EQ(Undo(), "A");
  EXPECT_EQ(Redo(), "B");
  EXPECT_EQ(Redo(), "C");
  EXPECT_EQ(Undo(), "B");
  EXPECT_EQ(Redo(), "C");
  EXPECT_EQ(Redo(), "D");
  EXPECT_EQ(Redo(), "D");
  EXPECT_EQ(Undo(), "C");
}

TEST_F(MultipleUndoTest, RedoneStatesDoNotUseUpTheUndoLimit) {
  memo_.setPlainText("S0");
  for (int i = 1; i <= 12; ++i) Edit(QString("S%1").arg(i));
  for (int step = 0; step < 11; ++step) Undo();
  ASSERT_EQ(memo_.toPlainText(), "S1");
  for (int step = 0; step < 5; ++step) Redo();
  ASSERT_EQ(memo_.toPlainText(), "S6");
  for (int step = 1; step <= 5; ++step) EXPECT_EQ(Undo(), QString("S%1").arg(6 - step));
  EXPECT_EQ(Undo(), "S1");
}

// Any mix of edits, Undo and Redo shows only recorded states, in order.
TEST_F(MultipleUndoTest, RandomSequencesFollowTheHistory) {
  std::mt19937 random(4711);
  std::deque<QString> history;  // the recorded states, oldest first
  int shown = -1;               // index into history; -1: the live text
  QString live = "state 0";
  int next = 1;
  // A state equal to the newest one recorded takes no place of its own.
  const auto record = [&](const QString& State) {
    if (!history.empty() && history.back() == State) return;
    history.push_back(State);
    if (history.size() > 12) history.pop_front();
  };
  memo_.setPlainText(live);
  for (int step = 0; step < 3000; ++step) {
    switch (random() % 3) {
      case 0:
        record(memo_.toPlainText());
        live = QString("state %1").arg(next++);
        shown = -1;
        Edit(live);
        break;
      case 1:
        if (shown < 0) {
          record(live);
          shown = static_cast<int>(history.size()) - 1;
        }
        if (shown > 0) --shown;
        Undo();
        break;
      default:
        if (shown >= 0 && shown + 1 < static_cast<int>(history.size())) ++shown;
        Redo();
        break;
    }
    const QString expected = shown < 0 ? live : history[shown];
    ASSERT_EQ(memo_.toPlainText(), expected) << "step " << step;
  }
}

// The same with edits as the editor makes them, a part of the text at a
// time: typing, deleting, replacing a stretch across lines, characters that
// are not plain text; and the whole text read through the ring meanwhile.
TEST_F(MultipleUndoTest, RandomPartialEditsFollowTheHistory) {
  std::mt19937 random(815);
  std::deque<QString> history;
  int shown = -1;
  const auto record = [&](const QString& State) {
    if (!history.empty() && history.back() == State) return;
    history.push_back(State);
    if (history.size() > 12) history.pop_front();
  };
  const QStringList inserts = {
      "x", "12+3", "\n", QString::fromUtf8("\u00A0"), QString::fromUtf8("\U0001D70B"), ""};
  QStringList lines;
  for (int i = 0; i < 3000; ++i) lines << QString("%1*3+1=%2").arg(i).arg(3 * i + 1);
  memo_.setPlainText(lines.join('\n'));
  const auto raw = [this] { return memo_.document()->toRawText(); };
  for (int step = 0; step < 1500; ++step) {
    const int choice = static_cast<int>(random() % 5);
    if (choice <= 2) {
      if (choice == 0 || shown >= 0) {
        record(raw());
        ASSERT_TRUE(SaveUndoSnapshot(&memo_));
        shown = -1;
      }
      const int length = memo_.document()->characterCount() - 1;
      QTextCursor edit(memo_.document());
      const int at = static_cast<int>(random() % static_cast<unsigned>(length + 1));
      edit.setPosition(at);
      const int span =
          random() % 4 == 0 ? static_cast<int>(random() % 200000) : static_cast<int>(random() % 3);
      edit.setPosition(std::min(length, at + span), QTextCursor::KeepAnchor);
      edit.insertText(inserts[static_cast<int>(random() % inserts.size())]);
    } else if (choice == 3) {
      if (shown < 0) {
        record(raw());
        shown = static_cast<int>(history.size()) - 1;
      }
      if (shown > 0) --shown;
      ASSERT_TRUE(RestoreUndoSnapshot(&memo_, true));
    } else {
      if (shown >= 0 && shown + 1 < static_cast<int>(history.size())) ++shown;
      ASSERT_TRUE(RestoreUndoSnapshot(&memo_, false));
    }
    if (shown >= 0) {
      ASSERT_EQ(raw(), history[shown]) << "step " << step;
    }
    // The whole text as the ring reads it, mostly from what it knows.
    if (step % 7 == 0) {
      ASSERT_EQ(WholeText(&memo_).ToString(), raw().replace(QChar::ParagraphSeparator, u'\n'))
          << "step " << step;
    }
  }
}

// An Undo rewrites only what changed: the lines around the change keep
// what the editor holds with them, and the document reports one small change.
TEST_F(MultipleUndoTest, UndoRewritesOnlyTheChangedPart) {
  QStringList lines;
  for (int i = 0; i < 20000; ++i) lines << QString("%1*3+1").arg(i);
  memo_.setPlainText(lines.join('\n'));
  QTextBlock kept = memo_.document()->findBlockByNumber(10);
  kept.setUserState(42);
  ASSERT_TRUE(SaveUndoSnapshot(&memo_));
  QTextCursor edit(memo_.document()->findBlockByNumber(15000));
  edit.insertText("7+");
  int changed = -1;
  QObject::connect(memo_.document(), &QTextDocument::contentsChange,
                   [&changed](int, int Removed, int Added) { changed = std::max(Removed, Added); });
  EXPECT_EQ(Undo(), lines.join('\n'));
  EXPECT_GE(changed, 0);
  EXPECT_LT(changed, 100);
  EXPECT_EQ(memo_.document()->findBlockByNumber(10).userState(), 42);
  EXPECT_EQ(Redo().section('\n', 15000, 15000), "7+15000*3+1");
}

// Text the program put in (a worksheet loaded whole, or a part at a time)
// is known to the ring as the document holds it, whatever its line breaks;
// a note that does not fit what the document holds is not taken.
TEST_F(MultipleUndoTest, TextThatTheProgramPutInIsUndoneTo) {
  const QString nbsp = QString::fromUtf8("\u00A0");
  const struct {
    QString First, Part;
  } rows[] = {
      {"1+1=2\n2+2=4", "\n3+3=6\n"},
      {"a\r\nb\rc", "\r\nd" + nbsp + "e\r"},
      {QString("x") + QChar(0x2029) + "y", QString("\n") + QChar(0xFDD0) + "z" + QChar(0xFDD1)},
      {"", "\n\n"},
      {"p\r\nq", ""},
  };
  for (const auto& row : rows) {
    // Longer than a piece of the ring: a misplaced piece would show.
    const QString first = row.First.repeated(30000);
    memo_.setPlainText(first);
    NoteProgramText(&memo_, first, true);
    QTextCursor tail(memo_.document());
    tail.movePosition(QTextCursor::End);
    tail.insertText(row.Part);
    NoteProgramText(&memo_, row.Part, false);
    const QString loaded = memo_.document()->toRawText();
    ASSERT_TRUE(SaveUndoSnapshot(&memo_));
    // All of it replaced, so that the Undo writes back what the ring holds.
    QTextCursor edit(memo_.document());
    edit.select(QTextCursor::Document);
    edit.insertText("#");
    Undo();
    EXPECT_EQ(memo_.document()->toRawText(), loaded) << row.First.toStdString();
  }
  // A note of text the document does not hold at its end.
  memo_.setPlainText("one");
  NoteProgramText(&memo_, "one", true);
  NoteProgramText(&memo_, "two", false);
  ASSERT_TRUE(SaveUndoSnapshot(&memo_));
  memo_.setPlainText("three");
  EXPECT_EQ(Undo(), "one");
}

TEST_F(MultipleUndoTest, UndoRestoresFirstVisibleLineAndSelection) {
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QString("line %1").arg(i);
  memo_.setPlainText(lines.join('\n'));
  memo_.resize(300, 200);
  memo_.show();
  QApplication::processEvents();

  QTextCursor cursor = memo_.textCursor();
  cursor.setPosition(memo_.document()->findBlockByNumber(50).position() + 3);
  cursor.setPosition(cursor.position() + 3, QTextCursor::KeepAnchor);
  memo_.setTextCursor(cursor);
  memo_.verticalScrollBar()->setValue(40);
  const int start = memo_.textCursor().selectionStart();
  ASSERT_EQ(memo_.verticalScrollBar()->value(), 40);

  Edit(lines.mid(0, 100).join('\n'));
  memo_.verticalScrollBar()->setValue(0);
  memo_.moveCursor(QTextCursor::Start);

  Undo();
  EXPECT_EQ(memo_.toPlainText(), lines.join('\n'));
  EXPECT_EQ(memo_.verticalScrollBar()->value(), 40);
  EXPECT_EQ(memo_.textCursor().selectionStart(), start);
  EXPECT_EQ(memo_.textCursor().selectionEnd(), start + 3);
  EXPECT_EQ(memo_.textCursor().selectedText(), "e 5");
}

TEST_F(MultipleUndoTest, TheSameTextTwiceTakesOneSlotWithTheNewerSelection) {
  memo_.setPlainText("A");
  Edit("B");
  ASSERT_TRUE(SaveUndoSnapshot(&memo_));
  memo_.selectAll();
  ASSERT_TRUE(SaveUndoSnapshot(&memo_));
  EXPECT_EQ(UndoRingState().Pos, 2);
  memo_.setPlainText("C");
  EXPECT_EQ(Undo(), "B");
  EXPECT_EQ(memo_.textCursor().selectedText(), "B");
  EXPECT_EQ(Undo(), "A");
  // A no-break space is a text of its own, not a blank.
  memo_.setPlainText(QString::fromUtf8("a\u00A0b"));
  ASSERT_TRUE(SaveUndoSnapshot(&memo_));
  memo_.setPlainText("a b");
  EXPECT_EQ(Undo(), QString::fromUtf8("a b"));  // toPlainText() shows it as a blank...
  EXPECT_EQ(memo_.document()->toRawText(), QString::fromUtf8("a\u00A0b"));  // ...the text holds it
}

TEST_F(MultipleUndoTest, OperationsFailWithoutARing) {
  FreeUndoRing();
  EXPECT_FALSE(SaveUndoSnapshot(&memo_));
  EXPECT_FALSE(RestoreUndoSnapshot(&memo_, true));
  EXPECT_FALSE(InitUndoRing(0));
}

}  // namespace
}  // namespace quorvel
