// A main window started in its own settings directory and its own current
// directory, with the message boxes and the program's end recorded.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <map>
#include <memory>

#include "MainWindow.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"
#include "window/QtTestApp.h"

namespace quorvel::test {

class TRecordingReporter : public TUserReporter {
 public:
  void Tell(QWidget*, const QString& Text) override { Messages << Text; }
  QStringList Messages;
};

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestApp(); }

  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    ASSERT_TRUE(work_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work_.path()));
  }

  void TearDown() override {
    window_.reset();
    QDir::setCurrent(previousDir_);
  }

  // Creates and shows the window: a program start.
  MainWindow& Start() {
    window_ = std::make_unique<MainWindow>(reporter_);
    window_->SetTerminate([this] { ++terminations_; });
    window_->show();
    QApplication::processEvents();
    return *window_;
  }

  // Closes the window as its close box does; true when it went away.
  bool Close() {
    const bool closed = window_->close();
    if (closed) window_.reset();
    return closed;
  }

  TWorksheetEditor& Sheet() { return *window_->Worksheet(); }
  void Type(const QString& Text) { QTest::keyClicks(&Sheet(), Text); }
  void Press(Qt::Key Key) { QTest::keyClick(&Sheet(), Key); }

  QString IniPath() const { return config_.filePath("quorvel/options.ini"); }
  // The section's keys as the file holds them.
  std::map<QString, QString> Ini() const {
    std::map<QString, QString> keys;
    QFile file(IniPath());
    if (!file.open(QIODevice::ReadOnly)) return keys;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
      const qsizetype equals = line.indexOf('=');
      if (equals > 0) keys[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return keys;
  }
  void WriteIni(const QString& Text) {
    QDir().mkpath(config_.filePath("quorvel"));
    QFile file(IniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Text.toUtf8());
  }
  static QByteArray ReadBytes(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
  }

  QTemporaryDir config_;
  QTemporaryDir work_;
  QString previousDir_;
  TRecordingReporter reporter_;
  std::unique_ptr<MainWindow> window_;
  int terminations_ = 0;
};

}  // namespace quorvel::test
