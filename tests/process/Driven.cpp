// quorvel-driven: a test helper, never installed. It runs the real main
// window on a worksheet file, with the real message boxes and questions,
// and takes commands on standard input, one a line:
//
//   type TEXT   types TEXT into the worksheet     -> "ok"
//   enter       presses Enter, waits for the line  -> "ok"
//   text        the worksheet's text               -> "text <text, \n as \\n>"
//   path        the worksheet's file               -> "path <path>"
//   status      the status pane's text             -> "status <text>"
//   close       closes the window                  -> "closed 1" (or 0 when it stayed open)
//
// It reports on standard output, one line each, as it happens:
//   "ready <ms>"        the window is shown and its file read, ms after the start
//   "message <text>"    a message box is about to show
//   "question <text>"   a question is about to be put
// A question is answered from the --answer list (stay, again, discard,
// theirs, mine, later; ok for a message), first to last; once the list is
// empty it is put in its real box, which waits for a click that never
// comes: only a signal ends it then.
//
//   quorvel-driven FILE [--answer CHOICE]...
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QtTest/QTest>
#include <cstring>
#include <deque>
#include <string>

#include "LineEnter.h"
#include "MainWindow.h"
#include "StatusPanes.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"

namespace {

void Say(const QString& Line) {
  QByteArray bytes = Line.toUtf8();
  bytes.replace('\n', "\\n");
  bytes += '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), bytes.size());
}

class TAnnouncingReporter : public quorvel::TUserReporter {
 public:
  std::deque<std::string> Answers;

  void Tell(QWidget* Parent, const QString& Text) override {
    Say("message " + Text);
    if (!Answers.empty() && Answers.front() == "ok") {
      Answers.pop_front();
      return;
    }
    TUserReporter::Tell(Parent, Text);
  }
  quorvel::TSaveChoice AskAfterFailedSave(QWidget* Parent, const QString& Text) override {
    Say("question " + Text);
    const std::string answer = Next();
    if (answer == "stay") return quorvel::TSaveChoice::Stay;
    if (answer == "again") return quorvel::TSaveChoice::TryAgain;
    if (answer == "discard") return quorvel::TSaveChoice::CloseWithoutSaving;
    return TUserReporter::AskAfterFailedSave(Parent, Text);
  }
  quorvel::TChangeChoice AskAfterExternalChange(QWidget* Parent, const QString& Text) override {
    Say("question " + Text);
    const std::string answer = Next();
    if (answer == "theirs") return quorvel::TChangeChoice::ReloadTheirs;
    if (answer == "mine") return quorvel::TChangeChoice::KeepMine;
    if (answer == "later") return quorvel::TChangeChoice::CompareLater;
    return TUserReporter::AskAfterExternalChange(Parent, Text);
  }

 private:
  std::string Next() {
    if (Answers.empty()) return {};
    const std::string answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("usage: quorvel-driven FILE [--answer CHOICE]...\n", stderr);
    return 2;
  }
  TAnnouncingReporter reporter;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--answer") == 0) reporter.Answers.push_back(argv[i + 1]);
  }
  quorvel::MainWindow window(reporter, QString::fromLocal8Bit(argv[1]));
  quorvel::TWorksheetEditor* sheet = window.Worksheet();

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buffer, n);
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QString line = QString::fromUtf8(pending.left(end));
      pending.remove(0, end + 1);
      const QString command = line.section(' ', 0, 0);
      const QString argument = line.section(' ', 1);
      if (command == "type") {
        QTest::keyClicks(sheet, argument);
        Say("ok");
      } else if (command == "enter") {
        QTest::keyClick(sheet, Qt::Key_Return);
        while (window.LineEnter()->Running()) QApplication::processEvents(QEventLoop::AllEvents, 10);
        Say("ok");
      } else if (command == "text") {
        Say("text " + sheet->Text());
      } else if (command == "path") {
        Say("path " + window.WorksheetFile().Path());
      } else if (command == "status") {
        Say("status " + window.StatusPanes()->Text());
      } else if (command == "close") {
        Say(window.close() ? "closed 1" : "closed 0");
      }
    }
  });

  window.show();
  QApplication::processEvents();
  Say(QString("ready %1").arg(sinceStart.elapsed()));
  return app.exec();
}
