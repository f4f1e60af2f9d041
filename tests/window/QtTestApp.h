// One QApplication for a GoogleTest executable that drives real widgets.
#pragma once

#include <QApplication>
#include <QString>
#include <ostream>

namespace quorvel::test {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "quorvel-tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace quorvel::test

// Readable QStrings in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
