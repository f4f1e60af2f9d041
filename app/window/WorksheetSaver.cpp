#include "WorksheetSaver.h"

#include "SettingKeys.h"
#include "SettingsStore.h"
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
  return changed_ && !discarded_ && file_.Writable() && store_.ReadSwitch(keys::kSave);
}

void TWorksheetSaver::SaveNow() {
  pause_.stop();
  longest_.stop();
  if (saving_ || !Wanted()) return;
  if (asked_) {
    // The user knows already: keep trying without asking again.
    SaveQuietly();
    return;
  }
  if (SaveAsking() == TOutcome::Discarded) emit CloseRequested();
}

bool TWorksheetSaver::SaveAtLogout(bool MayAsk) {
  if (MayAsk) return SaveBeforeEnd();
  pause_.stop();
  longest_.stop();
  if (!saving_ && Wanted()) SaveQuietly();
  return true;
}

// A failure goes to the status pane only.
void TWorksheetSaver::SaveQuietly() {
  QString error;
  if (file_.Save(sheet_.Text(), &error))
    Succeeded();
  else
    emit Standing(UnsavedNotice(error));
}

bool TWorksheetSaver::SaveBeforeEnd() {
  if (saving_) return false;  // a question about the same save is open already
  pause_.stop();
  longest_.stop();
  if (!Wanted()) return true;
  return SaveAsking() != TOutcome::Stayed;
}

// Saves, and after a failure asks until the worksheet is saved or the user
// gives up on it. "Try again" and "save to another file" retry the file
// that failed last.
TWorksheetSaver::TOutcome TWorksheetSaver::SaveAsking() {
  saving_ = true;
  QString target = file_.Path();
  QString error;
  bool attempt = true;
  TOutcome outcome = TOutcome::Stayed;
  for (;;) {
    if (attempt) {
      const QString text = sheet_.Text();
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

void TWorksheetSaver::Succeeded() {
  changed_ = false;
  asked_ = false;
  emit Standing(QString());
}

}  // namespace quorvel
