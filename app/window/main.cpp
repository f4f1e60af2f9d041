// quorvel: the worksheet calculator's window.
#include <QApplication>

#include "MainWindow.h"
#include "UserReporter.h"
#include "WorksheetFile.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorvel");
  // quorvel [FILE]: the worksheet's file, by default num.txt in the data folder.
  const QStringList arguments = QApplication::arguments();
  const QString worksheet = arguments.size() > 1 ? arguments[1] : quorvel::TWorksheetFile::DefaultPath();
  quorvel::TUserReporter reporter;
  quorvel::MainWindow form1(reporter, worksheet);  // creates the hidden keypad after itself
  form1.show();
  return app.exec();
}
