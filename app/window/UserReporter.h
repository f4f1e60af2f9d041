// Messages for the person at the window, and the questions put to them.
//
// Every message box and dialog of the window goes through one reporter, so
// that tests can put a recording one in its place and nothing modal ever
// blocks them.
#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

namespace quorvel {

class TSettingsStore;
struct TSettingsRepair;

// What to do after the worksheet could not be saved.
enum class TSaveChoice {
  TryAgain,
  SaveElsewhere,       // ask for another file and save there
  CloseWithoutSaving,  // end the program; the worksheet's changes are lost
  Stay,                // keep the window open and go on working
};

// What to do when the worksheet's file was changed by another program while
// the window holds changes of its own.
enum class TChangeChoice {
  ReloadTheirs,  // show the file's version; the window's changes are undone (Ctrl+Z brings them back)
  KeepMine,      // save the window's version; the other is kept as "<file>.conflict-<date-time>"
  CompareLater,  // leave the file; the window's version goes on in "<file>.conflict-<date-time>"
};

class TUserReporter {
  Q_DECLARE_TR_FUNCTIONS(quorvel::TUserReporter)

 public:
  virtual ~TUserReporter() = default;
  // Shows Text in a message box over Parent and returns once it is closed.
  virtual void Tell(QWidget* Parent, const QString& Text);
  // Shows Text (why the worksheet was not saved) and asks what to do.
  virtual TSaveChoice AskAfterFailedSave(QWidget* Parent, const QString& Text);
  // Shows Text (the worksheet's file changed on disk) and asks what to do.
  virtual TChangeChoice AskAfterExternalChange(QWidget* Parent, const QString& Text);
  // A file dialog for saving the worksheet elsewhere, starting at
  // Suggested; "" when the user cancels.
  virtual QString AskSaveFileName(QWidget* Parent, const QString& Suggested);
};

// What to tell the user when Store.ReadInteger(Key) gave nothing: the stored
// text, the key and the file.
QString NotAnIntegerText(TSettingsStore& Store, const char* Key);
// What to tell the user when Store.Write(Key, ...) failed: the key, the file
// and the reason.
QString NotSavedText(const TSettingsStore& Store, const char* Key);
// What to tell the user when the settings could not be written at all, for
// the Keys that were to be written.
QString NotSavedText(const TSettingsStore& Store, const QStringList& Keys);
// What to tell the user about the repairs of the settings file at the
// start, one line each; "" when nothing was repaired.
QString SettingsRepairText(const TSettingsStore& Store, const TSettingsRepair& Repair);

}  // namespace quorvel
