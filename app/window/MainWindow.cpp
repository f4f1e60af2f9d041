#include "MainWindow.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSessionManager>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtMath>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Appearance.h"
#include "EndSignals.h"
#include "FindDialog.h"
#include "HelpPage.h"
#include "Keypad.h"
#include "LineEnter.h"
#include "LivePreview.h"
#include "MultipleUndo.h"
#include "PageButtons.h"
#include "PlotPage.h"
#include "SafeFile.h"
#include "SettingKeys.h"
#include "SettingsPage.h"
#include "SettingsRepair.h"
#include "SheetLoader.h"
#include "StatusPanes.h"
#include "UiLanguage.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"
#include "WorksheetSaver.h"
#include "WorksheetWatcher.h"
#include "quorvel/Engine.h"

namespace quorvel {
namespace {

constexpr int kUndoSlots = 12;
constexpr QSize kDesignClientSize(261, 250);
constexpr QSize kSmallestOuterSize(120, 100);
constexpr QSize kToolButtonSize(65, 30);
constexpr int kKeypadDrop = 145;      // the keypad's top below the window's top
constexpr int kFirstStartLines = 20;  // worksheet lines shown at the first start
// After a signal the program ends within a moment; this is the most that
// anything stuck may hold it.
constexpr unsigned kEndDeadlineSeconds = 3;
constexpr int kEndRetryMilliseconds = 10;
// A settings file that a window being killed left half-way: older than any
// write still running.
constexpr std::chrono::seconds kStaleSettingsAge(60);

// Gives the keyboard to Page's first control that takes it from the Tab
// key, or to Page itself.
void FocusFirstControl(QWidget* Page) {
  for (QWidget* next = Page->nextInFocusChain(); next != Page; next = next->nextInFocusChain()) {
    if (Page->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
        next->isVisibleTo(Page)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  Page->setFocus();
}

// Rect moved (not resized) as far into Area as it fits.
QRect MovedInside(QRect Rect, const QRect& Area) {
  Rect.moveLeft(std::max(Area.left(), std::min(Rect.left(), Area.right() + 1 - Rect.width())));
  Rect.moveTop(std::max(Area.top(), std::min(Rect.top(), Area.bottom() + 1 - Rect.height())));
  return Rect;
}

// Makes the engine the settings name the engine of the process, where it
// can run.
void UseStoredEngine(TSettingsStore& Store) {
  TRoutineEngine engine{};
  if (RoutineEngineFromName(Store.Read(keys::kEngine), engine)) ChooseRoutineEngine(engine);
}

}  // namespace

MainWindow::MainWindow(TUserReporter& Reporter, const QString& WorksheetPath, QWidget* Parent)
    : QMainWindow(Parent),
      reporter_(Reporter),
      store_(TSettingsStore::DefaultPath()),
      file_(WorksheetPath),
      terminate_([] { QCoreApplication::exit(0); }) {
  setObjectName("form1");
  setWindowTitle("Quorvel V4.73");
  setFont(QFont("Tahoma", 8));
  resize(kDesignClientSize);
  // Before any text is set, so that every widget starts in the right one.
  UseLanguage(StoredLanguage(store_).value_or(SystemLanguage()));
  UseAppearance(StoredAppearance(store_));
  // Before anything is compiled: the interpreter from the start keeps code
  // memory free of executable pages.
  UseStoredEngine(store_);

  CreatePages();
  CreateActions();
  CreateToolBar();
  CreateStatusBar();
  CreateSaving();
  Retranslate();
  ApplySettingsAtStart();
  CreateKeypad();
}

MainWindow::~MainWindow() {
  // The evaluations' workers must be gone before the worksheet they report to.
  delete lineEnter_;
  lineEnter_ = nullptr;
  delete preview_;
  preview_ = nullptr;
}

// ---- building the window ---------------------------------------------------

void MainWindow::CreatePages() {
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("RzPageControl1");
  setCentralWidget(pages_);

  sheet_ = new TWorksheetEditor;
  help_ = new THelpPage(TWorksheetFile::ReadmePath());
  settingsPage_ = new TSettingsPage(store_, reporter_);
  settingsPage_->ShowLanguage(StoredLanguage(store_));
  settingsPage_->ShowAppearance(StoredAppearance(store_));
  settingsPage_->ShowEngine(RoutineEngine());
  plotPage_ = new TPlotPage(*sheet_, reporter_);
  pages_->addWidget(sheet_);
  pages_->addWidget(help_);
  pages_->addWidget(settingsPage_);
  pages_->addWidget(plotPage_);

  lineEnter_ = new TLineEnter(*sheet_, store_, reporter_, this);
  sheet_->SetEnterHandler([this] { lineEnter_->Enter(); });
  preview_ = new TLivePreview(*sheet_, store_, this);
  connect(sheet_, &TWorksheetEditor::DoubleClicked, this, &MainWindow::ToggleKeypad);
  connect(settingsPage_, &TSettingsPage::FontSizeChanged, this, &MainWindow::SetWorksheetFontSize);
  connect(settingsPage_, &TSettingsPage::StayOnTopChanged, this, &MainWindow::SetStayOnTop);

  searched_ = sheet_;
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
    auto* editor = qobject_cast<QPlainTextEdit*>(Now);
    if (editor != nullptr && editor->window() == this) searched_ = editor;
  });
}

QAction* MainWindow::AddCommand(const char* Name, const char* Caption, const QList<QKeySequence>& Shortcuts,
                                std::function<void()> Step) {
  auto* action = new QAction(this);
  action->setObjectName(Name);
  captions_.push_back({action, Caption});
  action->setShortcuts(Shortcuts);
  // Commands wait, like keys, while a line is being evaluated.
  connect(action, &QAction::triggered, this, [this, Step] { sheet_->RunWhenFree(Step); });
  return action;
}

void MainWindow::CreateActions() {
  auto separator = [this] {
    auto* action = new QAction(this);
    action->setSeparator(true);
    return action;
  };
  sheetCommands_ = {
      AddCommand("EditUndo1", QT_TR_NOOP("撤销(&U)"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                 [this] { RestoreUndoSnapshot(sheet_, true); }),
      AddCommand("EditRedo1", QT_TR_NOOP("重做(&R)"),
                 {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                 [this] { RestoreUndoSnapshot(sheet_, false); }),
      separator(),
      AddCommand("EditCut1", QT_TR_NOOP("剪切(&T)"), {QKeySequence(Qt::CTRL | Qt::Key_X)},
                 [this] { SaveUndoStep(sheet_, [this] { sheet_->cut(); }); }),
      AddCommand("EditCopy1", QT_TR_NOOP("复制(&C)"), {QKeySequence(Qt::CTRL | Qt::Key_C)},
                 [this] {
                   SaveUndoSnapshot(sheet_);
                   sheet_->copy();
                 }),
      AddCommand("EditPaste1", QT_TR_NOOP("粘贴(&P)"), {QKeySequence(Qt::CTRL | Qt::Key_V)},
                 [this] { SaveUndoStep(sheet_, [this] { sheet_->paste(); }); }),
      separator(),
      AddCommand("EditClear1", QT_TR_NOOP("清除(&C)"), {QKeySequence(Qt::CTRL | Qt::Key_D)},
                 [this] { SaveUndoStep(sheet_, [this] { sheet_->clear(); }); }),
      separator(),
      AddCommand("RecalculateAll", QT_TR_NOOP("全部重新计算(&A)"), {QKeySequence(Qt::Key_F9)},
                 [this] { lineEnter_->RecalculateAll(); }),
      AddCommand("EvaluateAll", QT_TR_NOOP("全部计算(&E)"), {QKeySequence(Qt::SHIFT | Qt::Key_F9)},
                 [this] { lineEnter_->EvaluateAll(); }),
      AddCommand("RecalculateLine", QT_TR_NOOP("重新计算本行(&L)"),
                 {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                  QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Enter)},
                 [this] { lineEnter_->RecalculateCaretLine(); }),
  };
  sheet_->SetCommands(sheetCommands_);

  find_ = new TFindDialog(this);
  connect(find_, &TFindDialog::FindNext, this, &MainWindow::FindNext);
  auto* findAction = new QAction(this);
  findAction->setObjectName("SearchFind1");
  captions_.push_back({findAction, QT_TR_NOOP("查找(&F)...")});
  findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(findAction, &QAction::triggered, find_, &TFindDialog::Open);
  auto* findNextAction = new QAction(this);
  findNextAction->setObjectName("SearchFindNext1");
  captions_.push_back({findNextAction, QT_TR_NOOP("Find &Next")});
  findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
  connect(findNextAction, &QAction::triggered, this, &MainWindow::FindNext);
  // F5 goes to the plot and back.
  auto* plotAction = new QAction(this);
  plotAction->setObjectName("PlotAction");
  captions_.push_back({plotAction, QT_TR_NOOP("图形")});
  plotAction->setShortcut(QKeySequence(Qt::Key_F5));
  connect(plotAction, &QAction::triggered, this, [this] {
    if (pages_->currentWidget() == plotPage_) {
      ShowWorksheet();
    } else {
      ShowPlot();
    }
  });
  addActions({findAction, findNextAction, plotAction});

  pageButtons_ = new TPageButtons(*pages_, this);
  const struct {
    QList<QKeySequence> Keys;
    std::function<void()> Step;
  } pageKeys[] = {
      {{QKeySequence(Qt::Key_F1)}, [this] { ShowHelp(); }},
      {{QKeySequence(Qt::CTRL | Qt::Key_Comma)}, [this] { ShowSettings(); }},
      {{QKeySequence(Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_Tab)},
       [this] { pageButtons_->ShowNext(); }},
      {{QKeySequence(Qt::SHIFT | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
        QKeySequence(Qt::CTRL | Qt::Key_Backtab)},
       [this] { pageButtons_->ShowPrevious(); }},
  };
  for (const auto& [keys, step] : pageKeys) {
    auto* action = new QAction(this);
    action->setShortcuts(keys);
    connect(action, &QAction::triggered, this, step);
    addAction(action);
  }
}

void MainWindow::CreateToolBar() {
  QToolBar* bar = addToolBar("RzToolbar2");
  bar->setObjectName("RzToolbar2");
  bar->setMovable(false);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->setIconSize(QSize(16, 16));
  bar->layout()->setContentsMargins(0, 0, 0, 0);
  bar->layout()->setSpacing(0);

  struct TToolButton {
    const char* Name;
    const char* Caption;
    const char* Keys;  // the tooltip, naming the keys that do the same
    QStyle::StandardPixmap Image;
    QWidget* Page;  // none: the button closes the window
    void (MainWindow::*Click)();
  };
  const TToolButton buttons[] = {
      {"RzToolButton5", QT_TR_NOOP("计算(&C)"),
       QT_TR_NOOP("计算页：Enter 计算本行，F9 全部重新计算，Ctrl+Enter 重新计算本行"),
       QStyle::SP_FileDialogDetailedView, sheet_, &MainWindow::ShowWorksheet},
      {"RzToolButton1", QT_TR_NOOP("设置(&S)"), QT_TR_NOOP("设置页（Ctrl+,）"),
       QStyle::SP_FileDialogContentsView, settingsPage_, &MainWindow::ShowSettings},
      {"RzToolButton3", QT_TR_NOOP("帮助(&H)"), QT_TR_NOOP("帮助页（F1）"), QStyle::SP_DialogHelpButton,
       help_, &MainWindow::ShowHelp},
      {"RzToolButton4", QT_TR_NOOP("退出(&X)"), QT_TR_NOOP("保存并关闭窗口（Esc 立即退出）"),
       QStyle::SP_DialogCloseButton, nullptr, nullptr},
      {"PlotButton", QT_TR_NOOP("图形(&P)"), QT_TR_NOOP("图形页（F5，再按 F5 返回）"),
       QStyle::SP_FileDialogInfoView, plotPage_, &MainWindow::ShowPlot},
  };
  QFont captionFont("Times New Roman");
  captionFont.setPointSize(9);
  for (const TToolButton& entry : buttons) {
    auto* button = new QToolButton(bar);
    button->setObjectName(entry.Name);
    toolCaptions_.push_back({button, entry.Caption});
    toolTips_.push_back({button, entry.Keys});
    button->setIcon(style()->standardIcon(entry.Image));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Wider where a language's caption needs it.
    button->setMinimumSize(kToolButtonSize);
    button->setFont(captionFont);
    if (entry.Page != nullptr)
      pageButtons_->Add(button, entry.Page, [this, click = entry.Click] { (this->*click)(); });
    else
      connect(button, &QToolButton::clicked, this, &QWidget::close);
    bar->addWidget(button);
  }
}

void MainWindow::CreateStatusBar() {
  statusBar()->setObjectName("RzStatusBar1");
  panes_ = new TStatusPanes;
  statusBar()->addWidget(panes_, 1);
  connect(lineEnter_, &TLineEnter::Notice, panes_, &TStatusPanes::SetText);
  // An evaluation's report stays until the next edit; a preview until the
  // caret leaves its line. A preview still due when an evaluation starts
  // would cover its notice, and it is computed again at the next edit.
  connect(lineEnter_, &TLineEnter::Started, preview_, &TLivePreview::Cancel);
  connect(lineEnter_, &TLineEnter::Finished, preview_, &TLivePreview::Cancel);
  connect(lineEnter_, &TLineEnter::Finished, panes_, &TStatusPanes::SetText);
  connect(sheet_, &TWorksheetEditor::UserEdited, panes_, &TStatusPanes::ClearText);
  connect(preview_, &TLivePreview::Shown, panes_, &TStatusPanes::SetPreview);
  connect(sheet_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    const int line = sheet_->CaretLine();
    if (line != caretLine_) panes_->SetPreview(QString());
    caretLine_ = line;
    panes_->SetLineNumber(line + 1);
  });
  panes_->SetLineNumber(1);
  connect(panes_, &TStatusPanes::TextChanged, this, &MainWindow::FitStatusBar);
}

// The window's layout reads the status bar's own minimum width, not the one
// its panes need; kept equal, the window widens rather than cut a text off.
void MainWindow::FitStatusBar() {
  // Brings the status bar's layout up to date with the new text at once.
  panes_->updateGeometry();
  statusBar()->layout()->activate();
  statusBar()->setMinimumWidth(statusBar()->minimumSizeHint().width());
}

void MainWindow::CreateKeypad() {
  keypad_ = new Keypad(this);
  keypad_->hide();
  connect(keypad_, &Keypad::AppendRequested, this, [this](const QString& Caption) {
    sheet_->RunWhenFree([this, Caption] {
      SaveUndoSnapshot(sheet_);
      sheet_->AppendToLine(sheet_->CaretLine(), Caption);
    });
  });
  connect(keypad_, &Keypad::ClearRequested, this,
          [this] { sheet_->RunWhenFree([this] { SaveUndoStep(sheet_, [this] { sheet_->clear(); }); }); });
}

void MainWindow::Retranslate() {
  for (const auto& [action, caption] : captions_) action->setText(tr(caption));
  for (const auto& [button, caption] : toolCaptions_) button->setText(tr(caption));
  for (const auto& [button, keys] : toolTips_) button->setToolTip(tr(keys));
}

void MainWindow::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) Retranslate();
  QMainWindow::changeEvent(Event);
}

// ---- the window's life ---------------------------------------------------

void MainWindow::CreateSaving() {
  saver_ = new TWorksheetSaver(*sheet_, file_, store_, reporter_, this);
  connect(saver_, &TWorksheetSaver::Standing, this, &MainWindow::SetStanding);
  connect(saver_, &TWorksheetSaver::CloseRequested, this, &QWidget::close, Qt::QueuedConnection);
  connect(lineEnter_, &TLineEnter::Finished, saver_, &TWorksheetSaver::SaveNow);
  // At logout the session manager asks for the data before it ends the
  // program, and says whether the user may be asked anything (a failed
  // save's question); staying cancels the logout. A plain kill or a lost
  // terminal ends the program as the close box does.
  connect(qApp, &QGuiApplication::commitDataRequest, saver_, [this](QSessionManager& Manager) {
    if (!saver_->SaveAtLogout(Manager.allowsInteraction())) Manager.cancel();
  });
  connect(saver_, &TWorksheetSaver::Notice, panes_, &TStatusPanes::SetText);
  watcher_ = new TWorksheetWatcher(*sheet_, file_, *saver_, store_, reporter_, this);
  connect(watcher_, &TWorksheetWatcher::Notice, panes_, &TStatusPanes::SetText);
  connect(watcher_, &TWorksheetWatcher::Standing, this, &MainWindow::SetStanding);
  watcher_->SetShowText(
      [this](const QString& Text, std::function<void()> Then) { ShowSheetText(Text, std::move(Then)); });
  connect(&TEndSignals::Instance(), &TEndSignals::Received, this, &MainWindow::EndOnSignal);
  loader_ = new TSheetLoader(*sheet_, sheetCommands_, this);
  connect(loader_, &TSheetLoader::Progress, this,
          [this](int Percent) { panes_->SetStandingText(tr("正在载入工作表……%1%").arg(Percent)); });
}

// SIGTERM or SIGHUP: the program ends within a moment, whatever question
// is open and whether or not the event loop runs yet. Questions are closed
// unanswered, the worksheet is saved without asking, the geometry is
// stored, and nothing more is asked.
void MainWindow::EndOnSignal() {
  if (ending_) return;
  ending_ = true;
  // Should anything still hold the program, the system ends it.
  ::alarm(kEndDeadlineSeconds);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* question = qobject_cast<QDialog*>(widget);
    if (question != nullptr && question->isVisible()) question->reject();
  }
  if (lineEnter_->Running()) lineEnter_->Stop();
  while (lineEnter_->Running()) lineEnter_->Settle();
  if (shown_) {
    const QString note = saver_->SaveWithoutAsking();
    if (!note.isEmpty()) std::fprintf(stderr, "quorvel: %s\n", qPrintable(note));
    WriteSettings(GeometrySettings());
  }
  // Leaves every event loop, a question's too. The program's own loop may
  // not run yet (a question while the window is made): asked again until
  // it has run and ended.
  terminate_();
  auto* again = new QTimer(this);
  connect(again, &QTimer::timeout, this, [this] { terminate_(); });
  again->start(kEndRetryMilliseconds);
}

void MainWindow::ApplySettingsAtStart() {
  ShowWorksheet();
  // The window sees every key of its controls first: Esc works anywhere.
  qApp->installEventFilter(this);
  RemoveStaleTemporaries(store_.Path(), kStaleSettingsAge);
  TSettingsRepair repair;
  SetAsideUnusableSettings(store_.Path(), &repair);
  if (!store_.FileExists()) {
    // First start (or a fresh file in place of an unusable one): the
    // defaults go to the file, and apply as they do at every later start.
    std::vector<std::pair<const char*, QString>> defaults;
    for (const auto& [key, value] : keys::kFirstStartValues) defaults.emplace_back(key, value);
    WriteSettings(defaults);
  } else if (!store_.Load()) {
    reporter_.Tell(this, tr("无法读取设置：%1").arg(QString::fromStdString(store_.LastError())));
    return;
  } else if (repair.Why.empty()) {
    RepairSettings(store_, &repair);
  }
  if (const QString report = SettingsRepairText(store_, repair); !report.isEmpty())
    reporter_.Tell(this, report);
  ApplyStoredSettings();
}

// Stops at the first setting that is not a whole number, after saying so.
bool MainWindow::ApplyStoredSettings() {
  const std::optional<int> font = ReadInteger(keys::kFont);
  if (!font) return false;
  SetWorksheetFontSize(*font);
  settingsPage_->ShowFontSize(*font);
  const std::optional<int> precision = ReadInteger(keys::kPrecision);
  if (!precision) return false;
  settingsPage_->ShowPrecision(*precision);

  const bool save = store_.ReadSwitch(keys::kSave);
  const bool copy = store_.ReadSwitch(keys::kCopy);
  const bool coop = store_.ReadSwitch(keys::kCoop);
  const bool onTop = store_.ReadSwitch(keys::kTop);
  SetStayOnTop(onTop);
  settingsPage_->ShowSwitches(onTop, save, copy, coop);
  return ApplyStoredGeometry();
}

// The outer geometry of the last close, kept on the screen. Without it (no
// window was closed yet) the window keeps its design geometry.
bool MainWindow::ApplyStoredGeometry() {
  const char* const geometryKeys[] = {keys::kWindowHeight, keys::kWindowWidth, keys::kWindowTop,
                                      keys::kWindowLeft};
  for (const char* key : geometryKeys) {
    if (store_.Read(key).empty()) {
      FitFirstStart();
      return true;
    }
  }
  int stored[4];
  for (int i = 0; i < 4; ++i) {
    const std::optional<int> value = ReadInteger(geometryKeys[i]);
    if (!value) return false;
    stored[i] = *value;
  }
  QRect outer(stored[3], stored[2], stored[1], stored[0]);
  const QScreen* screen = QGuiApplication::screenAt(outer.center());
  const QRect available = (screen != nullptr ? screen : this->screen())->availableGeometry();
  outer.setSize(outer.size().boundedTo(available.size()).expandedTo(kSmallestOuterSize));
  outer = MovedInside(outer, available);
  // The stored size is the outer one; the frame is known only once shown.
  const QSize frame = frameGeometry().size() - size();
  resize(outer.size() - frame);
  outerSize_ = outer.size();
  move(outer.topLeft());
  return true;
}

// Without a stored geometry: the whole toolbar and about twenty worksheet
// lines at the worksheet's font, centred on the screen.
void MainWindow::FitFirstStart() {
  const auto* bar = findChild<QToolBar*>("RzToolbar2");
  const QMargins margins = layout()->contentsMargins();
  const int sheetLines = kFirstStartLines * QFontMetrics(sheet_->font()).lineSpacing();
  const int sheetFrame = 2 * sheet_->frameWidth() + 2 * qCeil(sheet_->document()->documentMargin()) +
                         sheet_->horizontalScrollBar()->sizeHint().height();
  const int width = std::max({bar->sizeHint().width() + margins.left() + margins.right(),
                              minimumSizeHint().width(), kDesignClientSize.width()});
  const int height = margins.top() + bar->sizeHint().height() + sheetLines + sheetFrame +
                     statusBar()->sizeHint().height() + margins.bottom();
  const QRect available = AvailableArea();
  const QSize size = QSize(width, height).boundedTo(available.size());
  resize(size);
  move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void MainWindow::LoadOnFirstShow() {
  InitUndoRing(kUndoSlots);
  OpenWorksheet();
  // Another window holds the worksheet: this one opens beside it, not over it.
  if (!file_.Writable()) {
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 8;
    move(MovedInside(frameGeometry().translated(step, step), AvailableArea()).topLeft());
  }
}

bool MainWindow::SaveOnClose() {
  while (lineEnter_->Running()) lineEnter_->Settle();
  if (!saver_->SaveBeforeEnd()) return false;
  WriteSettings(GeometrySettings());
  FreeUndoRing();
  return true;
}

std::vector<std::pair<const char*, QString>> MainWindow::GeometrySettings() const {
  const QRect outer = frameGeometry();
  return {{keys::kWindowHeight, QString::number(outer.height())},
          {keys::kWindowWidth, QString::number(outer.width())},
          {keys::kWindowTop, QString::number(outer.top())},
          {keys::kWindowLeft, QString::number(outer.left())}};
}

void MainWindow::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (shown_ || ending_) return;
  shown_ = true;
  LoadOnFirstShow();
  if (outerSize_) {
    // Window managers add the frame some time after the window is shown.
    QTimer::singleShot(0, this, &MainWindow::FitOuterSize);
    QTimer::singleShot(300, this, [this] {
      FitOuterSize();
      outerSize_.reset();
    });
  }
}

void MainWindow::FitOuterSize() {
  if (!outerSize_) return;
  const QSize frame = frameGeometry().size() - size();
  if (!frame.isEmpty()) resize(*outerSize_ - frame);
  // A window that cannot be as small as the stored size (its own smallest
  // size and the frame) moves rather than hanging over the screen's edge.
  const QRect inside = MovedInside(frameGeometry(), AvailableArea());
  if (inside.topLeft() != frameGeometry().topLeft()) move(inside.topLeft());
}

void MainWindow::closeEvent(QCloseEvent* Event) {
  if (SaveOnClose())
    Event->accept();
  else
    Event->ignore();
}

// ---- settings ---------------------------------------------------------------

std::optional<int> MainWindow::ReadInteger(const char* Key) {
  const std::optional<int> value = store_.ReadInteger(Key);
  if (!value) reporter_.Tell(this, NotAnIntegerText(store_, Key));
  return value;
}

// Writes every one of Settings, then says once which could not be written.
// Once the program is being ended by a signal nobody is there to read it.
void MainWindow::WriteSettings(const std::vector<std::pair<const char*, QString>>& Settings) {
  QStringList failed;
  for (const auto& [key, value] : Settings) {
    if (!store_.Write(key, value.toStdString())) failed << QString::fromUtf8(key);
  }
  if (failed.isEmpty()) return;
  const QString text = NotSavedText(store_, failed);
  if (ending_)
    std::fprintf(stderr, "quorvel: %s\n", qPrintable(text));
  else
    reporter_.Tell(this, text);
}

void MainWindow::SetWorksheetFontSize(int Points) {
  QFont sheetFont = sheet_->font();
  sheetFont.setPointSize(Points);
  sheet_->setFont(sheetFont);
}

void MainWindow::SetStayOnTop(bool On) {
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == On) return;
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, On);
  // Changing the flags hides a shown window.
  if (visible) show();
}

// ---- the worksheet file -----------------------------------------------------

void MainWindow::OpenWorksheet() {
  const TWorksheetFile::TOpened opened = file_.Open(store_.ReadSwitch(keys::kSave));
  // A worksheet the user named is named in the title.
  if (QFileInfo(file_.Path()) != QFileInfo(TWorksheetFile::DefaultPath()))
    setWindowTitle(QFileInfo(file_.Path()).fileName() + QStringLiteral(" - ") + windowTitle());
  standing_ = opened.Standing;
  ShowSheetText(opened.Text, [this] { watcher_->Watch(); });
  // Over the window, once it is on the screen.
  if (!opened.Message.isEmpty())
    QTimer::singleShot(0, this, [this, message = opened.Message] { reporter_.Tell(this, message); });
}

// Shows Text in the worksheet (a large one in parts, the window staying
// responsive), and runs Then once it is whole. Nothing is saved meanwhile.
void MainWindow::ShowSheetText(const QString& Text, std::function<void()> Then) {
  saver_->SetLoading(true);
  // The preview reads the whole worksheet at every pause in typing: on a
  // large one that is a stall each time, and a copy of every line.
  const bool large = Text.size() > TSheetLoader::kLargeCharacters;
  preview_->SetEnabled(!large);
  sheet_->KeepLayoutWidth(large);
  connect(
      loader_, &TSheetLoader::Finished, this,
      [this, large, Then = std::move(Then)] {
        saver_->SetLoading(false);
        saver_->Loaded();
        panes_->SetStandingText(large && standing_.isEmpty() ? tr("大型工作表：不预览；整批计算用quorvel-cli")
                                                             : standing_);
        // Disabled while its text came in, the sheet gave the keyboard to
        // the toolbar; shown, it takes it back, as when its page is shown.
        if (sheet_->isVisible()) sheet_->setFocus();
        Then();
      },
      Qt::SingleShotConnection);
  loader_->Load(Text);
}

void MainWindow::SetStanding(const QString& Text) {
  standing_ = Text;
  panes_->SetStandingText(Text);
}

// ---- pages, keys, keypad, find ----------------------------------------------

void MainWindow::ShowWorksheet() {
  pages_->setCurrentWidget(sheet_);
  sheet_->setFocus();
}

void MainWindow::ShowSettings() {
  pages_->setCurrentWidget(settingsPage_);
  FocusFirstControl(settingsPage_);
}

void MainWindow::ShowPlot() {
  pages_->setCurrentWidget(plotPage_);
  plotPage_->LineField()->setFocus();
}

void MainWindow::ShowHelp() {
  pages_->setCurrentWidget(help_);
  help_->Fill(reporter_);
  help_->setFocus();
}

bool MainWindow::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (widget != nullptr && widget->window() == this) {
      OnEscape(static_cast<QKeyEvent*>(Event));
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// Esc stops a running plot or evaluation; otherwise it ends the program at
// once, once the worksheet is saved. A held-down Esc, or one that follows
// close on the Esc that stopped something, was not meant to end anything.
void MainWindow::OnEscape(const QKeyEvent* Key) {
  if (Key->isAutoRepeat()) return;
  if (plotPage_->Plotting()) {
    plotPage_->StopPlot();
    sinceStop_.start();
    return;
  }
  if (lineEnter_->Running()) {
    lineEnter_->Stop();
    sinceStop_.start();
    return;
  }
  if (sinceStop_.isValid() && sinceStop_.elapsed() < kEscapeGraceMilliseconds) return;
  if (saver_->SaveBeforeEnd()) terminate_();
}

void MainWindow::ToggleKeypad() {
  if (keypad_->isVisible()) {
    keypad_->hide();
    return;
  }
  keypad_->show();
  keypad_->move(KeypadPlace());
  keypadOffset_ = keypad_->pos() - frameGeometry().topLeft();
}

void MainWindow::moveEvent(QMoveEvent* Event) {
  QMainWindow::moveEvent(Event);
  DockKeypad();
}

QRect MainWindow::AvailableArea() const { return screen()->availableGeometry(); }

// Beside the window's right edge; beside its left edge when the screen has
// no room on the right; else as far in as the screen allows.
QPoint MainWindow::KeypadPlace() const {
  const QRect outer = frameGeometry();
  const QRect available = AvailableArea();
  QRect keypad(QPoint(outer.right() + 1, outer.top() + kKeypadDrop), keypad_->size());
  if (!available.contains(keypad)) keypad.moveRight(outer.left() - 1);
  if (!available.contains(keypad)) keypad = MovedInside(keypad, available);
  return keypad.topLeft();
}

// Shown or hidden, the keypad keeps its place beside the window; a shown
// one that this place would put off the screen takes a new one.
void MainWindow::DockKeypad() {
  if (keypad_ == nullptr) return;
  const QPoint docked = frameGeometry().topLeft() + keypadOffset_;
  const bool offScreen = !AvailableArea().contains(QRect(docked, keypad_->size()));
  keypad_->move(keypad_->isVisible() && offScreen ? KeypadPlace() : docked);
}

void MainWindow::FindNext() {
  const QString text = find_->Text();
  if (text.isEmpty()) {
    find_->Open();
    return;
  }
  const QTextDocument::FindFlags flags = find_->Flags();
  if (searched_->find(text, flags)) {
    panes_->SetText(QString());
    return;
  }
  // On round the end (the start, searching backwards).
  const QTextCursor before = searched_->textCursor();
  const bool backward = flags.testFlag(QTextDocument::FindBackward);
  searched_->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
  if (searched_->find(text, flags)) {
    panes_->SetText(backward ? tr("已到开头，从末尾继续查找") : tr("已到末尾，从开头继续查找"));
    return;
  }
  searched_->setTextCursor(before);
  panes_->SetText(tr("找不到“%1”").arg(text));
}

}  // namespace quorvel
