#include "WorksheetWatcher.h"

#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>

#include "MultipleUndo.h"
#include "SettingKeys.h"
#include "SettingsStore.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"
#include "WorksheetFile.h"
#include "WorksheetSaver.h"

namespace quorvel {

TWorksheetWatcher::TWorksheetWatcher(TWorksheetEditor& Sheet, TWorksheetFile& File, TWorksheetSaver& Saver,
                                     TSettingsStore& Store, TUserReporter& Reporter, QObject* Parent)
    : QObject(Parent), sheet_(Sheet), file_(File), saver_(Saver), store_(Store), reporter_(Reporter) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  connect(&settle_, &QTimer::timeout, this, &TWorksheetWatcher::Check);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &TWorksheetWatcher::Noticed);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &TWorksheetWatcher::Noticed);
  saver_.SetBeforeSave([this] { return ResolveBeforeSave(); });
}

void TWorksheetWatcher::Watch() {
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  const QFileInfo file(file_.Path());
  QStringList paths = {file.absolutePath()};
  if (file.exists()) paths << file.absoluteFilePath();
  // A link's file is replaced in its own folder.
  const QString target = file.canonicalFilePath();
  if (!target.isEmpty() && target != file.absoluteFilePath()) paths << QFileInfo(target).absolutePath();
  paths.removeDuplicates();
  watcher_.addPaths(paths);
}

// A file replaced by rename is no longer watched: it is watched again once
// the change settles.
void TWorksheetWatcher::Noticed() { settle_.start(); }

void TWorksheetWatcher::Check() {
  if (asking_ || saver_.Ended()) return;
  if (saver_.Busy()) {
    settle_.start();  // the window's own save is replacing the file: look once it is done
    return;
  }
  Watch();
  if (!file_.ChangedOnDisk()) return;
  // Only a window that writes the file can lose a version to it.
  const bool writes = file_.Writable() && store_.ReadSwitch(keys::kSave);
  if (!saver_.Unsaved()) {
    TakeTheirs();
  } else if (writes && Ask()) {
    saver_.SaveNow();
  }
}

bool TWorksheetWatcher::ResolveBeforeSave() {
  if (keepMine_) {
    keepMine_ = false;
    return true;
  }
  if (asking_ || !file_.ChangedOnDisk()) return true;
  if (!saver_.Unsaved()) {
    TakeTheirs();
    return false;
  }
  const bool save = Ask();
  keepMine_ = false;  // this save is the one the answer was for
  return save;
}

// True when the window's version is to be saved now.
bool TWorksheetWatcher::Ask() {
  asking_ = true;
  const TChangeChoice choice = reporter_.AskAfterExternalChange(
      sheet_.window(), tr("工作表%1已被其他程序修改，本窗口也有尚未保存的修改。").arg(file_.Path()));
  asking_ = false;
  // The program was ended meanwhile, and both versions kept then.
  if (saver_.Ended()) return false;
  switch (choice) {
    case TChangeChoice::ReloadTheirs:
      SaveUndoSnapshot(&sheet_);
      TakeTheirs();
      return false;
    case TChangeChoice::KeepMine:
      keepMine_ = true;
      return true;
    case TChangeChoice::CompareLater:
      break;
  }
  const QString theirs = file_.Path();
  const QString mine = file_.ConflictName();
  QString error;
  if (!file_.SaveAs(mine, sheet_.SharedText(), &error)) {
    reporter_.Tell(sheet_.window(), tr("工作表无法保存到%1：%2").arg(mine, error));
    return false;
  }
  saver_.Loaded();
  Watch();
  emit Standing(tr("本窗口的版本在%1；%2是另一程序的版本")
                    .arg(QFileInfo(mine).fileName(), QFileInfo(theirs).fileName()));
  return false;
}

// Shows the file's version, the caret on the line it was on.
void TWorksheetWatcher::TakeTheirs() {
  const std::optional<QString> text = file_.TheirText();
  if (!text) return;  // not text: nothing to show, and it is kept aside at the next save
  sheet_.RunWhenFree([this, text = *text] {
    const int line = sheet_.CaretLine();
    file_.AcceptTheirs();
    showText_(text, [this, line] {
      QTextCursor caret(sheet_.document()->findBlockByNumber(std::min(line, sheet_.blockCount() - 1)));
      caret.movePosition(QTextCursor::EndOfBlock);
      sheet_.setTextCursor(caret);
      emit Notice(tr("工作表已由其他程序修改，已重新载入"));
    });
  });
}

}  // namespace quorvel
