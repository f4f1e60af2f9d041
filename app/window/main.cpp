#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorvel");
  QMainWindow window;
  window.setWindowTitle("Quorvel V4.73");
  window.show();
  return app.exec();
}
