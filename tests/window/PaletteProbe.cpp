// Starts the window without showing it and prints whether its help page
// and its plot are dark ("dark dark", "light light"), as a user of this
// desktop would see them. Messages for the user go to standard error.
#include <QApplication>
#include <cstdio>

#include "Appearance.h"
#include "HelpPage.h"
#include "MainWindow.h"
#include "PlotPage.h"
#include "PlotRender.h"
#include "PlotView.h"
#include "UserReporter.h"
#include "WorksheetFile.h"

namespace {

class TPrintingReporter : public quorvel::TUserReporter {
 public:
  void Tell(QWidget*, const QString& Text) override {
    std::fprintf(stderr, "%s\n", Text.toUtf8().constData());
  }
};

const char* Shade(bool Dark) { return Dark ? "dark" : "light"; }

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TPrintingReporter reporter;
  quorvel::MainWindow window(reporter, quorvel::TWorksheetFile::DefaultPath());
  const bool help = quorvel::IsDark(window.HelpPage()->palette());
  const QColor plot = quorvel::TPlotColours::From(window.PlotPage()->View()->palette()).Background;
  std::printf("%s %s\n", Shade(help), Shade(plot.lightnessF() < 0.5));
  return 0;
}
