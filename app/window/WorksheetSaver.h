// Keeps the worksheet in its file while "save" is on: a moment after typing
// pauses (and every few seconds of typing without a pause), after every
// Enter, and before the program ends. A kill or a crash loses at most the
// last moment of typing, never what the file held before.
//
// A save that fails asks the user what to do: try again, save to another
// file, close without saving, or stay. While saving as you go that question
// comes once; after that the failures show in the status pane until a save
// succeeds, and the question comes again before the program ends.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <functional>

#include "MultipleUndo.h"
#include "TextFiles.h"

namespace quorvel {

class TSettingsStore;
class TUserReporter;
class TWorksheetEditor;
class TWorksheetFile;

class TWorksheetSaver : public QObject {
  Q_OBJECT

 public:
  TWorksheetSaver(TWorksheetEditor& Sheet, TWorksheetFile& File, TSettingsStore& Store,
                  TUserReporter& Reporter, QObject* Parent = nullptr);

  // How long typing must pause, and how long it may go on without a pause,
  // before the worksheet is saved.
  static constexpr int kPauseMilliseconds = 1000;
  static constexpr int kLongestMilliseconds = 3000;
  // While saving as you go, a worksheet of more characters is encoded and
  // written on another thread: the window does not wait for the disk.
  static constexpr qsizetype kBackgroundCharacters = 1024 * 1024;

  // The worksheet shows what its file holds: nothing to save yet.
  void Loaded();
  // Saves what changed, if anything (after an Enter, at logout).
  void SaveNow();
  // Saves what changed before the program ends; false when the user chose
  // to stay.
  bool SaveBeforeEnd();
  // Saves what changed as the session ends (logout). MayAsk: the session
  // manager lets the program ask the user, as SaveBeforeEnd does; without
  // it a failed save is only shown in the status pane. False when the user
  // chose to stay: the logout is to be cancelled.
  bool SaveAtLogout(bool MayAsk);

  // Saves what changed without asking anything, for an end that nobody
  // may be there to answer for (a signal): to the worksheet's file, or
  // when that cannot be written to a copy beside it or in the data folder.
  // Returns what to tell on standard error; "" when all went well.
  QString SaveWithoutAsking();

  // While a worksheet is still coming into the editor nothing is saved.
  void SetLoading(bool Loading) { loading_ = Loading; }

  // The worksheet holds changes that are not in its file.
  bool Unsaved() const { return changed_; }
  // SaveWithoutAsking was called: the program is ending, nothing more is
  // saved or asked.
  bool Ended() const { return ended_; }
  // A save is being written on another thread: the file is changing.
  bool Busy() const { return writing_; }
  // Asked before each save that may ask the user: false when there is
  // nothing to save after all (the worksheet took the file's version).
  void SetBeforeSave(std::function<bool()> Check) { beforeSave_ = std::move(Check); }

 signals:
  // For the status pane: why the worksheet is not being saved; "" when it is.
  void Standing(const QString& Text);
  // The user chose to close without saving while saving as you go.
  void CloseRequested();
  // For the status bar: a save kept another program's version aside.
  void Notice(const QString& Text);

 private:
  enum class TOutcome { Saved, Discarded, Stayed };

  void Changed();
  bool Wanted() const;
  TOutcome SaveAsking();
  void SaveQuietly();
  void Succeeded();
  void SaveInBackground(const TSharedText& Text);
  void BackgroundDone();
  void WaitForBackground();

  // What a save on another thread did: the system's reason, or "" and what
  // it wrote.
  struct TWritten {
    QString Error;
    TWrittenFile File;
  };

  TWorksheetEditor& sheet_;
  TWorksheetFile& file_;
  TSettingsStore& store_;
  TUserReporter& reporter_;
  QTimer pause_;
  QTimer longest_;
  bool changed_ = false;
  bool saving_ = false;
  bool discarded_ = false;  // the user chose to close without saving
  bool asked_ = false;      // a failure while saving as you go was put to the user
  bool loading_ = false;
  bool ended_ = false;
  std::function<bool()> beforeSave_;
  QFutureWatcher<TWritten> background_;
  bool writing_ = false;  // from the start of a save on another thread until its result is taken
};

}  // namespace quorvel
