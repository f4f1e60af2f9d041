// What a newcomer meets in the first hour: a worksheet file of their own
// (its name in the title, its line ends kept, its bare expressions evaluated
// at once), a full-width note mark, and a help page that names the keys.
#include <QAction>

#include "HelpPage.h"
#include "LineEnter.h"
#include "StatusPanes.h"
#include "window/WindowFixture.h"

namespace quorvel::test {
namespace {

class EverydayTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteIni("[option]\nprecision=0\nsave=0\ncopy=1\ncoop=1\ntop=1\nfont=12\n");
  }
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(&Sheet(), Key, Modifiers);
    ASSERT_TRUE(WaitFor([&] { return !window_->LineEnter()->Running(); }));
  }
  QString Named(const QString& Name) const { return data_.filePath(Name); }
};

TEST_F(EverydayTest, ANamedFileShowsItsNameAndKeepsItsLineEnds) {
  struct TCase {
    const char* Name;
    QByteArray Before;
    QByteArray After;  // once its line and then "2*3" are evaluated
  };
  const TCase cases[] = {
      {"lf.txt", "1+1\n", "1+1=2\n2*3=6\n\n"},
      {"crlf.txt", "1+1\r\n", "1+1=2\r\n2*3=6\r\n\r\n"},
      {"none.txt", "", "2*3=6\r\n\r\n"},  // a new sheet
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.Before.isEmpty()) WriteBytes(Named(c.Name), c.Before);
    MainWindow& window = Start(Named(c.Name));
    EXPECT_TRUE(window.windowTitle().startsWith(QString(c.Name) + " - "))
        << window.windowTitle().toStdString();
    if (!c.Before.isEmpty()) Key(Qt::Key_Return);
    QTest::keyClicks(&Sheet(), "2*3");
    Key(Qt::Key_Return);
    ASSERT_TRUE(Close());
    EXPECT_EQ(ReadBytes(Named(c.Name)), c.After);
  }
  // The usual worksheet keeps the usual title.
  EXPECT_EQ(Start().windowTitle(), "Quorvel V4.73");
}

TEST_F(EverydayTest, ShiftF9EvaluatesEveryBareExpressionAsOneUndoStep) {
  Start();
  const QString bare = QString::fromUtf8("1+1\nANS*10\n; a note\n2+2=4\n\nArr(1)+Arr(2)\n(1");
  Sheet().setPlainText(bare);
  Key(Qt::Key_F9, Qt::ShiftModifier);
  // Top to bottom, each line reading the results above it; a line with a
  // result and the note are left alone, and the line that fails is named.
  EXPECT_EQ(Sheet().Text(), QString::fromUtf8("1+1=2\nANS*10=20\n; a note\n2+2=4\n\nArr(1)+Arr(2)=22\n(1"));
  EXPECT_TRUE(window_->StatusPanes()->Text().startsWith(QString::fromUtf8("第7行：")))
      << window_->StatusPanes()->Text().toStdString();
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), bare);
  auto* command = window_->findChild<QAction*>("EvaluateAll");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
}

TEST_F(EverydayTest, AFullWidthSemicolonStartsANote) {
  Start();
  const QString note = QString::fromUtf8("；1+2 全角分号");
  Sheet().setPlainText(note);
  Sheet().moveCursor(QTextCursor::End);
  Key(Qt::Key_Return);
  EXPECT_EQ(Sheet().Text(), note + "\n");
  EXPECT_TRUE(reporter_.Messages.isEmpty());
  // F9 and Shift+F9 pass it by as well.
  Key(Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(Sheet().Text(), note + "\n");
}

TEST_F(EverydayTest, TheHelpPageNamesTheFormsAndTheKeysInEachLanguage) {
  for (const char* lang : {"zh-CN", "zh-TW", "en"}) {
    SCOPED_TRACE(lang);
    WriteIni(QString("[option]\nprecision=0\nsave=0\ncopy=1\ncoop=1\ntop=1\nfont=12\nlang=%1\n").arg(lang));
    MainWindow& window = Start();
    window.ShowHelp();
    const QString help = window.HelpPage()->toPlainText();
    for (const char* named :
         {"IF(", "FF(a,b,x,f)", "FF(a,b,x,n,f)", "F5", "F9", "Shift+F9", "Ctrl+Enter", "Ctrl+F", "Esc", "F1"})
      EXPECT_TRUE(help.contains(named)) << named;
    for (const char* gone : {"网上", "網上", "online"})
      EXPECT_FALSE(help.contains(QString::fromUtf8(gone))) << gone;
    window_.reset();
  }
}

}  // namespace
}  // namespace quorvel::test
