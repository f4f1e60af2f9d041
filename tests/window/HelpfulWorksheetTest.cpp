// What the worksheet adds around Enter, through the real window: the live
// preview, the outcome in the status pane, recalculation (F9, Ctrl+Enter)
// and the results the lines read through ANS and Arr(k).
#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTextBlock>

#include "LivePreview.h"
#include "StatusPanes.h"
#include "window/EnterFixture.h"

namespace quorvel::test {
namespace {

class HelpfulWorksheetTest : public EnterTest {
 protected:
  void CaretTo(int Line) {
    QTextCursor caret(Sheet().document()->findBlockByNumber(Line));
    caret.movePosition(QTextCursor::EndOfBlock);
    Sheet().setTextCursor(caret);
  }
  void WaitForEvaluation() {
    ASSERT_TRUE(WaitFor([&] { return !window_->LineEnter()->Running(); }));
  }
  void Enter() {
    Press(Qt::Key_Return);
    WaitForEvaluation();
  }
  void Recalculate() {
    QTest::keyClick(&Sheet(), Qt::Key_F9);
    WaitForEvaluation();
  }
  void RecalculateLine() {
    QTest::keyClick(&Sheet(), Qt::Key_Return, Qt::ControlModifier);
    WaitForEvaluation();
  }
  // Types Text as an input method commits it (full-width forms too).
  void Commit(const QString& Text) {
    QInputMethodEvent event;
    event.setCommitString(Text);
    QApplication::sendEvent(&Sheet(), &event);
  }
  // Types Line on a fresh worksheet and returns the pane's text once the
  // preview is done.
  QString PreviewOf(const QString& Line) {
    SetSheet("");
    Commit(Line);
    EXPECT_TRUE(window_->LivePreview()->Pending());
    EXPECT_TRUE(WaitFor([&] { return !window_->LivePreview()->Pending(); }));
    EXPECT_EQ(Sheet().Text(), Line);
    return Panes().Text();
  }
  TStatusPanes& Panes() { return *window_->StatusPanes(); }
  // The characters marked as where compile errors were found, each as
  // "line:column:character" (lines and UTF-16 columns from 0).
  QStringList Marks() {
    QCoreApplication::processEvents();  // an edit drops the marks from the event loop
    QStringList marks;
    for (const QTextEdit::ExtraSelection& mark : Sheet().extraSelections()) {
      EXPECT_EQ(mark.format.underlineStyle(), QTextCharFormat::WaveUnderline);
      const QTextCursor& c = mark.cursor;
      marks << QString("%1:%2:%3")
                   .arg(c.block().blockNumber())
                   .arg(c.selectionStart() - c.block().position())
                   .arg(c.selectedText());
    }
    return marks;
  }
  static QString MessageOf(const char* Line) {
    return QString::fromStdString(EvaluateLine(Line, TLineSettings{}).Message);
  }
};

TEST_F(HelpfulWorksheetTest, ThePreviewShowsWhatEnterWouldWriteAndWritesNothing) {
  Set("copy", "0");
  Set("coop", "0");
  QGuiApplication::clipboard()->setText("before");
  const struct {
    const char* Line;
    QString Preview;
  } cases[] = {
      {"2/3", "= 0.666666666666667"},
      {"（1+2）×3", "= 9"},
      {"1+(2", MessageOf("1+(2")},
      {"cso(1)", QString::fromUtf8("cso 不是函数，是想写 cos 吗？; ") + MessageOf("cso(1)")},
      {"1/x", QString::fromUtf8("除数为零")},
      {"sqrt(x-1)", QString::fromUtf8("无效运算")},
      {"exp(x+100000)", QString::fromUtf8("溢出")},
      // Over its budget the run is stopped.
      {"FF(0,1,x,1e12,x)", QString::fromUtf8("…")},
      // None for a note, and none for a line that draws random numbers.
      {"; 2+2", ""},
      {"rnd(1)+1", ""},
  };
  for (const auto& row : cases) EXPECT_EQ(PreviewOf(QString::fromUtf8(row.Line)), row.Preview) << row.Line;
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(HelpfulWorksheetTest, ThePreviewFollowsTheLineBeingTyped) {
  Type("3*4");
  ASSERT_TRUE(WaitFor([&] { return !window_->LivePreview()->Pending(); }));
  EXPECT_EQ(Panes().Text(), "= 12");
  Type("+1");
  ASSERT_TRUE(WaitFor([&] { return !window_->LivePreview()->Pending(); }));
  EXPECT_EQ(Panes().Text(), "= 13");
  // The caret leaves the line: its preview goes.
  SetSheet("7*6\n1+1");
  ASSERT_TRUE(WaitFor([&] { return !window_->LivePreview()->Pending(); }));
  EXPECT_EQ(Panes().Text(), "= 2");
  Press(Qt::Key_Up);
  EXPECT_EQ(Panes().Text(), "");
  // A line evaluated before its preview came gets the evaluation's report.
  SetSheet("1/x");
  QTest::keyClick(&Sheet(), Qt::Key_Return, Qt::ControlModifier);
  WaitForEvaluation();
  WaitFor([] { return false; }, TLivePreview::kPause.count() + 100);
  EXPECT_EQ(Panes().Text(), QString::fromUtf8("第1行：除数为零"));
}

TEST_F(HelpfulWorksheetTest, TheStatusPaneNamesTheOutcomeOfEnterUntilTheNextEdit) {
  const struct {
    const char* Line;
    QString Report;
  } cases[] = {
      {"1+(2", QString::fromUtf8("第3行：") + MessageOf("1+(2")},
      {"1/x", QString::fromUtf8("第3行：除数为零")},
      {"sqrt(x-1)", QString::fromUtf8("第3行：无效运算")},
      {"exp(x+100000)", QString::fromUtf8("第3行：溢出")},
      {"2+2", ""},
      // What is wrong, before the compiler's message.
      {"sni(1)", QString::fromUtf8("第3行：sni 不是函数，是想写 sin 吗？; ") + MessageOf("sni(1)")},
      {"2 3", QString::fromUtf8("第3行：两个数之间缺少运算符：2 3; ") + MessageOf("2 3")},
      {"5 x", QString::fromUtf8("第3行：数和名称之间缺少运算符：5 x；相乘请写 5*x; ") + MessageOf("5 x")},
  };
  for (const auto& row : cases) {
    SetSheet("1+1\n2\n" + QString::fromUtf8(row.Line));
    Enter();
    EXPECT_EQ(Panes().Text(), row.Report) << row.Line;
  }
  // A function the worksheet defines above is one; below, it is not yet.
  SetSheet("sq(x) := x*x\nsq(2 3)");
  Enter();
  EXPECT_TRUE(Panes().Text().startsWith(QString::fromUtf8("第2行：两个数之间缺少运算符：2 3; ")))
      << Panes().Text().toStdString();
  SetSheet("sq(3)\nsq(x) := x*x");
  CaretTo(0);
  Enter();
  EXPECT_TRUE(Panes().Text().startsWith(
      QString::fromUtf8("第1行：sq 不是函数；函数可在本行以上用 sq(x) := ... 定义; ")))
      << Sheet().toPlainText().toStdString() << "|" << Panes().Text().toStdString();
  SetSheet("1/x");
  Enter();
  ASSERT_FALSE(Panes().Text().isEmpty());
  // Moving about keeps it; the next edit clears it.
  Press(Qt::Key_Up);
  EXPECT_FALSE(Panes().Text().isEmpty());
  Press(Qt::Key_Delete);
  EXPECT_EQ(Panes().Text(), "");

  // A line stopped with Esc.
  SetSheet("FF(0,1,x,1e12,x)");
  Press(Qt::Key_Return);
  ASSERT_TRUE(window_->LineEnter()->Running());
  Press(Qt::Key_Escape);
  WaitForEvaluation();
  EXPECT_EQ(Panes().Text(), QString::fromUtf8("第1行：已停止"));
  EXPECT_EQ(terminations_, 0);
}

TEST_F(HelpfulWorksheetTest, ALongReportEndsInAnEllipsisAndNeverWidensTheWindow) {
  window_->resize(420, 300);
  QApplication::processEvents();
  const int width = window_->width();
  SetSheet("5 x+cso(1)+2 3+sni(2)");
  Enter();
  QApplication::processEvents();
  auto* pane = window_->findChild<QLabel*>("TextPane");
  ASSERT_NE(pane, nullptr);
  EXPECT_GT(pane->fontMetrics().horizontalAdvance(Panes().Text()), width);
  EXPECT_EQ(window_->width(), width);
  EXPECT_TRUE(pane->text().endsWith(QString::fromUtf8("…"))) << pane->text().toStdString();
  EXPECT_EQ(pane->toolTip(), Panes().Text());
}

TEST_F(HelpfulWorksheetTest, F9RecalculatesTheLinesBelowAnEditedOneAndOneUndoTakesItBack) {
  const QString before = QString::fromUtf8("1+2=3\nANS*2=6\n; note\nArr(1)+Arr(2)=9\n1/y=5\nx");
  SetSheet(before);
  // The first line is edited after it was evaluated.
  CaretTo(0);
  Press(Qt::Key_Home);
  Press(Qt::Key_Delete);
  Type("5");
  const QString edited = QString::fromUtf8("5+2=3\nANS*2=6\n; note\nArr(1)+Arr(2)=9\n1/y=5\nx");
  ASSERT_EQ(Sheet().Text(), edited);
  Recalculate();
  EXPECT_EQ(Sheet().Text(), QString::fromUtf8("5+2=7\nANS*2=14\n; note\nArr(1)+Arr(2)=21\n1/y=5\nx"));
  // The line that failed kept its text and is named.
  EXPECT_EQ(Panes().Text(), QString::fromUtf8("第5行：除数为零"));
  QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), edited);

  // The same through the pop-up menu's command, with nothing failing.
  SetSheet("2*3=5\nANS+1=0");
  QAction* command = nullptr;
  for (QAction* action : Sheet().actions())
    if (action->objectName() == "RecalculateAll") command = action;
  ASSERT_NE(command, nullptr);
  command->trigger();
  WaitForEvaluation();
  EXPECT_EQ(Sheet().Text(), "2*3=6\nANS+1=7");
  EXPECT_EQ(Panes().Text(), QString::fromUtf8("已重新计算2行"));
}

TEST_F(HelpfulWorksheetTest, CtrlEnterRecalculatesTheCaretsLineAlone) {
  SetSheet("1+1=5\n2+2=5\n2/3");
  CaretTo(1);
  RecalculateLine();
  EXPECT_EQ(Sheet().Text(), "1+1=5\n2+2=4\n2/3");
  EXPECT_EQ(Sheet().textCursor().blockNumber(), 1);
  EXPECT_TRUE(Sheet().textCursor().atBlockEnd());
  // A line without a result gets one, and no line break.
  CaretTo(2);
  RecalculateLine();
  EXPECT_EQ(Sheet().Text(), "1+1=5\n2+2=4\n2/3=0.666666666666667");
  EXPECT_TRUE(Sheet().textCursor().atEnd());
  SetSheet("1/x");
  RecalculateLine();
  EXPECT_EQ(Sheet().Text(), "1/x");
  EXPECT_EQ(Panes().Text(), QString::fromUtf8("第1行：除数为零"));
}

TEST_F(HelpfulWorksheetTest, LinesReadEarlierResultsAtFullPrecisionWhileTheyStandAsWritten) {
  Set("precision", "2");
  SetSheet("");
  Type("2/3");
  Enter();
  Type("ANS*3");
  Enter();
  Type("Arr(1)*300");
  Enter();
  // 2/3 is read in full, not as the 0.67 written (2.01, 201.00); a value
  // the general form writes as a whole number is written as one.
  EXPECT_EQ(Sheet().Text(), "2/3=0.67\nANS*3=2\nArr(1)*300=200\n");
  // A result changed by hand is read as it now stands.
  CaretTo(0);
  Press(Qt::Key_Backspace);
  Type("8");
  CaretTo(1);
  RecalculateLine();
  EXPECT_EQ(Sheet().LineText(1), "ANS*3=2.04");
  // A worksheet read from text has only the written results.
  SetSheet("2/3=0.67\nANS*3");
  Enter();
  EXPECT_EQ(Sheet().LineText(1), "ANS*3=2.01");
}

TEST_F(HelpfulWorksheetTest, TheStatusBarShowsTheCaretsLineNumber) {
  SetSheet("a\nb\nc");
  EXPECT_EQ(Panes().LineNumberShown(), QString::fromUtf8("行 3"));
  Press(Qt::Key_Up);
  EXPECT_EQ(Panes().LineNumberShown(), QString::fromUtf8("行 2"));
  CaretTo(0);
  EXPECT_EQ(Panes().LineNumberShown(), QString::fromUtf8("行 1"));
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

TEST_F(HelpfulWorksheetTest, EnterMarksTheCharacterWhereTheCompileErrorWasFound) {
  struct TCase {
    const char* Line;
    const char* Mark;  // empty: nothing marked
  };
  const TCase cases[] = {
      {"1+(2", "0:2:("},
      {"（1+2", "0:0:（"},              // rewritten by the forgiving reading
      {"（1）+2$", "0:5:$"},            // after rewritten characters
      {"sh(1)++2", "0:6:+"},            // a help name read as a longer one
      {"heaviside(1+)", "0:12:)"},      // a bracket the reading wrote more after
      {"Arr(1)+*2", "0:7:*"},           // through the Arr binding
      {"sin(1) MOD  MOD 2", "0:12:M"},  // MOD read as one character
      {"sqrt(-1)", ""},                 // no character of the line is at fault
  };
  for (const TCase& row : cases) {
    const QString line = QString::fromUtf8(row.Line);
    SetSheet(line);
    Enter();
    // The line and the specified error line are as they would be unmarked.
    EXPECT_EQ(Sheet().LineText(0), line);
    EXPECT_EQ(Sheet().LineText(1), MessageOf(row.Line)) << row.Line;
    const QStringList expected = *row.Mark == 0 ? QStringList() : QStringList{QString::fromUtf8(row.Mark)};
    EXPECT_EQ(Marks(), expected) << row.Line;
  }
  // The mark goes with the user's next edit, and with the next evaluation.
  SetSheet("2*(3");
  Enter();
  ASSERT_EQ(Marks(), QStringList{"0:2:("});
  Type("1");
  EXPECT_TRUE(Marks().isEmpty());
  SetSheet("1+1\n2*(3");
  Enter();
  ASSERT_EQ(Marks(), QStringList{"1:2:("});
  CaretTo(0);
  RecalculateLine();
  EXPECT_EQ(Sheet().LineText(0), "1+1=2");
  EXPECT_TRUE(Marks().isEmpty());
  // Undo takes back the text and leaves no mark behind it.
  SetSheet("1+)");
  Enter();
  ASSERT_EQ(Marks().size(), 1);
  QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), "1+)");
  EXPECT_TRUE(Marks().isEmpty());
}

TEST_F(HelpfulWorksheetTest, RecalculationAndThePreviewMarkTheCharacterToo) {
  SetSheet("1+2=3\n4**-1=5\n2*3=0");
  Recalculate();
  EXPECT_EQ(Sheet().Text(), "1+2=3\n4**-1=5\n2*3=6");
  EXPECT_EQ(Marks(), QStringList{"1:3:-"});

  SetSheet("1+1\nx y");
  RecalculateLine();
  EXPECT_EQ(Sheet().Text(), "1+1\nx y");
  EXPECT_EQ(Marks(), QStringList{"1:1: "});

  EXPECT_FALSE(PreviewOf(QString::fromUtf8("（2+3）)")).isEmpty());
  EXPECT_EQ(Marks(), QStringList{QString::fromUtf8("0:5:)")});
  Type("1");
  EXPECT_TRUE(Marks().isEmpty());
  EXPECT_TRUE(WaitFor([&] { return !window_->LivePreview()->Pending(); }));
  EXPECT_EQ(Marks(), QStringList{QString::fromUtf8("0:5:)")});
}

TEST_F(HelpfulWorksheetTest, NamesDefinedAboveALineGiveEnterF9AndThePreviewTheSameValue) {
  SetSheet("r := 2\nr*10");
  Enter();
  EXPECT_EQ(Sheet().toPlainText(), "r := 2\nr*10=20\n");
  // The definition above is edited: F9 recalculates the line that uses it.
  CaretTo(0);
  Type("0");
  Recalculate();
  EXPECT_EQ(Sheet().toPlainText(), "r := 20\nr*10=200\n");
  // Enter on the edited definition writes its value; the preview of a line
  // below agrees with what Enter then writes.
  CaretTo(0);
  Type("0");
  Enter();
  EXPECT_TRUE(Sheet().toPlainText().startsWith("r := 200=200\n")) << Sheet().toPlainText().toStdString();
  Sheet().moveCursor(QTextCursor::End);
  Commit("r+1");
  ASSERT_TRUE(WaitFor([&] { return !window_->LivePreview()->Pending(); }));
  EXPECT_EQ(Panes().Text(), "= 201");
  Enter();
  EXPECT_TRUE(Sheet().toPlainText().contains("\nr+1=201\n")) << Sheet().toPlainText().toStdString();

  // A function: Enter leaves its line and says it is defined.
  Type("f(x) := x*r");
  Enter();
  EXPECT_EQ(Panes().Text(), QString::fromUtf8("已定义 f(x)"));
  Type("f(2)+TOTAL");
  Enter();
  // TOTAL: 200 (line 3, r*10 recalculated) + 201; the definitions do not count.
  EXPECT_TRUE(Sheet().toPlainText().contains("\nf(x) := x*r\nf(2)+TOTAL=801\n"))
      << Sheet().toPlainText().toStdString();

  // A name without a value: the result is written, and the pane says so.
  Type("a*2");
  Enter();
  EXPECT_TRUE(Sheet().toPlainText().endsWith("a*2=0\n"));
  EXPECT_EQ(Panes().Text(), QString::fromUtf8("第7行：a 没有值，按 0 计算"));
}

}  // namespace
}  // namespace quorvel::test
