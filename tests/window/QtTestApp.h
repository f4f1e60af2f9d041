// One QApplication for a GoogleTest executable that drives real widgets.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QString>
#include <functional>
#include <ostream>

namespace quorvel::test {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "quorvel-tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own statics may already be gone.
  static QApplication* app = new QApplication(argc, argv);
  // Windows are closed and reopened within one test; that ends nothing.
  QApplication::setQuitOnLastWindowClosed(false);
  // The window follows QLocale(): whatever the machine's locale, the tests
  // see a simplified-Chinese system unless they set another.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  return *app;
}

// Lets the event loop run until Condition holds or Milliseconds pass.
inline bool WaitFor(const std::function<bool()>& Condition, int Milliseconds = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!Condition()) {
    if (clock.elapsed() > Milliseconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace quorvel::test

// Readable QStrings in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
