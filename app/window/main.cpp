// quorvel: the worksheet calculator's window.
#include <QApplication>

#include "MainWindow.h"
#include "UserReporter.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorvel");
  quorvel::TUserReporter reporter;
  quorvel::MainWindow form1(reporter);  // creates the hidden keypad after itself
  form1.show();
  return app.exec();
}
