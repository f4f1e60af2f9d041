// The main window (Tform1, object name "form1"): toolbar, the worksheet,
// help and settings pages, the status bar, the worksheet's commands and the
// number keypad.
//
// It wires together widgets that live in their own classes and runs the
// window's life: applying the settings at creation (the defaults, written
// first, on the first start), opening the worksheet's file when first
// shown, keeping the worksheet saved while it is open, saving it and the
// geometry when closed.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "SettingsStore.h"
#include "WorksheetFile.h"

class QAction;
class QKeyEvent;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace quorvel {

class TFindDialog;
class Keypad;
class THelpPage;
class TLineEnter;
class TLivePreview;
class TPageButtons;
class TPlotPage;
class TSettingsPage;
class TSheetLoader;
class TStatusPanes;
class TUserReporter;
class TWorksheetEditor;
class TWorksheetSaver;
class TWorksheetWatcher;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The worksheet lives in WorksheetPath (TWorksheetFile::DefaultPath()
  // unless the user names another file). Messages for the user go through
  // Reporter, which must outlive the window.
  MainWindow(TUserReporter& Reporter, const QString& WorksheetPath, QWidget* Parent = nullptr);
  ~MainWindow() override;

  // What Esc calls to end the program, once the worksheet is saved; by
  // default the event loop is left at once, without the closing steps.
  void SetTerminate(std::function<void()> Terminate) { terminate_ = std::move(Terminate); }

  // An Esc within this time after the Esc that stopped a running line does
  // not end the program.
  static constexpr int kEscapeGraceMilliseconds = 1000;

  TWorksheetEditor* Worksheet() const { return sheet_; }
  THelpPage* HelpPage() const { return help_; }
  TSettingsPage* SettingsPage() const { return settingsPage_; }
  TPlotPage* PlotPage() const { return plotPage_; }
  Keypad* KeypadWindow() const { return keypad_; }
  TStatusPanes* StatusPanes() const { return panes_; }
  TLineEnter* LineEnter() const { return lineEnter_; }
  TLivePreview* LivePreview() const { return preview_; }
  TSettingsStore& Settings() { return store_; }
  const TWorksheetFile& WorksheetFile() const { return file_; }
  QStackedWidget* Pages() const { return pages_; }

  // The toolbar's commands.
  void ShowWorksheet();
  void ShowSettings();
  void ShowHelp();
  void ShowPlot();
  void ToggleKeypad();

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateActions();
  void CreateToolBar();
  void CreatePages();
  void CreateStatusBar();
  void CreateKeypad();
  void CreateSaving();
  void FitStatusBar();
  void Retranslate();

  void ApplySettingsAtStart();  // FormCreate
  void LoadOnFirstShow();       // FormShow
  bool SaveOnClose();           // FormClose; false keeps the window open

  bool ApplyStoredSettings();
  bool ApplyStoredGeometry();
  void FitFirstStart();
  std::optional<int> ReadInteger(const char* Key);
  void WriteSettings(const std::vector<std::pair<const char*, QString>>& Settings);
  std::vector<std::pair<const char*, QString>> GeometrySettings() const;
  void SetWorksheetFontSize(int Points);
  void SetStayOnTop(bool On);
  void FitOuterSize();

  void OpenWorksheet();
  void ShowSheetText(const QString& Text, std::function<void()> Then);
  void SetStanding(const QString& Text);
  void EndOnSignal();
  QRect AvailableArea() const;
  QPoint KeypadPlace() const;
  void DockKeypad();
  void OnEscape(const QKeyEvent* Key);
  void FindNext();
  QAction* AddCommand(const char* Name, const char* Caption, const QList<QKeySequence>& Shortcuts,
                      std::function<void()> Step);

  TUserReporter& reporter_;
  TSettingsStore store_;
  TWorksheetFile file_;
  std::function<void()> terminate_;
  // What the status pane says as long as it holds (where the worksheet
  // is, when that is not where it was asked for); "" when nothing.
  QString standing_;

  QStackedWidget* pages_ = nullptr;
  TWorksheetEditor* sheet_ = nullptr;
  THelpPage* help_ = nullptr;
  TSettingsPage* settingsPage_ = nullptr;
  TPlotPage* plotPage_ = nullptr;
  TStatusPanes* panes_ = nullptr;
  Keypad* keypad_ = nullptr;
  TFindDialog* find_ = nullptr;
  TLineEnter* lineEnter_ = nullptr;
  TLivePreview* preview_ = nullptr;
  TWorksheetSaver* saver_ = nullptr;
  TWorksheetWatcher* watcher_ = nullptr;
  TSheetLoader* loader_ = nullptr;
  TPageButtons* pageButtons_ = nullptr;
  QPlainTextEdit* searched_ = nullptr;  // the editor that last had the focus

  QList<QAction*> sheetCommands_;
  // Source texts, for setting them again in another language.
  std::vector<std::pair<QAction*, const char*>> captions_;
  std::vector<std::pair<QToolButton*, const char*>> toolCaptions_;
  std::vector<std::pair<QToolButton*, const char*>> toolTips_;
  bool shown_ = false;
  bool ending_ = false;             // a signal is ending the program
  std::optional<QSize> outerSize_;  // stored outer size, until the frame is known
  QPoint keypadOffset_;             // KeypadOffsetX, KeypadOffsetY
  QElapsedTimer sinceStop_;         // since an Esc stopped a running line
  int caretLine_ = 0;
};

}  // namespace quorvel
