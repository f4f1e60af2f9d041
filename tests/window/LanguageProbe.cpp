// Starts the window without showing it and prints the language it chose and
// the caption of its settings button, as a user of this environment would
// see them. Messages for the user go to standard error.
#include <QAbstractButton>
#include <QApplication>
#include <cstdio>

#include "MainWindow.h"
#include "UiLanguage.h"
#include "UserReporter.h"
#include "WorksheetFile.h"

namespace {

class TPrintingReporter : public quorvel::TUserReporter {
 public:
  void Tell(QWidget*, const QString& Text) override {
    std::fprintf(stderr, "%s\n", Text.toUtf8().constData());
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TPrintingReporter reporter;
  const quorvel::MainWindow window(reporter, quorvel::TWorksheetFile::DefaultPath());
  const QString caption = window.findChild<QAbstractButton*>("RzToolButton1")->text();
  std::printf("%s %s\n", quorvel::LanguageCode(quorvel::CurrentLanguage()), caption.toUtf8().constData());
  return 0;
}
