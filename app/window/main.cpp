// quorvel: the worksheet calculator's window.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "AppIcon.h"
#include "CommandLine.h"
#include "MainWindow.h"
#include "ProgramInfo.h"
#include "UserReporter.h"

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
  quorvel::TUserReporter reporter;
  quorvel::MainWindow form1(reporter);  // creates the hidden keypad after itself
  form1.show();
  return app.exec();
}
