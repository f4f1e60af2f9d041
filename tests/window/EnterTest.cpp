// Enter in the worksheet, through the real window and line evaluation.
#include <QClipboard>
#include <QSpinBox>
#include <QTextBlock>

#include "LineEnter.h"
#include "LivePreview.h"
#include "MultipleUndo.h"
#include "StatusPanes.h"
#include "window/EnterFixture.h"

namespace quorvel::test {
namespace {

struct TEnterCase {
  const char* Line;
  const char* Precision;
  const char* After;  // the worksheet after Enter
};

TEST_F(EnterTest, LinesOfTheWorksheet) {
  const TEnterCase cases[] = {
      {"", "0", "\n"},
      {"; 1+2", "0", "; 1+2\n"},
      {"   ", "0", "   =0\n"},
      {"1+2", "0", "1+2=3\n"},
      {"1+2", "2", "1+2=3\n"},
      {"10/4", "2", "10/4=2.50\n"},
      {"2/3", "0", "2/3=0.666666666666667\n"},
      {"0.00001*1", "0", "0.00001*1=1E-5\n"},
      {"1+2=3", "0", "1+2=3=1\n"},
      {"x+1", "0", "x+1=1\n"},
      {"1/x", "3", "1/x\n"},
  };
  for (const TEnterCase& row : cases) {
    Set("precision", row.Precision);
    SetSheet(row.Line);
    Enter();
    EXPECT_EQ(Sheet().toPlainText(), QString(row.After)) << row.Line << " at precision " << row.Precision;
    EXPECT_EQ(Sheet().textCursor().blockNumber(), Sheet().document()->blockCount() - 1) << row.Line;
  }
  EXPECT_TRUE(reporter_.Messages.isEmpty());
}

TEST_F(EnterTest, TheWholeLineIsEvaluatedWhereverTheCaretIs) {
  SetSheet("7*6\n; below");
  QTextCursor caret(Sheet().document()->firstBlock());
  caret.setPosition(1);
  Sheet().setTextCursor(caret);
  Enter();
  EXPECT_EQ(Sheet().toPlainText(), "7*6=42\n\n; below");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 1);
}

TEST_F(EnterTest, CopyPutsTheResultOnTheLineBelowAndCoopOnTheClipboard) {
  Set("copy", "0");
  Set("coop", "0");
  QGuiApplication::clipboard()->setText("before");
  SetSheet("1+2");
  Enter();
  EXPECT_EQ(Sheet().toPlainText(), "1+2=3\n3\n");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 2);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "3");
}

TEST_F(EnterTest, ACompileErrorIsAppendedAndNothingIsCopied) {
  Set("coop", "0");
  QGuiApplication::clipboard()->setText("before");
  SetSheet("1+(2\nlast");
  QTextCursor caret(Sheet().document()->firstBlock());
  Sheet().setTextCursor(caret);
  Enter();
  const QStringList lines = Sheet().toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "1+(2");
  EXPECT_EQ(lines[1], "last");
  EXPECT_FALSE(lines[2].isEmpty());  // the message
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(EnterTest, SettingsAreReadAfreshAtEveryEnter) {
  SetSheet("1/8");
  Enter();
  window_->findChild<QSpinBox*>("RzSpinEdit1")->setValue(2);
  Type("1/8");
  Enter();
  EXPECT_EQ(Sheet().toPlainText(), "1/8=0.125\n1/8=0.13\n");
}

TEST_F(EnterTest, ABadPrecisionIsReportedAndTheLineIsLeftAlone) {
  Set("precision", "two");
  SetSheet("1+2");
  Enter();
  EXPECT_EQ(Sheet().toPlainText(), "1+2");
  ASSERT_EQ(reporter_.Messages.size(), 1);
  EXPECT_TRUE(reporter_.Messages[0].startsWith(QString::fromUtf8("“two”不是有效的整数值")));
}

TEST_F(EnterTest, EveryUndoUndoesOneEvaluationOrTheTypingBeforeIt) {
  SetSheet("");
  QStringList shown = {""};  // the worksheet after each Enter
  for (int i = 1; i <= 11; ++i) {
    Type(QString("%1*2").arg(i));
    Enter();
    shown << Sheet().Text();
  }
  // Each Enter is two steps: the first Undo takes back what it wrote, the
  // next the line typed before it. The ring's twelve places hold the last
  // six Enters and the newest state.
  QStringList expected;
  for (int line = 11; line >= 6; --line) {
    expected << shown[line - 1] + QString("%1*2").arg(line);
    if (line > 6) expected << shown[line - 1];
  }
  for (int step = 0; step < expected.size(); ++step) {
    QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Sheet().Text(), expected[step]) << "step " << step + 1;
  }
  QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), expected.back());
  // Redo on either of its keys.
  QTest::keyClick(&Sheet(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), shown[6]);
  QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Sheet().Text(), shown[6] + "7*2");
}

TEST_F(EnterTest, CopyingAfterEnterDoesNotSwallowAnUndo) {
  SetSheet("2*3");
  Enter();
  ASSERT_EQ(Sheet().Text(), "2*3=6\n");
  QTest::keyClick(&Sheet(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), "2*3");
  EXPECT_EQ(Sheet().textCursor().position(), 3);
}

TEST_F(EnterTest, EnterNeverDeletesTheSelection) {
  // A failing run and a note: the line stays, the break goes in at the caret.
  const struct {
    const char* Line;
    const char* After;
  } cases[] = {{"1/x", "1/x\n"}, {"; a note", "; a note\n"}};
  for (const auto& row : cases) {
    SetSheet(row.Line);
    QTextCursor selection(Sheet().document());
    selection.setPosition(1);
    selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    Sheet().setTextCursor(selection);
    Enter();
    EXPECT_EQ(Sheet().Text(), row.After) << row.Line;
  }
}

TEST_F(EnterTest, APastedLineSeparatorEndsALineLikeAnyLineBreak) {
  for (const char16_t separator : {u'\u2028', u'\u2029'}) {
    SetSheet("");
    QGuiApplication::clipboard()->setText(QStringLiteral("1+1") + QChar(separator) + QStringLiteral("2+2"));
    QTest::keyClick(&Sheet(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Sheet().LineCount(), 2);
    Enter();
    EXPECT_EQ(Sheet().Text(), "1+1\n2+2=4\n");
    QTextCursor first(Sheet().document());
    Sheet().setTextCursor(first);
    Enter();
    EXPECT_EQ(Sheet().Text(), "1+1=2\n\n2+2=4\n");
  }
}

TEST_F(EnterTest, ANoBreakSpaceStaysOne) {
  const QString line = QString::fromUtf8("1\u00A0+\u00A02");
  SetSheet(line);
  EXPECT_EQ(Sheet().Text(), line);
  EXPECT_EQ(Sheet().Lines(), QStringList{line});
}

TEST_F(EnterTest, ALineOverOneMebibyteIsNotEvaluated) {
  // Three UTF-8 bytes a character: over the limit in bytes, not in characters.
  const QString line = QString(static_cast<qsizetype>(kMaxLineBytes / 3 + 1), QChar(u'\u8BA1'));
  SetSheet(line);
  Press(Qt::Key_Return);
  EXPECT_FALSE(window_->LineEnter()->Running());
  EXPECT_EQ(Sheet().Text(), line + "\n");
  EXPECT_TRUE(window_->StatusPanes()->Text().contains(QString::fromUtf8("不计算")));
  EXPECT_TRUE(reporter_.Messages.isEmpty());
}

// ---- long lines --------------------------------------------------------------

class LongLineTest : public EnterTest {
 protected:
  TStatusPanes& Panes() { return *window_->StatusPanes(); }
};

TEST_F(LongLineTest, EscStopsALongLineAndTheWindowStaysResponsive) {
  SetSheet("FF(0,1,x,1e12,x)");
  Press(Qt::Key_Return);
  ASSERT_TRUE(window_->LineEnter()->Running());
  // The event loop runs on: the notice comes and typed keys wait in turn.
  EXPECT_TRUE(WaitFor([&] { return Panes().Text().contains("Esc"); }, 3000));
  // The preview the line was due when Enter came does not cover the notice.
  WaitFor([] { return false; }, (TLivePreview::kPause + TLivePreview::kBudget).count() + 300);
  EXPECT_TRUE(Panes().Text().contains("Esc")) << Panes().Text().toStdString();
  Type("abc");
  Press(Qt::Key_Return);
  EXPECT_EQ(Sheet().toPlainText(), "FF(0,1,x,1e12,x)");

  Press(Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !window_->LineEnter()->Running(); }, 5000));
  EXPECT_EQ(terminations_, 0);
  // The stopped line is left as it was; the waiting keys came after it.
  EXPECT_EQ(Sheet().toPlainText(), "FF(0,1,x,1e12,x)\nabc=0\n");
  // abc has no value: the only word of the pane is that notice.
  EXPECT_TRUE(Panes().Text().contains("abc")) << Panes().Text().toStdString();

  Type("2+2");
  Enter();
  EXPECT_EQ(Sheet().toPlainText(), "FF(0,1,x,1e12,x)\nabc=0\n2+2=4\n");
}

TEST_F(LongLineTest, AnEscRightAfterTheOneThatStoppedALineDoesNotEndTheProgram) {
  SetSheet("FF(0,1,x,1e12,x)");
  Press(Qt::Key_Return);
  ASSERT_TRUE(window_->LineEnter()->Running());
  Press(Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !window_->LineEnter()->Running(); }, 5000));
  Press(Qt::Key_Escape);  // pressed twice, to be sure the line stops
  EXPECT_EQ(terminations_, 0);
  WaitFor([] { return false; }, MainWindow::kEscapeGraceMilliseconds + 100);
  Press(Qt::Key_Escape);
  EXPECT_EQ(terminations_, 1);
  EXPECT_EQ(ReadBytes(SheetPath()), "FF(0,1,x,1e12,x)\r\n\r\n");
}

TEST_F(LongLineTest, TheResultGoesToTheEvaluatedLineAndNoKeyIsLost) {
  // Runs long enough to finish aside (10^8 passes of its loop), short enough for a test.
  const QString longLine = "FF(0,1,x,1e8,1)+6";
  SetSheet(longLine);
  Press(Qt::Key_Return);
  const bool aside = window_->LineEnter()->Running();
  Type("1+1");
  Press(Qt::Key_Return);
  Type("3*3");
  ASSERT_TRUE(WaitFor([&] { return !window_->LineEnter()->Running(); }, 60000));
  EXPECT_TRUE(Sheet().toPlainText() == longLine + "=7\n1+1=2\n3*3")
      << Sheet().toPlainText().right(30).toStdString();
  EXPECT_TRUE(aside) << "the line finished before the keys were typed; nothing waited";
}

TEST_F(LongLineTest, ClosingDuringALongLineStopsItAndSavesTheWorksheet) {
  SetSheet("FF(0,1,x,1e12,x)");
  Press(Qt::Key_Return);
  ASSERT_TRUE(window_->LineEnter()->Running());
  ASSERT_TRUE(Close());
  // The line as it was, and the Enter key's line break.
  EXPECT_EQ(ReadBytes(SheetPath()), "FF(0,1,x,1e12,x)\r\n\r\n");
}

}  // namespace
}  // namespace quorvel::test
