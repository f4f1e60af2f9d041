// The window without the mouse: the keys that reach every page, the
// toolbar's Alt+letter keys in each language, the tooltips that name the
// keys, and the toolbar's highlight that follows the page shown.
#include <QComboBox>
#include <QStackedWidget>
#include <QToolButton>

#include "HelpPage.h"
#include "PlotPage.h"
#include "SettingsPage.h"
#include "window/WindowFixture.h"

namespace quorvel::test {
namespace {

// Each test starts the window through StartIn, then sends keys with Key and checks the result with
// Shown and Highlighted.
class KeyboardTest : public WindowTest {
 protected:
  MainWindow& StartIn(const QString& Lang) {
    // Every option is stored, so only the language varies between starts. The precision of 0 is
    // what lets the Up key in the first test be checked as a change to "1".
    WriteIni("[option]\nprecision=0\nsave=0\ncopy=1\ncoop=1\ntop=1\nfont=12\nlang=" + Lang + "\n");
    MainWindow& window = Start();
    window.activateWindow();
    // Keys go to QApplication::focusWidget(). Without an active window there may be none, and the
    // focus checks in the tests would fail.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    return window;
  }
  // A key pressed wherever the keyboard is.
  void Key(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    // Falls back to the window when no widget has focus, so the key is still delivered.
    QTest::keyClick(focus != nullptr ? focus : window_.get(), static_cast<Qt::Key>(Key), Modifiers);
  }
  QWidget* Shown() { return window_->Pages()->currentWidget(); }
  QToolButton* Button(const char* Name) { return window_->findChild<QToolButton*>(Name); }
  // The page buttons that are highlighted.
  QStringList Highlighted() {
    QStringList names;
    // Names come back in this fixed order, so a one-entry list means exactly that button is
    // checked. RzToolButton4 is left out because it shows no page.
    for (const char* name : {"RzToolButton5", "RzToolButton1", "RzToolButton3", "PlotButton"})
      if (Button(name)->isChecked()) names << name;
    return names;
  }
};

TEST_F(KeyboardTest, F1AndCtrlCommaReachHelpAndSettingsAndTheKeyboardGoesAlong) {
  MainWindow& window = StartIn("zh-CN");
  Key(Qt::Key_F1);
  EXPECT_EQ(Shown(), window.HelpPage());
  EXPECT_EQ(QApplication::focusWidget(), window.HelpPage());
  Key(Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(Shown(), window.SettingsPage());
  // The first control of the page has the keyboard: the decimals.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "RzSpinEdit1");
  Key(Qt::Key_Up);
  // With the decimals box focused, Up raises the stored precision from 0 to 1 at once.
  EXPECT_EQ(Ini()["precision"], "1");
}

TEST_F(KeyboardTest, F6AndCtrlTabStepThroughThePagesInTheToolbarsOrder) {
  MainWindow& window = StartIn("zh-CN");
  // The window starts on the worksheet, so the first F6 reaches the settings page. The fourth
  // wraps back to the worksheet, which is why Ctrl+Tab can walk the same order again.
  const QList<QWidget*> order = {window.SettingsPage(), window.HelpPage(), window.PlotPage(),
                                 window.Worksheet()};
  for (QWidget* expected : order) {
    Key(Qt::Key_F6);
    EXPECT_EQ(Shown(), expected);
  }
  for (QWidget* expected : order) {
    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Shown(), expected);
  }
  // From the worksheet, Shift+F6 steps back one page to the plot, and Ctrl+Shift+Backtab one more
  // to help.
  Key(Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(Shown(), window.PlotPage());
  Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Shown(), window.HelpPage());
}

TEST_F(KeyboardTest, EveryToolbarButtonHasItsAltLetterInEachLanguage) {
  struct TButton {
    const char* Name;
    Qt::Key Letter;
  };
  const TButton buttons[] = {{"RzToolButton1", Qt::Key_S},
                             {"RzToolButton3", Qt::Key_H},
                             {"PlotButton", Qt::Key_P},
                             {"RzToolButton5", Qt::Key_C}};
  for (const char* lang : {"zh-CN", "zh-TW", "en"}) {
    SCOPED_TRACE(lang);
    MainWindow& window = StartIn(lang);
    for (const TButton& button : buttons) {
      const QKeySequence mnemonic = QKeySequence::mnemonic(Button(button.Name)->text());
      // The Alt key is read from the translated caption. For example, a caption ending "(&S)"
      // yields Alt+S, the same as "&Settings".
      EXPECT_EQ(mnemonic, QKeySequence(Qt::ALT | button.Letter)) << button.Name;
      Key(button.Letter, Qt::AltModifier);
      // A mnemonic clicks its button a moment later, as a click would look.
      EXPECT_TRUE(WaitFor([&] { return Highlighted() == QStringList{button.Name}; })) << button.Name;
    }
    // The last key pressed in the loop is Alt+C, which leaves the worksheet shown.
    EXPECT_EQ(Shown(), window.Worksheet());
    EXPECT_EQ(QKeySequence::mnemonic(Button("RzToolButton4")->text()), QKeySequence(Qt::ALT | Qt::Key_X));
    // The window is destroyed before the next StartIn rewrites the settings and starts another.
    window_.reset();
  }
}

TEST_F(KeyboardTest, ToolbarTooltipsNameTheirKeys) {
  StartIn("en");
  const std::pair<const char*, QStringList> tips[] = {
      {"RzToolButton5", {"Enter", "F9", "Ctrl+Enter"}},
      {"RzToolButton1", {"Ctrl+,"}},
      {"RzToolButton3", {"F1"}},
      {"RzToolButton4", {"Esc"}},
      {"PlotButton", {"F5"}},
  };
  for (const auto& [name, keys] : tips)
    for (const QString& key : keys)
      EXPECT_TRUE(Button(name)->toolTip().contains(key)) << name << " " << key.toStdString();
}

TEST_F(KeyboardTest, TheHighlightFollowsThePageShown) {
  MainWindow& window = StartIn("zh-CN");
  EXPECT_EQ(Highlighted(), QStringList{"RzToolButton5"});
  QAction* plotKey = window.findChild<QAction*>("PlotAction");
  // The plot action toggles: the first trigger shows the plot, and the second returns to the
  // worksheet.
  plotKey->trigger();
  EXPECT_EQ(Highlighted(), QStringList{"PlotButton"});
  plotKey->trigger();
  EXPECT_EQ(Highlighted(), QStringList{"RzToolButton5"});
  // A click on the button of the page shown leaves it highlighted.
  QTest::mouseClick(Button("RzToolButton5"), Qt::LeftButton);
  EXPECT_EQ(Highlighted(), QStringList{"RzToolButton5"});
  window.ShowHelp();
  EXPECT_EQ(Highlighted(), QStringList{"RzToolButton3"});
  window.ShowSettings();
  window.findChild<QComboBox*>("LanguageChoice")->setCurrentIndex(3);
  // Item 3 switches the language. Delivering the posted LanguageChange events lets the toolbar
  // retranslate before the check, which shows the switch keeps the settings button highlighted.
  QApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(Highlighted(), QStringList{"RzToolButton1"});
}

}  // namespace
}  // namespace quorvel::test
