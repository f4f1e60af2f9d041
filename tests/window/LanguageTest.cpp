// The window in its three languages: every text it shows, the choice of
// language from the locale and the "lang" setting, switching while it runs,
// and texts that fit their widgets.
#include <iconv.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "FindDialog.h"
#include "HelpPage.h"
#include "Keypad.h"
#include "LineEnter.h"
#include "LivePreview.h"
#include "PlotExportDialog.h"
#include "PlotPage.h"
#include "PlotView.h"
#include "ProcessRun.h"
#include "SettingsPage.h"
#include "StatusPanes.h"
#include "UiLanguage.h"
#include "quorvel/Engine.h"
#include "window/WindowFixture.h"

namespace quorvel::test {
namespace {

// A text the window shows, and where.
struct TShownText {
  QString Where;
  QString Text;
};

// The languages' own names in the language list are the same in every
// language, so that a reader finds their own.
bool IsLanguageName(const TShownText& Shown) {
  return Shown.Where.startsWith("LanguageChoice.item") && !Shown.Where.endsWith("0");
}

bool IsCjk(char32_t C) {
  return (C >= 0x2E80 && C <= 0x9FFF) || (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFE30 && C <= 0xFE4F) ||
         (C >= 0xFF00 && C <= 0xFFEF) || (C >= 0x20000 && C <= 0x3FFFF);
}

// The characters of Text that the traditional-Chinese character set BIG5
// has no code for: simplified forms.
QString NotInBig5(const QString& Text) {
  QString missing;
  const iconv_t big5 = iconv_open("BIG5", "UTF-8");
  EXPECT_NE(big5, reinterpret_cast<iconv_t>(-1));
  for (const char32_t c : Text.toUcs4()) {
    if (!IsCjk(c)) continue;
    QByteArray in = QString::fromUcs4(&c, 1).toUtf8();
    char out[8];
    char* inPtr = in.data();
    char* outPtr = out;
    std::size_t inLeft = in.size(), outLeft = sizeof out;
    if (iconv(big5, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
      missing += QString::fromUcs4(&c, 1);
  }
  iconv_close(big5);
  return missing;
}

QString CjkOf(const QString& Text) {
  QString found;
  for (const char32_t c : Text.toUcs4())
    if (IsCjk(c)) found += QString::fromUcs4(&c, 1);
  return found;
}

class LanguageTest : public WindowTest {
 protected:
  void TearDown() override {
    WindowTest::TearDown();
    SetSystem(QLocale(QLocale::Chinese, QLocale::China));
  }

  static void SetSystem(const QLocale& Locale) { QLocale::setDefault(Locale); }

  // A start with every setting stored, and "lang" as given ("" = none).
  MainWindow& StartWith(const QString& Lang, bool Quietly = true) {
    QString ini =
        "[option]\nprecision=0\nsave=0\ncopy=1\ncoop=1\ntop=1\nfont=12\n"
        "fhigh=480\nfwdth=640\nftop=10\nfleft=10\n";
    if (!Lang.isEmpty()) ini += "lang=" + Lang + "\n";
    WriteIni(ini);
    MainWindow& window = Start();
    if (Quietly) {
      EXPECT_TRUE(reporter_.Messages.isEmpty()) << reporter_.Messages.join('\n').toStdString();
    }
    return window;
  }

  // Lets the language change reach every widget.
  static void Settle() { QApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); }

  QString Caption(const char* Name) { return window_->findChild<QAbstractButton*>(Name)->text(); }

  void ChooseOnSettingsPage(int Item) {
    window_->ShowSettings();
    window_->findChild<QComboBox*>("LanguageChoice")->setCurrentIndex(Item);
    Settle();
  }

  // The static texts of every widget and action, the help page, the
  // plot's messages, the status pane's notices and a compile error line.
  std::vector<TShownText> ShownTexts() {
    std::vector<TShownText> texts;
    auto add = [&](const QObject* Object, const QString& What, const QString& Text) {
      if (!Text.isEmpty()) texts.push_back({Object->objectName() + "." + What, Text});
    };
    // The PNG export's size dialog, which lives only while it asks.
    TPlotExportDialog exportSizes(QSize(640, 480), window_.get());
    QList<QWidget*> widgets = window_->findChildren<QWidget*>();
    widgets << window_.get();
    for (QWidget* widget : widgets) {
      add(widget, "toolTip", widget->toolTip());
      if (widget->isWindow()) add(widget, "windowTitle", widget->windowTitle());
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(widget, "text", button->text());
      if (auto* label = qobject_cast<QLabel*>(widget)) add(widget, "text", label->text());
      if (auto* group = qobject_cast<QGroupBox*>(widget)) add(widget, "title", group->title());
      if (auto* box = qobject_cast<QComboBox*>(widget))
        for (int i = 0; i < box->count(); ++i) add(widget, "item" + QString::number(i), box->itemText(i));
    }
    for (QAction* action : window_->findChildren<QAction*>()) {
      add(action, "text", action->text());
      add(action, "toolTip", action->toolTip());
    }

    window_->ShowHelp();
    for (const QString& line : window_->HelpPage()->toPlainText().split('\n'))
      add(window_->HelpPage(), "line", line);

    TPlotView& plot = *window_->PlotPage()->View();
    for (const char* line : {"", "rnd(x)", "sqrt(-1-x*x)", "1+(2*x"}) {
      window_->ShowWorksheet();
      Sheet().setPlainText(line);
      window_->ShowPlot();
      EXPECT_TRUE(WaitFor([&] { return plot.Line() == line && !plot.Plotting(); })) << line;
      add(&plot, "message", plot.Message());
    }

    window_->ShowWorksheet();
    Sheet().setPlainText("FF(0,1,x,1e12,x)");
    Press(Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return !window_->StatusPanes()->Text().isEmpty(); }, 3000));
    add(window_->StatusPanes(), "notice", window_->StatusPanes()->Text());
    window_->LineEnter()->Settle();

    Sheet().setPlainText("(1+2");
    Press(Qt::Key_Return);
    add(&Sheet(), "message line", Sheet().document()->findBlockByNumber(1).text());

    // The preview's explanation beside a compile error.
    SetSheet("");
    QTest::keyClicks(&Sheet(), "sni(1)+2 3");
    EXPECT_TRUE(WaitFor([&] { return !window_->LivePreview()->Pending(); }));
    add(window_->StatusPanes(), "preview", window_->StatusPanes()->Text());

    window_->findChild<QAction*>("SearchFind1")->trigger();
    window_->findChild<TFindDialog*>()->findChild<QLineEdit*>()->setText("absent");
    window_->findChild<QAction*>("SearchFindNext1")->trigger();
    add(window_->StatusPanes(), "notice", window_->StatusPanes()->Text());
    return texts;
  }

  // Every message box and question the window can show, brought about one
  // by one, and the title of the plot's file dialog.
  QStringList MessageBoxes(const QString& Lang) {
    // The system speaks it too, for the start without readable settings.
    SetSystem(QLocale(Lang == "en" ? "en_US" : QString(Lang).replace('-', '_')));
    // The worksheet as a folder cannot be read: the window goes on in a new
    // file beside it. Nor can "readme.txt" as a folder.
    EXPECT_TRUE(QDir().mkpath(SheetPath()));
    EXPECT_TRUE(QDir().mkpath(DataPath("readme.txt")));
    StartWith(Lang, false);
    // Each Enter below is finished before the next step, however slow the
    // machine: the messages it leads to come within it.
    window_->LineEnter()->SetQuickWait(std::chrono::seconds(60));
    window_->ShowHelp();
    const QString newFile = window_->WorksheetFile().Path();
    EXPECT_EQ(newFile, DataPath("num-1.txt"));

    // A second window on that file never writes it, and says so.
    TRecordingReporter secondReporter;
    {
      MainWindow second(secondReporter, newFile);
      second.show();
      QApplication::processEvents();
    }

    // Once the file is a folder, the save after Enter fails and asks.
    EXPECT_TRUE(QFile::remove(newFile));
    EXPECT_TRUE(QDir().mkdir(newFile));
    SetSheet("1+1");
    Press(Qt::Key_Return);

    // Without its folder the settings file cannot be written.
    EXPECT_TRUE(QDir(config_.filePath("quorvel")).removeRecursively());
    window_->findChild<QCheckBox*>("RzCheckBox3")->click();

    // A "precision" that is not a whole number, read at Enter.
    window_->Settings().Write("precision", "two");
    SetSheet("1+2");
    Press(Qt::Key_Return);

    // The plot's file dialog is answered with a folder that is gone by the
    // time the plot is written.
    window_->ShowWorksheet();
    Sheet().setPlainText("x");
    window_->ShowPlot();
    const QString folder = DataPath("plots");
    EXPECT_TRUE(QDir().mkdir(folder));
    QString dialogTitle;
    // The size is asked first, then the file.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* sizes = qobject_cast<TPlotExportDialog*>(modal)) {
        QMetaObject::invokeMethod(sizes, "accept");
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        dialogTitle = dialog->windowTitle();
        dialog->selectFile(folder + "/plot.png");
        QMetaObject::invokeMethod(dialog, "accept");
        QDir(folder).removeRecursively();
      }
    });
    answer.start(10);
    window_->PlotPage()->ExportPng();
    answer.stop();
    window_.reset();

    // A settings file that is a folder cannot be read: it is set aside.
    EXPECT_TRUE(QDir().mkpath(IniPath()));
    Start();
    window_.reset();
    EXPECT_TRUE(QDir(config_.filePath("quorvel")).removeRecursively());
    EXPECT_TRUE(QDir(data_.filePath("quorvel")).removeRecursively());

    QStringList shown = reporter_.Messages + reporter_.Questions + secondReporter.Messages;
    shown << dialogTitle;
    reporter_ = TRecordingReporter();
    return shown;
  }

  void SetSheet(const QString& Text) {
    Sheet().setPlainText(Text);
    Sheet().moveCursor(QTextCursor::End);
  }
};

TEST_F(LanguageTest, EnglishShowsNoChineseCharacter) {
  StartWith("en");
  const std::vector<TShownText> texts = ShownTexts();
  EXPECT_GT(texts.size(), 80u);
  for (const TShownText& shown : texts)
    if (!IsLanguageName(shown)) {
      EXPECT_TRUE(CjkOf(shown.Text).isEmpty())
          << shown.Where.toStdString() << ": " << shown.Text.toStdString();
    }
}

TEST_F(LanguageTest, TraditionalChineseShowsNoSimplifiedCharacter) {
  StartWith("zh-TW");
  const std::vector<TShownText> texts = ShownTexts();
  EXPECT_GT(texts.size(), 80u);
  int chinese = 0;
  for (const TShownText& shown : texts) {
    if (IsLanguageName(shown)) continue;
    chinese += !CjkOf(shown.Text).isEmpty();
    EXPECT_TRUE(NotInBig5(shown.Text).isEmpty())
        << shown.Where.toStdString() << ": " << shown.Text.toStdString() << " has "
        << NotInBig5(shown.Text).toStdString();
  }
  EXPECT_GT(chinese, 60);
}

TEST_F(LanguageTest, EveryMessageBoxSpeaksTheLanguage) {
  const QStringList simplified = MessageBoxes("zh-CN");
  // Each of these begins one of them.
  const char* const starts[] = {
      "无法读取工作表",
      "无法读取“",
      "工作表无法保存到",
      "设置“copy”无法保存：",
      "“two”不是有效的整数值",
      "图形无法保存到",
      "设置文件",
      "工作表",
      "导出图形",
  };
  for (const char* start : starts)
    EXPECT_TRUE(std::any_of(simplified.begin(), simplified.end(),
                            [&](const QString& Shown) { return Shown.startsWith(QString::fromUtf8(start)); }))
        << start << " in " << simplified.join('\n').toStdString();

  const QStringList english = MessageBoxes("en");
  EXPECT_EQ(english.size(), simplified.size()) << english.join('\n').toStdString();
  for (const QString& shown : english) EXPECT_TRUE(CjkOf(shown).isEmpty()) << shown.toStdString();
  EXPECT_TRUE(english.contains("Export plot"));

  const QStringList traditional = MessageBoxes("zh-TW");
  EXPECT_EQ(traditional.size(), simplified.size()) << traditional.join('\n').toStdString();
  for (const QString& shown : traditional) {
    EXPECT_FALSE(CjkOf(shown).isEmpty()) << shown.toStdString();
    EXPECT_TRUE(NotInBig5(shown).isEmpty()) << shown.toStdString();
  }
}

TEST_F(LanguageTest, TheSpecifiedSimplifiedTextsStandAsTheyAre) {
  MainWindow& window = StartWith("zh-CN");
  const std::pair<const char*, const char*> captions[] = {
      {"RzCheckBox2", "保存计算结果"},
      {"RzCheckBox3", "复制计算结果"},
      {"RzCheckBox4", "复制到剪贴板"},
      {"RzCheckBox1", "窗口前置"},
  };
  for (const auto& [name, caption] : captions) EXPECT_EQ(Caption(name), QString::fromUtf8(caption)) << name;
  QStringList titles, labels;
  for (auto* group : window.SettingsPage()->findChildren<QGroupBox*>()) titles << group->title();
  for (auto* label : window.SettingsPage()->findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(titles, QString::fromUtf8("计算精度设置|计算结果保存及复制设置|计算界面设置").split('|'));
  // The engine's label and note stand only where there is an engine to choose.
  EXPECT_EQ(labels,
            QString::fromUtf8("计算结果中小数点位数|0表示完整精度（15位有效数字）|字体大小|界面语言|外观|"
                              "运算引擎|更改运算引擎后，下次启动时生效")
                .split('|')
                .mid(0, quorvel::NativeEngineAvailable() ? 7 : 5));
  EXPECT_EQ(Sheet().toolTip(),
            QString::fromUtf8("双击显示数字键盘，再次双击关闭\n表达式请在一行内全部输完！！！"));
  EXPECT_EQ(window.KeypadWindow()->windowTitle(), QString::fromUtf8("数字键盘"));
  EXPECT_EQ(window.findChild<QAction*>("SearchFindNext1")->text(), "Find &Next");
}

TEST_F(LanguageTest, TheLocaleChoosesUnlessTheSettingDoes) {
  struct TCase {
    QLocale System;
    const char* Lang;
    const char* Settings;  // the caption of the settings button
  };
  const TCase cases[] = {
      {QLocale(QLocale::Chinese, QLocale::Taiwan), "", "設定(&S)"},
      {QLocale(QLocale::Chinese, QLocale::HongKong), "", "設定(&S)"},
      {QLocale(QLocale::Chinese, QLocale::Macao), "", "設定(&S)"},
      {QLocale(QLocale::Chinese, QLocale::Singapore), "", "设置(&S)"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "", "&Settings"},
      {QLocale(QLocale::German, QLocale::Germany), "", "&Settings"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "zh-CN", "设置(&S)"},
      {QLocale(QLocale::Chinese, QLocale::China), "zh-TW", "設定(&S)"},
      {QLocale(QLocale::Chinese, QLocale::Taiwan), "en", "&Settings"},
      {QLocale(QLocale::Chinese, QLocale::Taiwan), "fr", "設定(&S)"},  // not a language of ours: the system's
  };
  for (const TCase& c : cases) {
    SetSystem(c.System);
    StartWith(c.Lang);
    EXPECT_EQ(Caption("RzToolButton1"), QString::fromUtf8(c.Settings))
        << c.System.name().toStdString() << " " << c.Lang;
    window_.reset();
  }
}

TEST_F(LanguageTest, TheSettingsPageSwitchesTheLanguageAtOnce) {
  MainWindow& window = StartWith("");
  EXPECT_EQ(window.findChild<QComboBox*>("LanguageChoice")->currentIndex(), 0);
  window.ShowHelp();
  ChooseOnSettingsPage(3);
  EXPECT_EQ(Ini()["lang"], "en");
  EXPECT_EQ(CurrentLanguage(), TLanguage::English);
  EXPECT_EQ(Caption("RzToolButton1"), "&Settings");
  EXPECT_EQ(window.findChild<QAction*>("EditUndo1")->text(), "&Undo");
  EXPECT_EQ(window.findChild<QCheckBox*>("RzCheckBox2")->text(), "Save results");
  EXPECT_TRUE(Sheet().toolTip().startsWith("Double-click"));
  EXPECT_TRUE(window.findChild<QToolButton*>("PlotExport")->text() == "Export");
  // The help page shown before follows too.
  EXPECT_TRUE(window.HelpPage()->toPlainText().startsWith("Quorvel instructions\nI. Usage:"));
  // The worksheet's next compile error is written in the new language.
  window.ShowWorksheet();
  Sheet().setPlainText("(1+2");
  Sheet().moveCursor(QTextCursor::End);
  Press(Qt::Key_Return);
  EXPECT_EQ(Sheet().document()->findBlockByNumber(1).text(), "Syntax error: unmatched bracket");

  ChooseOnSettingsPage(2);
  EXPECT_EQ(Ini()["lang"], "zh-TW");
  EXPECT_EQ(Caption("RzToolButton1"), QString::fromUtf8("設定(&S)"));

  // Following the system again stores no language, and the next start
  // follows the system as well.
  ChooseOnSettingsPage(0);
  EXPECT_EQ(Ini()["lang"], "");
  EXPECT_EQ(Caption("RzToolButton1"), QString::fromUtf8("设置(&S)"));
  window_.reset();
  SetSystem(QLocale(QLocale::English, QLocale::UnitedStates));
  Start();
  EXPECT_EQ(Caption("RzToolButton1"), "&Settings");
  EXPECT_EQ(window_->findChild<QComboBox*>("LanguageChoice")->currentIndex(), 0);
}

TEST_F(LanguageTest, TheStoredChoiceIsShownOnTheSettingsPage) {
  StartWith("zh-TW");
  EXPECT_EQ(window_->findChild<QComboBox*>("LanguageChoice")->currentIndex(), 2);
  EXPECT_EQ(Ini()["lang"], "zh-TW");
}

// Every visible text fits its widget on every page, at the first start's
// size, the long-evaluation notice included.
TEST_F(LanguageTest, NoTextIsCutOff) {
  for (const QLocale& system :
       {QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::Chinese, QLocale::Taiwan),
        QLocale(QLocale::English, QLocale::UnitedStates)}) {
    SetSystem(system);
    MainWindow& window = Start();  // first start: the design size
    const std::string language = system.name().toStdString();
    SetSheet("FF(0,1,x,1e12,x)");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window.StatusPanes()->Text().isEmpty(); }, 3000)) << language;
    const QList<QWidget*> pages = {window.SettingsPage(), window.HelpPage(), window.PlotPage(),
                                   window.Worksheet()};
    for (QWidget* page : pages) {
      window.Pages()->setCurrentWidget(page);
      QApplication::processEvents();
      for (QWidget* widget : window.findChildren<QWidget*>()) {
        const bool hasText = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QGroupBox*>(widget) || qobject_cast<QComboBox*>(widget);
        if (!hasText || !widget->isVisible()) continue;
        const QSize needed = widget->minimumSizeHint();
        EXPECT_GE(widget->width(), needed.width()) << language << " " << widget->objectName().toStdString();
        EXPECT_GE(widget->height(), needed.height()) << language << " " << widget->objectName().toStdString();
      }
    }
    window.LineEnter()->Settle();
    window_.reset();
    QFile::remove(IniPath());
  }
}

// The real program in a real environment: LANG decides, LC_ALL before it.
TEST(LanguageProgram, FollowsTheEnvironmentsLocale) {
  QTemporaryDir config;
  struct TCase {
    std::optional<std::string> LcAll, Lang;
    const char* Expected;
  };
  const TCase cases[] = {
      {std::nullopt, "zh_TW.UTF-8", "zh-TW 設定(&S)"},  {std::nullopt, "zh_HK.UTF-8", "zh-TW 設定(&S)"},
      {std::nullopt, "zh_CN.UTF-8", "zh-CN 设置(&S)"},  {std::nullopt, "en_US.UTF-8", "en &Settings"},
      {"zh_TW.UTF-8", "en_US.UTF-8", "zh-TW 設定(&S)"}, {std::nullopt, std::nullopt, "en &Settings"},
  };
  for (const TCase& c : cases) {
    const TRun run = RunProgram(QUORVEL_LANGUAGE_PROBE, QUORVEL_TEST_DIR, {}, "",
                                {{"LC_ALL", c.LcAll},
                                 {"LANG", c.Lang},
                                 {"LC_MESSAGES", std::nullopt},
                                 {"LANGUAGE", std::nullopt},
                                 {"QT_QPA_PLATFORM", "offscreen"},
                                 {"XDG_CONFIG_HOME", config.path().toStdString()},
                                 {"XDG_DATA_HOME", config.path().toStdString()}});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, std::string(c.Expected) + "\n") << c.Lang.value_or("-") << " " << run.Err;
  }
}

}  // namespace
}  // namespace quorvel::test
