// A main window started with its own settings and data folders (and a
// current directory of its own, which it must leave alone), with the
// message boxes, the questions and the program's end recorded.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <deque>
#include <map>
#include <memory>

#include "MainWindow.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"
#include "WorksheetFile.h"
#include "window/QtTestApp.h"

namespace quorvel::test {

// Records every message and question; answers the questions from the
// queues (Stay, a cancelled file dialog, and compare later, once they are
// empty).
class TRecordingReporter : public TUserReporter {
 public:
  void Tell(QWidget*, const QString& Text) override { Messages << Text; }
  TSaveChoice AskAfterFailedSave(QWidget*, const QString& Text) override {
    Questions << Text;
    if (Choices.empty()) return TSaveChoice::Stay;
    const TSaveChoice choice = Choices.front();
    Choices.pop_front();
    return choice;
  }
  TChangeChoice AskAfterExternalChange(QWidget*, const QString& Text) override {
    ChangeQuestions << Text;
    if (ChangeChoices.empty()) return TChangeChoice::CompareLater;
    const TChangeChoice choice = ChangeChoices.front();
    ChangeChoices.pop_front();
    return choice;
  }
  QString AskSaveFileName(QWidget*, const QString& Suggested) override {
    Suggestions << Suggested;
    if (FileNames.empty()) return QString();
    const QString name = FileNames.front();
    FileNames.pop_front();
    return name;
  }
  QStringList Messages;
  QStringList Questions;
  QStringList Suggestions;
  std::deque<TSaveChoice> Choices;
  std::deque<QString> FileNames;
  QStringList ChangeQuestions;
  std::deque<TChangeChoice> ChangeChoices;
};

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestApp(); }

  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    ASSERT_TRUE(data_.isValid());
    ASSERT_TRUE(work_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work_.path()));
  }

  void TearDown() override {
    window_.reset();
    // The program's own folder is never where its files go.
    EXPECT_TRUE(QDir(work_.path()).isEmpty()) << QDir(work_.path()).entryList().join(' ').toStdString();
    QDir::setCurrent(previousDir_);
  }

  // Creates and shows the window on Worksheet (by default the one in the
  // data folder): a program start.
  MainWindow& Start(const QString& Worksheet = QString()) {
    window_ = std::make_unique<MainWindow>(reporter_,
                                           Worksheet.isEmpty() ? TWorksheetFile::DefaultPath() : Worksheet);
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
  // The data folder and the worksheet's default file in it.
  QString DataPath(const QString& Name) const { return data_.filePath("quorvel/" + Name); }
  QString SheetPath() const { return DataPath("num.txt"); }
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
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
  }

  QTemporaryDir config_;
  QTemporaryDir data_;
  QTemporaryDir work_;
  QString previousDir_;
  TRecordingReporter reporter_;
  std::unique_ptr<MainWindow> window_;
  int terminations_ = 0;
};

}  // namespace quorvel::test
