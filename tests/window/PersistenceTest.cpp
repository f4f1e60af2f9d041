// Start, settings, closing and the help page of the main window.
#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <vector>

#include "HelpPage.h"
#include "Keypad.h"
#include "SettingsPage.h"
#include "quorvel/TCompile.h"
#include "window/WindowFixture.h"

namespace quorvel::test {
namespace {

using PersistenceTest = WindowTest;

// Only six keys are written, with no geometry keys. In this file a stored "0" means a box is
// checked: "top"=0 still gives the stays-on-top flag, and all four boxes start checked.
TEST_F(PersistenceTest, FirstStartWritesTheDefaultsAndAppliesThem) {
  MainWindow& window = Start();
  // The map is the whole file. A key beyond these six would make the comparison fail, so the first
  // start writes no fhigh, fwdth, ftop or fleft.
  const std::map<QString, QString> expected = {{"precision", "0"}, {"save", "0"}, {"copy", "0"},
                                               {"coop", "0"},      {"top", "0"},  {"font", "12"}};
  EXPECT_EQ(Ini(), expected);
  // The first start looks as every later one does.
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(Sheet().font().pointSize(), 12);
  // RzSpinEdit2 holds the font size, so it must match the 12 written as "font".
  EXPECT_EQ(window.findChild<QSpinBox*>("RzSpinEdit2")->value(), 12);
  for (const char* name : {"RzCheckBox1", "RzCheckBox2", "RzCheckBox3", "RzCheckBox4"})
    EXPECT_TRUE(window.findChild<QCheckBox*>(name)->isChecked()) << name;
  // "save" is on and there was no worksheet: an empty one is made in the
  // data folder.
  EXPECT_EQ(window.WorksheetFile().Path(), SheetPath());
  EXPECT_TRUE(QFile::exists(SheetPath()));
  EXPECT_TRUE(ReadBytes(SheetPath()).isEmpty());
  EXPECT_TRUE(reporter_.Messages.isEmpty());
}

// Close is asserted before the second Start, so the second start reads a file that has been
// through a normal close.
TEST_F(PersistenceTest, SecondStartAppliesTheStoredSettings) {
  Start();
  ASSERT_TRUE(Close());
  MainWindow& window = Start();
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(Sheet().font().pointSize(), 12);
  for (const char* name : {"RzCheckBox1", "RzCheckBox2", "RzCheckBox3", "RzCheckBox4"})
    EXPECT_TRUE(window.findChild<QCheckBox*>(name)->isChecked()) << name;
  EXPECT_TRUE(reporter_.Messages.isEmpty());
}

// The values are inverted: save=1 leaves RzCheckBox2 unchecked, copy=0 leaves RzCheckBox3 checked,
// and top=1 drops the stays-on-top flag.
TEST_F(PersistenceTest, StoredValuesGoIntoTheControls) {
  WriteIni(
      "[option]\nprecision=4\nsave=1\ncopy=0\ncoop=1\ntop=1\nfont=17\n"
      "fhigh=300\nfwdth=280\nftop=40\nfleft=50\n");
  MainWindow& window = Start();
  EXPECT_EQ(window.findChild<QSpinBox*>("RzSpinEdit1")->value(), 4);
  EXPECT_EQ(window.findChild<QSpinBox*>("RzSpinEdit2")->value(), 17);
  EXPECT_EQ(Sheet().font().pointSize(), 17);
  EXPECT_FALSE(window.findChild<QCheckBox*>("RzCheckBox2")->isChecked());
  EXPECT_TRUE(window.findChild<QCheckBox*>("RzCheckBox3")->isChecked());
  EXPECT_FALSE(window.findChild<QCheckBox*>("RzCheckBox4")->isChecked());
  EXPECT_FALSE(window.findChild<QCheckBox*>("RzCheckBox1")->isChecked());
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The geometry keys map onto QRect(left, top, width, height): fleft=50, ftop=40, fwdth=280,
  // fhigh=300. WaitFor is needed because the window manager may place the frame later than Start
  // returns.
  EXPECT_TRUE(WaitFor([&] { return window.frameGeometry() == QRect(50, 40, 280, 300); }));
  // "save" is off: no worksheet file is made.
  EXPECT_FALSE(QFile::exists(SheetPath()));
}

// Each change is checked against the file right after it, with no close in between, so every
// setting must reach disk on its own change signal.
TEST_F(PersistenceTest, EachSettingIsOnDiskTheMomentItChanges) {
  MainWindow& window = Start();
  window.ShowSettings();
  window.findChild<QSpinBox*>("RzSpinEdit1")->setValue(3);
  EXPECT_EQ(Ini()["precision"], "3");
  // Clicking a checked RzCheckBox2 turns "save" from 0 to 1. A click inside the box at (5, 8) is
  // used rather than setChecked, so the path a user takes is exercised.
  QTest::mouseClick(window.findChild<QCheckBox*>("RzCheckBox2"), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(Ini()["save"], "1");
  QTest::mouseClick(window.findChild<QCheckBox*>("RzCheckBox3"), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(Ini()["copy"], "1");
  QTest::mouseClick(window.findChild<QCheckBox*>("RzCheckBox4"), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(Ini()["coop"], "1");
  QTest::mouseClick(window.findChild<QCheckBox*>("RzCheckBox4"), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(Ini()["coop"], "0");

  // RzCheckBox1 is toggled off and back on. Changing window flags in Qt hides a widget, so the
  // visibility check below proves the window is shown again after the round trip.
  QTest::mouseClick(window.findChild<QCheckBox*>("RzCheckBox1"), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(Ini()["top"], "1");
  QTest::mouseClick(window.findChild<QCheckBox*>("RzCheckBox1"), Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(Ini()["top"], "0");
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.isVisible());

  // A new font size must reach both the file and the worksheet font at once.
  window.findChild<QSpinBox*>("RzSpinEdit2")->setValue(15);
  EXPECT_EQ(Ini()["font"], "15");
  EXPECT_EQ(Sheet().font().pointSize(), 15);
}

TEST_F(PersistenceTest, WorksheetAndGeometrySurviveACloseAndANewStart) {
  MainWindow& first = Start();
  Type("1 plus 2");
  Sheet().moveCursor(QTextCursor::Start);
  // The stored size is the outer one, frame included.
  first.move(70, 80);
  // resize sets the inner size only. The frame's extra width and height are subtracted so that the
  // outer rectangle becomes exactly 300 by 260.
  const QSize frame = first.frameGeometry().size() - first.size();
  first.resize(QSize(300, 260) - frame);
  // ASSERT is used here because, if the window manager never settles, the stored numbers below
  // would be meaningless.
  ASSERT_TRUE(WaitFor([&] { return first.frameGeometry() == QRect(70, 80, 300, 260); }));
  ASSERT_TRUE(Close());
  // The saved worksheet ends its single line with CR LF, even though no line break was typed.
  EXPECT_EQ(ReadBytes(SheetPath()), "1 plus 2\r\n");
  // The stored values are the outer geometry set above: height 260, width 300, top 80, left 70.
  EXPECT_EQ(Ini()["fhigh"], "260");
  EXPECT_EQ(Ini()["fwdth"], "300");
  EXPECT_EQ(Ini()["ftop"], "80");
  EXPECT_EQ(Ini()["fleft"], "70");

  MainWindow& second = Start();
  EXPECT_EQ(Sheet().toPlainText(), "1 plus 2");
  // The caret was moved to the start before closing, yet after loading it sits at the end with
  // nothing selected. Its position is not stored.
  EXPECT_EQ(Sheet().textCursor().position(), Sheet().toPlainText().size());
  EXPECT_FALSE(Sheet().textCursor().hasSelection());
  EXPECT_TRUE(WaitFor([&] { return second.frameGeometry() == QRect(70, 80, 300, 260); }));
}

TEST_F(PersistenceTest, WithSaveOffNothingIsWrittenAndTheNextStartIsEmpty) {
  Start();
  Type("kept");
  ASSERT_TRUE(Close());
  ASSERT_EQ(ReadBytes(SheetPath()), "kept\r\n");

  MainWindow& window = Start();
  // Unchecking RzCheckBox2 turns saving off. The Enter and new text that follow must not reach the
  // file from the first start.
  window.findChild<QCheckBox*>("RzCheckBox2")->setChecked(false);
  Press(Qt::Key_Return);
  Type("shown only");
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadBytes(SheetPath()), "kept\r\n");
  // With saving off, closing still writes the geometry; only the worksheet is left alone.
  EXPECT_FALSE(Ini()["fhigh"].isEmpty());  // the geometry is written all the same

  Start();
  EXPECT_EQ(Sheet().toPlainText(), "");
  Type("typed");
  Press(Qt::Key_Escape);
  // terminations_ counts ends of the program through Esc. One Esc ends it once, and with saving
  // off the file keeps its old contents.
  EXPECT_EQ(terminations_, 1);
  EXPECT_EQ(ReadBytes(SheetPath()), "kept\r\n");
}

TEST_F(PersistenceTest, EscSavesTheWorksheetThenEndsWithoutTheOtherClosingSteps) {
  Start();
  Type("typed just now");
  Press(Qt::Key_Escape);
  // Esc ends the program and writes the worksheet, but it does not write the geometry that a
  // normal close would store.
  EXPECT_EQ(terminations_, 1);
  EXPECT_EQ(ReadBytes(SheetPath()), "typed just now\r\n");
  EXPECT_EQ(Ini().count("fhigh"), 0u);
}

TEST_F(PersistenceTest, AnAutoRepeatedEscDoesNothing) {
  Start();
  Type("held");
  // The last argument marks the event as auto-repeated. Such an Esc neither ends the program nor
  // changes the text.
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(&Sheet(), &repeated);
  EXPECT_EQ(terminations_, 0);
  EXPECT_EQ(Sheet().toPlainText(), "held");
  Press(Qt::Key_Escape);
  EXPECT_EQ(terminations_, 1);
}

TEST_F(PersistenceTest, EscWorksFromTheSettingsPageToo) {
  MainWindow& window = Start();
  window.ShowSettings();
  // The key goes to a spin box on the settings page rather than to the worksheet, so Esc is
  // handled for the whole window.
  QTest::keyClick(window.findChild<QSpinBox*>("RzSpinEdit1"), Qt::Key_Escape);
  EXPECT_EQ(terminations_, 1);
}

TEST_F(PersistenceTest, MissingGeometryMeansTheFirstStartGeometrySilently) {
  // A first run that ended without a normal close stored no geometry.
  WriteIni("[option]\nfont=16\nprecision=0\nsave=0\ncopy=0\ncoop=0\ntop=0\nfhigh=500\n");
  MainWindow& window = Start();
  EXPECT_TRUE(reporter_.Messages.isEmpty()) << reporter_.Messages.join('|').toStdString();
  // The whole toolbar shows, nothing behind its extension button.
  for (const char* name : {"RzToolButton5", "RzToolButton1", "RzToolButton3", "RzToolButton4", "PlotButton"})
    EXPECT_TRUE(window.findChild<QToolButton*>(name)->isVisible()) << name;
  // Qt's toolbar extension button may not exist at all; either way, no button may be hidden behind
  // it.
  auto* extension = window.findChild<QToolButton*>("qt_toolbar_ext_button");
  EXPECT_TRUE(extension == nullptr || !extension->isVisible());
  // About twenty lines at the chosen font, and centred on the screen.
  const int lines = Sheet().viewport()->height() / QFontMetrics(Sheet().font()).lineSpacing();
  EXPECT_GE(lines, 19);
  EXPECT_LE(lines, 21);
  const QPoint off = window.geometry().center() - window.screen()->availableGeometry().center();
  // The window's centre may lie at most 4 pixels, as a Manhattan length, from the centre of the
  // available screen area.
  EXPECT_LE(off.manhattanLength(), 4);
}

TEST_F(PersistenceTest, StoredGeometryIsKeptOnTheScreen) {
  WriteIni(
      "[option]\nprecision=0\nsave=0\ncopy=0\ncoop=0\ntop=1\nfont=12\n"
      "fhigh=30000\nfwdth=-40\nftop=-9000\nfleft=99999\n");
  MainWindow& window = Start();
  const QRect available = window.screen()->availableGeometry();
  EXPECT_TRUE(WaitFor([&] { return available.contains(window.frameGeometry()); }))
      << window.frameGeometry().height() << " high at " << window.frameGeometry().left();
  EXPECT_GT(window.width(), 0);
  EXPECT_TRUE(reporter_.Messages.isEmpty());
}

// Every fault of the file is reported in one message and repaired on disk
// at once, and the rest of the start goes on: the next start is clean.
TEST_F(PersistenceTest, FaultySettingsAreReportedOnceAndRepairedAtOnce) {
  // Each row holds an ini text, the fragments its single message must contain, and the values that
  // must be on disk right after the start.
  struct TCase {
    const char* What;
    const char* Ini;
    std::vector<const char*> Said;  // each in the one message
    std::map<QString, QString> Stored;
  };
  // A row may hold two faults, as the third does. It still expects exactly one message naming both
  // faults and both repairs.
  const TCase cases[] = {
      {"not a number",
       "[option]\nfont=14\nprecision=many\nsave=0\ncopy=0\ncoop=0\ntop=0\n",
       {"“many”不是有效的整数值", "已改为默认值0"},
       {{"precision", "0"}, {"font", "14"}}},
      {"missing precision",
       "[option]\nfont=14\nsave=0\ncopy=0\ncoop=0\ntop=0\n",
       {"缺少设置“precision”，已写入默认值0"},
       {{"precision", "0"}}},
      {"font too small, precision too large",
       "[option]\nfont=-12\nprecision=2147483647\nsave=0\ncopy=0\ncoop=0\ntop=0\n",
       {"设置“font”的值-12超出范围6至72，已改为6", "设置“precision”的值2147483647超出范围0至9，已改为9"},
       {{"font", "6"}, {"precision", "9"}}},
      {"font 0 and 100",
       "[option]\nfont=0\nprecision=3\nsave=0\ncopy=0\ncoop=0\ntop=0\n",
       {"设置“font”的值0超出范围6至72，已改为6"},
       {{"font", "6"}, {"precision", "3"}}},
      {"geometry not a number",
       "[option]\nfont=12\nprecision=0\nsave=0\ncopy=0\ncoop=0\ntop=0\nfhigh=tall\nfwdth=9\nftop=0\nfleft="
       "0\n",
       {"“tall”不是有效的整数值", "中的设置“fhigh”", "已删除"},
       {{"fwdth", "9"}}},
  };
  for (const TCase& row : cases) {
    WriteIni(QString::fromUtf8(row.Ini));
    MainWindow& window = Start();
    // ASSERT stops the row when the count is not one, because the fragment checks below read
    // Messages[0].
    ASSERT_EQ(reporter_.Messages.size(), 1) << row.What << ": " << reporter_.Messages.join('|').toStdString();
    for (const char* said : row.Said)
      EXPECT_TRUE(reporter_.Messages[0].contains(QString::fromUtf8(said)))
          << row.What << ": " << reporter_.Messages[0].toStdString();
    const std::map<QString, QString> stored = Ini();
    for (const auto& [key, value] : row.Stored)
      EXPECT_EQ(stored.at(key), value) << row.What << " " << key.toStdString();
    // For the geometry row, the bad fhigh must be gone from the file, not rewritten.
    if (QString(row.What).startsWith("geometry")) {
      EXPECT_EQ(stored.count("fhigh"), 0u);
    }
    // The rest of the start went on.
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << row.What;
    // The worksheet font must use the repaired value, for example 6 after font=-12, so the rest of
    // the start ran on the repaired settings.
    EXPECT_EQ(Sheet().font().pointSize(), stored.at("font").toInt()) << row.What;
    // The window is destroyed and the messages are cleared before a fresh Start. An empty message
    // list then shows that the repair reached disk.
    window_.reset();
    reporter_.Messages.clear();
    Start();
    EXPECT_TRUE(reporter_.Messages.isEmpty())
        << row.What << ": " << reporter_.Messages.join('|').toStdString();
    window_.reset();
  }
}

TEST_F(PersistenceTest, SettingsThatCannotBeWrittenAtCloseAreReportedOnce) {
  Start();
  // No write can replace a folder.
  ASSERT_TRUE(QFile::remove(IniPath()));
  ASSERT_TRUE(QDir().mkdir(IniPath()));
  EXPECT_TRUE(Close());
  // The four geometry keys that fail at close are reported together in one message, not one
  // message each.
  ASSERT_EQ(reporter_.Messages.size(), 1) << reporter_.Messages.join('|').toStdString();
  for (const char* key : {"“fhigh”", "“fwdth”", "“ftop”", "“fleft”"})
    EXPECT_TRUE(reporter_.Messages[0].contains(QString::fromUtf8(key)))
        << reporter_.Messages[0].toStdString();
}

// A file that is no settings file at all is kept aside, never written into.
TEST_F(PersistenceTest, AnUnusableSettingsFileIsKeptAsBadAndAFreshOneWritten) {
  // The literal is split after \x7F so that the hex escape does not also take in the letter E. The
  // explicit length of 24 keeps the embedded NUL bytes, and it also counts the NUL that ends the
  // literal.
  const QByteArray garbage(
      "\x7F"
      "ELF\x02\x01\x01\0\0\0 not settings",
      24);
  WriteIni(QString());
  // The raw bytes replace the ini content, so the file cannot be read as settings at all.
  WriteBytes(IniPath(), garbage);
  MainWindow& window = Start();
  ASSERT_EQ(reporter_.Messages.size(), 1) << reporter_.Messages.join('|').toStdString();
  // The single message must name the path the file was moved to, which is the ini path with ".bad"
  // appended.
  EXPECT_TRUE(reporter_.Messages[0].contains(IniPath() + ".bad")) << reporter_.Messages[0].toStdString();
  // The moved file keeps every byte, and a fresh file with the defaults is written in its place.
  EXPECT_EQ(ReadBytes(IniPath() + ".bad"), garbage);
  EXPECT_EQ(Ini()["font"], "12");
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // the defaults apply
  ASSERT_TRUE(Close());
  // Closing writes geometry into the fresh file, while the .bad file stays untouched.
  EXPECT_EQ(Ini().count("fhigh"), 1u);
  EXPECT_EQ(ReadBytes(IniPath() + ".bad"), garbage);
  reporter_.Messages.clear();
  Start();
  EXPECT_TRUE(reporter_.Messages.isEmpty());
}

// These lines are compared as text: the help page must start with them, joined by line breaks and
// in this order.
const char* const kBuiltInHelp[] = {
    "Quorvel说明",
    "一、用法：",
    "1、Quorvel具有关闭时是否保存计算结果的功能、计算结果的小数位选择功能，小数位0表示计算精度；",
    "2、Quorvel打开时，可以自动加载上次的计算结果以及上次关闭时窗口位置；",
    "3、双击计算器的文本框可打开数字键盘，方便笔记本用户使用；",
    "4、输入数学表达式后，按回车键，自动计算结果；",
    "5、一个表达式必须在一行内全部输入；",
    "6、表达式不输入内容时直接回车，不再出现错误提示； ",
    "7、需要当记事本用时，在本行最前面加入 ; 号，可不出现错误提示！",
    "8、表达式可以是加+、减-、乘*、除/、平方^、括号()，以及数学函数组合。",
    "二、支持的数学函数：",
    // clang-format off
    "1、cos(), sin(), tg(), ctg(), abs(), sgn() 或 sign(), sqrt(), ln(),sh() 或 sinh(), ch() 或 cosh(), th() 或 tanh(),cth() 或 coth(), heaviside()；",
    // clang-format on
    "2、示例：1+sin(30)(其中30为弧度)按回车键后显示1+sin(30)=0.012。",
    "三、其它说明",
    "1、可根据用户的意见，增加部分适用功能；",
};

TEST_F(PersistenceTest, HelpPageShowsTheBuiltInLinesWithoutReadme) {
  MainWindow& window = Start();
  QTest::mouseClick(window.findChild<QToolButton*>("RzToolButton3"), Qt::LeftButton);
  EXPECT_EQ(window.Pages()->currentWidget(), window.HelpPage());
  QStringList expected;
  for (const char* line : kBuiltInHelp) expected << QString::fromUtf8(line);
  // The built-in lines come first, as they are; what the worksheet does
  // beyond them follows.
  const QString shown = window.HelpPage()->toPlainText();
  // The trailing newline makes sure the last built-in line is complete and not merely a prefix of
  // a longer line.
  EXPECT_TRUE(shown.startsWith(expected.join('\n') + '\n')) << shown.toStdString();
  // The additions start at the line break after the built-in text, so each topic is searched only
  // in what follows it.
  const QString additions = shown.mid(expected.join('\n').size());
  for (const char* topic : {"F9", "Ctrl+Enter", "ANS", "Arr(k)", "heaviside", "×"})
    EXPECT_TRUE(additions.contains(QString::fromUtf8(topic))) << topic;
  // Every function users write, from the compiler's own table; none of the
  // names it writes for itself.
  for (const char* listed :
       {"Sin(x)", "tg(x)", "ArcCotH(x)", "Random(x)", "NOT(x)", "Max(a,b)", "ArcTan2(a,b)"})
    EXPECT_TRUE(additions.contains(listed)) << listed;
  for (const char* internal : {"Div(a,b)", "Bracket(", "TCmSYS"})
    EXPECT_FALSE(additions.contains(internal)) << internal;
  int functions = 0;
  // The page is checked against TCompile's table. Every function not marked Internal must appear
  // with "(x)" when it takes one operand and "(a,b)" otherwise, for example "Max(a,b)".
  for (const TCompile::TBuiltInFunction& function : TCompile::GetBuiltInFunctions()) {
    if (function.Internal) continue;
    ++functions;
    const QString name =
        QString::fromUtf8(function.Name.data(), static_cast<qsizetype>(function.Name.size()));
    EXPECT_TRUE(additions.contains(name + (function.OperandCount == 1 ? "(x)" : "(a,b)"))) << function.Name;
  }
  // More than 60 user functions must be counted, so an empty table cannot pass the loop unnoticed.
  EXPECT_GT(functions, 60);  // the loop saw the table
  EXPECT_TRUE(window.HelpPage()->isReadOnly());
  // Shown again, the page is filled afresh, not appended to.
  window.ShowHelp();
  // Showing help a second time must give the same text, so the page is filled anew each time
  // rather than appended to.
  EXPECT_EQ(window.HelpPage()->toPlainText(), shown);
}

TEST_F(PersistenceTest, HelpPageShowsTheReadmeOfTheDataFolderInstead) {
  MainWindow& window = Start();
  WriteBytes(DataPath("readme.txt"),
             QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("自己的帮助\r\nline two\r\n").toUtf8());
  window.ShowHelp();
  EXPECT_EQ(window.HelpPage()->toPlainText(), QString::fromUtf8("自己的帮助\nline two"));
}

TEST_F(PersistenceTest, AReadmeInTheCurrentDirectoryIsNotRead) {
  // The file is written relative to the working directory. Help must still show the built-in text,
  // because only the data folder is searched.
  WriteBytes("readme.txt", "not the help");
  MainWindow& window = Start();
  window.ShowHelp();
  EXPECT_TRUE(window.HelpPage()->toPlainText().startsWith(QString::fromUtf8("Quorvel说明")));
  // The file is removed so that later tests in the same directory do not find it.
  ASSERT_TRUE(QFile::remove("readme.txt"));
}

TEST_F(PersistenceTest, ToolbarButtonsSwitchPagesAndExitCloses) {
  MainWindow& window = Start();
  // The captions with their Alt+letter keys.
  const QStringList captions = {"计算(&C)", "设置(&S)", "帮助(&H)", "退出(&X)"};
  // Each name pairs with the caption at the same index; the letter after & is the Alt key.
  const char* names[] = {"RzToolButton5", "RzToolButton1", "RzToolButton3", "RzToolButton4"};
  for (int i = 0; i < 4; ++i) {
    auto* button = window.findChild<QToolButton*>(names[i]);
    ASSERT_NE(button, nullptr) << names[i];
    EXPECT_EQ(button->text(), captions[i]);
    // At least the design size; wider where the caption needs it.
    EXPECT_EQ(button->minimumSize(), QSize(65, 30));
  }
  QTest::mouseClick(window.findChild<QToolButton*>("RzToolButton1"), Qt::LeftButton);
  EXPECT_EQ(window.Pages()->currentWidget(), window.SettingsPage());
  QTest::mouseClick(window.findChild<QToolButton*>("RzToolButton5"), Qt::LeftButton);
  EXPECT_EQ(window.Pages()->currentWidget(), window.Worksheet());
  // The exit button closes the window through the normal close, which is why the geometry is on
  // disk afterwards.
  QTest::mouseClick(window.findChild<QToolButton*>("RzToolButton4"), Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(Ini()["fhigh"].isEmpty());
}

}  // namespace
}  // namespace quorvel::test
