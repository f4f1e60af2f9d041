// quorvel: the worksheet calculator's window.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

#include "AppIcon.h"
#include "CommandLine.h"
#include "MainWindow.h"
#include "ProgramInfo.h"
#include "UserReporter.h"
#include "WorksheetFile.h"

int main(int argc, char* argv[]) {
  using TAction = quorvel::TWindowCommandLine::TAction;
  const quorvel::TWindowCommandLine commandLine =
      quorvel::ParseWindowCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.Action) {
    case TAction::ShowHelp:
      std::fputs(quorvel::kWindowHelp, stdout);
      return 0;
    case TAction::ShowVersion:
      std::printf("quorvel %s\n", quorvel::kVersion);
      return 0;
    case TAction::UsageError:
      std::fprintf(stderr, "quorvel: %s\n%s", commandLine.Error.c_str(), quorvel::kWindowUsageLine);
      return 2;
    case TAction::Run:
      break;
  }

  // Qt sees no arguments: a FILE such as "-reverse" must not become a Qt option.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName("Quorvel");
  QApplication::setDesktopFileName(quorvel::kDesktopId);
  QApplication::setWindowIcon(quorvel::ApplicationIcon());
  // quorvel [FILE]: the worksheet's file, by default num.txt in the data folder.
  const QString worksheet = commandLine.WorksheetFile
                                ? QFile::decodeName(QByteArray::fromStdString(*commandLine.WorksheetFile))
                                : quorvel::TWorksheetFile::DefaultPath();
  quorvel::TUserReporter reporter;
  quorvel::MainWindow form1(reporter, worksheet);  // creates the hidden keypad after itself
  form1.show();
  return app.exec();
}
