// Every edit the program makes is one undo step of its own: the typing
// before it and the typing after it stay apart from it.
#include <QClipboard>
#include <QPushButton>
#include <functional>

#include "Keypad.h"
#include "window/EnterFixture.h"

namespace quorvel::test {
namespace {

class UndoStepsTest : public EnterTest {
 protected:
  // Waits until the evaluation started by Enter or F9 is over, so that the next key and the text
  // checks see its result.
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(&Sheet(), Key, Modifiers);
    ASSERT_TRUE(WaitFor([&] { return !window_->LineEnter()->Running(); }));
  }
  void Undo() { Key(Qt::Key_Z, Qt::ControlModifier); }
};

// For each row, the sheet is set, the program edits it, and then text is typed. Each Ctrl+Z must
// undo one step, giving the listed texts in order. In the Enter row, "1+1" becomes "1+1=2\n" and
// then "1+1=2\n2+2". The first Ctrl+Z gives "1+1=2\n" and the second gives "1+1".
TEST_F(UndoStepsTest, EachProgramEditThenTypingTakesOneCtrlZEach) {
  struct TCase {
    const char* Name;
    QString Sheet;                // caret at its end
    QString Clipboard;            // for the pastes
    std::function<void()> Edits;  // the program's edits
    QString Typed;                // typed after them
    QStringList AfterEachUndo;    // the worksheet after each Ctrl+Z
  };
  const auto paste = [this] { Key(Qt::Key_V, Qt::ControlModifier); };
  const auto f9 = [this] { Key(Qt::Key_F9); };
  const TCase cases[] = {
      {"Enter", "1+1", "", [this] { Key(Qt::Key_Return); }, "2+2", {"1+1=2\n", "1+1"}},
      {"F9", "1+1=5\n", "", f9, "2+2", {"1+1=2\n", "1+1=5\n"}},
      {"Ctrl+Enter", "3*3", "", [this] { Key(Qt::Key_Return, Qt::ControlModifier); }, "+1", {"3*3=9", "3*3"}},
      {"keypad CL",
       "a\nb",
       "",
       [this] {
         // The keypad's CL button is found by its object name; it empties the sheet, as the row's
         // first undo result shows.
         QTest::mouseClick(window_->KeypadWindow()->findChild<QPushButton*>("BitBtn5"), Qt::LeftButton);
       },
       "7",
       {"", "a\nb"}},
      {"paste", "", "5*5", paste, "+1", {"5*5", ""}},
      {"paste then F9",
       "",
       "1+1=0",
       [&] {
         // Paste and F9 are two separate steps: "1+1=0" is pasted, F9 rewrites it to "1+1=2", and
         // three undos are needed.
         paste();
         f9();
       },
       "x",
       {"1+1=2", "1+1=0", ""}},
      {"Ctrl+A Delete",
       "abc",
       "",
       [this] {
         Key(Qt::Key_A, Qt::ControlModifier);
         Key(Qt::Key_Delete);
       },
       "2+2",
       {"", "abc"}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    SetSheet(row.Sheet);
    // Set on every row, even to empty, so that an earlier row's pasted text cannot carry over.
    QGuiApplication::clipboard()->setText(row.Clipboard);
    row.Edits();
    Type(row.Typed);
    for (const QString& expected : row.AfterEachUndo) {
      Undo();
      EXPECT_EQ(Sheet().Text(), expected);
    }
  }
}

TEST_F(UndoStepsTest, RedoWalksForwardThroughTheSameSteps) {
  SetSheet("2*4");
  Key(Qt::Key_Return);
  Type("1");
  Undo();
  Undo();
  ASSERT_EQ(Sheet().Text(), "2*4");
  // Ctrl+Y first redoes Enter's result, then the typed "1".
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), "2*4=8\n");
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Sheet().Text(), "2*4=8\n1");
}

}  // namespace
}  // namespace quorvel::test
