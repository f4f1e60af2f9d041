// Notices when another program changes the worksheet's file while the
// window is open.
//
// A file-system watcher on the file and its folder (an editor that saves by
// replacing the file is seen too), and a check before every save for what a
// watcher can miss. With no unsaved changes the window takes the file's
// version at once, the caret staying on its line. With unsaved changes the
// user is asked: take the file's version (the window's changes stay in the
// undo ring), keep the window's (the other version is kept beside the file
// as "num.txt.conflict-<date-time>"), or keep both and compare later (the
// window's version goes on in such a file). No version is lost unseen.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>

namespace quorvel {

class TSettingsStore;
class TUserReporter;
class TWorksheetEditor;
class TWorksheetFile;
class TWorksheetSaver;

class TWorksheetWatcher : public QObject {
  Q_OBJECT

 public:
  TWorksheetWatcher(TWorksheetEditor& Sheet, TWorksheetFile& File, TWorksheetSaver& Saver,
                    TSettingsStore& Store, TUserReporter& Reporter, QObject* Parent = nullptr);

  // How long after a notice of the system the file is looked at: a program
  // that writes in several steps is done by then.
  static constexpr int kSettleMilliseconds = 150;

  // How the window shows a text in the worksheet (a large one a part at a
  // time): Then runs once it is all in.
  using TShowText = std::function<void(const QString& Text, std::function<void()> Then)>;
  void SetShowText(TShowText Show) { showText_ = std::move(Show); }

  // Starts watching the worksheet's file (again, when it is another file now).
  void Watch();
  // Looks at the file now; true when the window may save over it.
  bool ResolveBeforeSave();

 signals:
  // For the status bar: what was done about a change.
  void Notice(const QString& Text);
  // For the status pane as long as it holds: where the window's version is.
  void Standing(const QString& Text);

 private:
  void Noticed();
  void Check();
  bool Ask();
  void TakeTheirs();

  TWorksheetEditor& sheet_;
  TWorksheetFile& file_;
  TWorksheetSaver& saver_;
  TSettingsStore& store_;
  TUserReporter& reporter_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  bool asking_ = false;
  TShowText showText_;
  bool keepMine_ = false;  // the user chose to keep the window's version: save without asking again
};

}  // namespace quorvel
