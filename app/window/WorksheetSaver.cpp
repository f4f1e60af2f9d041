#include "WorksheetSaver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "SafeFile.h"
#include "SettingKeys.h"
#include "SettingsStore.h"
#include "TextFiles.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"
#include "WorksheetFile.h"

namespace quorvel {
namespace {

QString UnsavedNotice(const QString& Error) { return TWorksheetSaver::tr("工作表未保存：%1").arg(Error); }

}  // namespace

TWorksheetSaver::TWorksheetSaver(TWorksheetEditor& Sheet, TWorksheetFile& File, TSettingsStore& Store,
                                 TUserReporter& Reporter, QObject* Parent)
    : QObject(Parent), sheet_(Sheet), file_(File), store_(Store), reporter_(Reporter) {
  pause_.setSingleShot(true);
  pause_.setInterval(kPauseMilliseconds);
  longest_.setSingleShot(true);
  longest_.setInterval(kLongestMilliseconds);
  connect(&pause_, &QTimer::timeout, this, &TWorksheetSaver::SaveNow);
  connect(&longest_, &QTimer::timeout, this, &TWorksheetSaver::SaveNow);
  connect(sheet_.document(), &QTextDocument::contentsChanged, this, &TWorksheetSaver::Changed);
  connect(&background_, &QFutureWatcher<TWritten>::finished, this, &TWorksheetSaver::BackgroundDone);
}

void TWorksheetSaver::Loaded() {
  changed_ = false;
  pause_.stop();
  longest_.stop();
}

void TWorksheetSaver::Changed() {
  changed_ = true;
  pause_.start();
  if (!longest_.isActive()) longest_.start();
}

bool TWorksheetSaver::Wanted() const {
  return changed_ && !loading_ && !ended_ && !discarded_ && file_.Writable() &&
         store_.ReadSwitch(keys::kSave);
}

void TWorksheetSaver::SaveNow() {
  pause_.stop();
  longest_.stop();
  if (saving_ || !Wanted()) return;
  if (writing_) {
    pause_.start();  // the newer text follows once this one is written
    return;
  }
  if (beforeSave_ && !beforeSave_()) return;
  if (!asked_ && sheet_.document()->characterCount() > kBackgroundCharacters) {
    SaveInBackground(sheet_.SharedText());
    return;
  }
  if (asked_) {
    // The user knows already: keep trying without asking again.
    SaveQuietly();
    return;
  }
  if (SaveAsking() == TOutcome::Discarded) emit CloseRequested();
}

bool TWorksheetSaver::SaveAtLogout(bool MayAsk) {
  if (MayAsk) return SaveBeforeEnd();
  WaitForBackground();
  pause_.stop();
  longest_.stop();
  if (!saving_ && Wanted()) SaveQuietly();
  return true;
}

// A failure goes to the status pane only.
void TWorksheetSaver::SaveQuietly() {
  QString error;
  if (file_.Save(sheet_.SharedText(), &error))
    Succeeded();
  else
    emit Standing(UnsavedNotice(error));
}

bool TWorksheetSaver::SaveBeforeEnd() {
  if (saving_) return false;  // a question about the same save is open already
  WaitForBackground();
  pause_.stop();
  longest_.stop();
  if (!Wanted()) return true;
  if (beforeSave_ && !beforeSave_()) return true;
  return SaveAsking() != TOutcome::Stayed;
}

QString TWorksheetSaver::SaveWithoutAsking() {
  WaitForBackground();
  pause_.stop();
  longest_.stop();
  const bool wanted = Wanted();
  ended_ = true;
  if (!wanted) return QString();
  const TSharedText text = sheet_.SharedText();
  QString error;
  if (file_.Save(text, &error)) {
    Succeeded();
    return file_.KeptAside().isEmpty() ? QString() : tr("另一程序写入的版本保留在%1").arg(file_.KeptAside());
  }
  const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
  const QFileInfo sheetFile(file_.Path());
  const QString copies[] = {
      file_.Path() + ".unsaved-" + stamp,
      QDir(QFileInfo(TWorksheetFile::DefaultPath()).path())
          .filePath(sheetFile.fileName() + ".unsaved-" + stamp),
  };
  for (const QString& copy : copies) {
    if (WriteSheetText(copy, text, nullptr, file_.LineBreak())) {
      changed_ = false;
      return tr("工作表无法保存到%1：%2。它保存在%3。").arg(file_.Path(), error, copy);
    }
  }
  return tr("工作表无法保存到%1：%2").arg(file_.Path(), error);
}

// Saves, and after a failure asks until the worksheet is saved or the user
// gives up on it. "Try again" and "save to another file" retry the file
// that failed last.
TWorksheetSaver::TOutcome TWorksheetSaver::SaveAsking() {
  WaitForBackground();
  saving_ = true;
  QString target = file_.Path();
  QString error;
  bool attempt = true;
  TOutcome outcome = TOutcome::Stayed;
  for (;;) {
    if (attempt) {
      const TSharedText text = sheet_.SharedText();
      const bool saved =
          target == file_.Path() ? file_.Save(text, &error) : file_.SaveAs(target, text, &error);
      if (saved) {
        Succeeded();
        outcome = TOutcome::Saved;
        break;
      }
      emit Standing(UnsavedNotice(error));
    }
    attempt = true;
    const TSaveChoice choice =
        reporter_.AskAfterFailedSave(sheet_.window(), tr("工作表无法保存到%1：%2").arg(target, error));
    if (choice == TSaveChoice::TryAgain) continue;
    if (choice == TSaveChoice::SaveElsewhere) {
      const QString chosen = reporter_.AskSaveFileName(sheet_.window(), target);
      if (chosen.isEmpty())
        attempt = false;  // cancelled: the question again
      else
        target = chosen;
      continue;
    }
    outcome = choice == TSaveChoice::CloseWithoutSaving ? TOutcome::Discarded : TOutcome::Stayed;
    break;
  }
  saving_ = false;
  discarded_ = outcome == TOutcome::Discarded;
  if (outcome == TOutcome::Stayed) asked_ = true;
  return outcome;
}

// What must come first (another program's version kept aside, the backup)
// is done here; the encoding, writing and flushing to the disk on another
// thread. A failure there goes the usual way: the question.
void TWorksheetSaver::SaveInBackground(const TSharedText& Text) {
  QString error;
  if (!file_.PrepareSave(&error)) {
    if (SaveAsking() == TOutcome::Discarded) emit CloseRequested();
    return;
  }
  changed_ = false;  // edits from now on are the next save's
  writing_ = true;
  background_.setFuture(QtConcurrent::run([path = file_.Path(), Text, lineBreak = file_.LineBreak()] {
    TWritten written;
    WriteSheetText(path, Text, &written.Error, lineBreak, &written.File);
    return written;
  }));
}

void TWorksheetSaver::BackgroundDone() {
  if (!writing_) return;  // taken already by WaitForBackground
  writing_ = false;
  const TWritten written = background_.result();
  if (written.Error.isEmpty()) {
    file_.Saved(written.File);
    asked_ = false;
    emit Standing(QString());
    if (!file_.KeptAside().isEmpty())
      emit Notice(tr("另一程序写入的版本保留在%1").arg(QFileInfo(file_.KeptAside()).fileName()));
    return;
  }
  changed_ = true;
  emit Standing(UnsavedNotice(written.Error));
  if (!asked_ && SaveAsking() == TOutcome::Discarded) emit CloseRequested();
}

// Before a save of this thread: the one on the other thread is done and its
// result taken, so that two writes never race for the file.
void TWorksheetSaver::WaitForBackground() {
  if (!writing_) return;
  background_.waitForFinished();
  BackgroundDone();
}

void TWorksheetSaver::Succeeded() {
  changed_ = false;
  asked_ = false;
  emit Standing(QString());
  if (!file_.KeptAside().isEmpty())
    emit Notice(tr("另一程序写入的版本保留在%1").arg(QFileInfo(file_.KeptAside()).fileName()));
}

}  // namespace quorvel
