// quorvel-typist: a test helper, never installed. It runs the real main
// window on a worksheet file and types into it on a timer, as a person
// would, so that a test can kill it or send it signals at any moment.
//
//   quorvel-typist FILE [--keys N] [--close-after MS]
//
// It types the lines "1+1", "2+2", "3+3", ... each followed by Enter, going
// on from the lines the file already holds (a line left half-typed is
// finished). With --keys it stops after N keys and waits; with
// --close-after it closes the window after MS milliseconds. For each step
// it writes one character to standard output at once: "r" the window is
// open and its file read, "t" a key typed, "e" Enter pressed, "c" the
// close begun.
#include <unistd.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>
#include <cstring>

#include "MainWindow.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"

namespace {

void Report(char Step) { [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, &Step, 1); }

// Any message box would wait for a click that never comes.
class TSilentReporter : public quorvel::TUserReporter {
 public:
  void Tell(QWidget*, const QString& Text) override { qWarning("%s", qPrintable(Text)); }
  quorvel::TSaveChoice AskAfterFailedSave(QWidget*, const QString& Text) override {
    qWarning("%s", qPrintable(Text));
    return quorvel::TSaveChoice::CloseWithoutSaving;
  }
  QString AskSaveFileName(QWidget*, const QString&) override { return {}; }
};

// The keys still to type: the rest of the line in progress, then Enter.
class TScript {
 public:
  explicit TScript(const QStringList& Lines) {
    static const QRegularExpression complete(R"(^(\d+)\+\1=\d+$)");
    for (const QString& line : Lines) {
      if (complete.match(line).hasMatch()) ++done_;
    }
    // Every save comes after the Enter key's line break: a last line that is
    // complete cannot be.
    const QString last = Lines.isEmpty() ? QString() : Lines.last();
    Valid = !complete.match(last).hasMatch();
    typed_ = last.size();
  }
  bool Valid = true;

  // The next key: a character, or '\n' for Enter.
  QChar Next() {
    const QString line = QString("%1+%1").arg(done_ + 1);
    if (typed_ < line.size()) return line[typed_++];
    ++done_;
    typed_ = 0;
    return '\n';
  }

 private:
  int done_ = 0;
  qsizetype typed_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("usage: quorvel-typist FILE [--keys N] [--close-after MS]\n", stderr);
    return 2;
  }
  long keys = -1, closeAfter = -1;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--keys") == 0) keys = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--close-after") == 0) closeAfter = std::atol(argv[i + 1]);
  }
  TSilentReporter reporter;
  quorvel::MainWindow window(reporter, QString::fromLocal8Bit(argv[1]));
  window.show();
  QApplication::processEvents();
  Report('r');

  quorvel::TWorksheetEditor* sheet = window.Worksheet();
  TScript script(sheet->Lines());
  if (!script.Valid) {
    std::fputs("quorvel-typist: the worksheet ends in a result without a line break\n", stderr);
    return 3;
  }
  QTimer typing;
  QObject::connect(&typing, &QTimer::timeout, [&] {
    if (keys == 0) {
      typing.stop();
      return;
    }
    if (keys > 0) --keys;
    const QChar key = script.Next();
    if (key == '\n') {
      QTest::keyClick(sheet, Qt::Key_Return);
      Report('e');
    } else {
      QTest::keyClick(sheet, key.toLatin1());
      Report('t');
    }
  });
  typing.start(3);
  if (closeAfter >= 0) {
    QTimer::singleShot(closeAfter, [&] {
      typing.stop();
      Report('c');
      window.close();
    });
  }
  return app.exec();
}
