// A dark desktop gives a dark window: the help page and the plot take
// their colours from the palette, and the settings choose between the
// desktop's palette, a light and a dark one.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Appearance.h"
#include "HelpPage.h"
#include "PlotPage.h"
#include "PlotView.h"
#include "ProcessRun.h"
#include "window/WindowFixture.h"

namespace quorvel::test {
namespace {

bool Dark(const QColor& Colour) { return Colour.lightnessF() < 0.35f; }

class DarkDesktopTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    desktop_ = QApplication::palette();
  }
  void TearDown() override {
    WindowTest::TearDown();
    QApplication::setPalette(desktop_);
  }
  void StartWithAppearance(const QString& Code) {
    WriteIni("[option]\nprecision=0\nsave=0\ncopy=1\ncoop=1\ntop=1\nfont=12\nappearance=" + Code + "\n");
    Start();
    window_->resize(640, 480);
  }
  // The plot of sin(x) as its PNG export has it.
  QImage PlottedSine() {
    window_->ShowWorksheet();
    Sheet().setPlainText("sin(x)");
    Sheet().moveCursor(QTextCursor::Start);
    window_->findChild<QAction*>("PlotAction")->trigger();
    TPlotView& view = *window_->PlotPage()->View();
    EXPECT_TRUE(WaitFor([&] { return !view.Plotting(); }, 10000));
    const QString png = data_.filePath("plot.png");
    QString error;
    EXPECT_TRUE(view.SavePng(png, &error)) << error.toStdString();
    return QImage(png);
  }
  // How many pixels of Image are far from its corner's (background) colour.
  static int Drawn(const QImage& Image) {
    const QColor background = Image.pixelColor(Image.width() - 2, 2);
    int drawn = 0;
    for (int y = 0; y < Image.height(); ++y)
      for (int x = 0; x < Image.width(); ++x)
        if (std::abs(Image.pixelColor(x, y).lightness() - background.lightness()) > 100) ++drawn;
    return drawn;
  }
  QPalette desktop_;
};

TEST_F(DarkDesktopTest, ADarkDesktopPaletteGivesADarkHelpPageAndPlot) {
  QApplication::setPalette(DarkPalette());  // the desktop's own
  StartWithAppearance("");
  window_->ShowHelp();
  const QPalette help = window_->HelpPage()->palette();
  EXPECT_TRUE(Dark(help.color(QPalette::Base)));
  EXPECT_FALSE(Dark(help.color(QPalette::Text)));

  const QImage plot = PlottedSine();
  ASSERT_FALSE(plot.isNull());
  EXPECT_TRUE(Dark(plot.pixelColor(plot.width() - 2, 2)));
  // Axes, labels and the curve stand out from the dark background.
  EXPECT_GT(Drawn(plot), 500);
}

TEST_F(DarkDesktopTest, TheAppearanceSettingChoosesAndIsKept) {
  StartWithAppearance("dark");
  EXPECT_TRUE(Dark(QApplication::palette().color(QPalette::Base)));
  EXPECT_TRUE(Dark(PlottedSine().pixelColor(5, 5)));
  auto* choice = window_->findChild<QComboBox*>("AppearanceChoice");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->currentIndex(), 2);

  window_->ShowSettings();
  choice->setCurrentIndex(1);
  QApplication::processEvents();  // the palette reaches the widgets
  EXPECT_EQ(Ini()["appearance"], "light");
  EXPECT_FALSE(Dark(QApplication::palette().color(QPalette::Base)));
  window_->ShowHelp();
  EXPECT_FALSE(Dark(window_->HelpPage()->palette().color(QPalette::Base)));
  const QImage light = PlottedSine();
  EXPECT_FALSE(Dark(light.pixelColor(light.width() - 2, 2)));
  EXPECT_GT(Drawn(light), 500);

  // Following the desktop again gives back the palette it had.
  choice->setCurrentIndex(0);
  EXPECT_EQ(Ini()["appearance"], "");
  EXPECT_EQ(QApplication::palette().color(QPalette::Base), desktop_.color(QPalette::Base));
}

TEST_F(DarkDesktopTest, TheErrorMarkIsTintedAndLightOnADarkPalette) {
  for (const char* code : {"light", "dark"}) {
    SCOPED_TRACE(code);
    StartWithAppearance(code);
    Sheet().setPlainText("1+#");
    Sheet().moveCursor(QTextCursor::End);
    QTest::keyClick(&Sheet(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Sheet().extraSelections().size() == 1; }));
    const QTextCharFormat mark = Sheet().extraSelections().front().format;
    EXPECT_EQ(mark.underlineStyle(), QTextCharFormat::WaveUnderline);
    EXPECT_GT(mark.background().color().alpha(), 0);
    // Light enough to be seen on a dark base, dark enough on a light one.
    const int base = Sheet().palette().color(QPalette::Base).lightness();
    EXPECT_GT(std::abs(mark.underlineColor().lightness() - base), 60);
    window_.reset();
  }
}

// An X server of its own for the test, on the display it chose; none when
// no Xvfb can be started.
class TScratchDisplay {
 public:
  TScratchDisplay() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return;
    server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    if (!server_.waitForStarted(5000)) return;
    QByteArray number;
    while (!number.contains('\n') && server_.waitForReadyRead(10000))
      number += server_.readAllStandardOutput();
    if (number.trimmed().isEmpty()) return;
    display_ = QString(":" + number.trimmed()).toStdString();
  }
  ~TScratchDisplay() {
    server_.terminate();
    server_.waitForFinished(5000);
  }
  const std::string& Name() const { return display_; }

 private:
  QProcess server_;
  std::string display_;
};

// A desktop whose GTK theme is dark gives a dark window through Qt's GTK
// platform theme (Debian's qt6-gtk-platformtheme), and a light one a light
// window. GTK needs an X display.
TEST(DarkGtkTheme, TheWindowFollowsTheGtkThemeOfTheDesktop) {
  const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so";
  if (!QFileInfo::exists(plugin)) GTEST_SKIP() << "no GTK platform theme: " << plugin.toStdString();
  const TScratchDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "no Xvfb to give GTK a display";
  const QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  for (const auto& [theme, expected] :
       {std::pair{"Adwaita:dark", "dark dark\n"}, {"Adwaita", "light light\n"}}) {
    const TRun run = RunProgram(QUORVEL_PALETTE_PROBE, QUORVEL_TEST_DIR, {}, "",
                                {{"DISPLAY", display.Name()},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"QT_QPA_PLATFORM", "xcb"},
                                 {"QT_QPA_PLATFORMTHEME", "gtk3"},
                                 {"GTK_THEME", theme},
                                 {"HOME", home.path().toStdString()},
                                 {"XDG_CONFIG_HOME", home.filePath("config").toStdString()},
                                 {"XDG_DATA_HOME", home.filePath("data").toStdString()},
                                 {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(run.Status, 0) << theme << ": " << run.Err;
    EXPECT_EQ(run.Out, expected) << theme << ": " << run.Err;
  }
}

}  // namespace
}  // namespace quorvel::test
