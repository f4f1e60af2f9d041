#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "FindDialog.h"
#include "HelpPage.h"
#include "Keypad.h"
#include "LineEnter.h"
#include "MultipleUndo.h"
#include "PlotPage.h"
#include "SettingKeys.h"
#include "SettingsPage.h"
#include "StatusPanes.h"
#include "TextFiles.h"
#include "UiLanguage.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"

namespace quorvel {
namespace {

const char* const kWorksheetFile = "num.txt";
constexpr int kUndoSlots = 12;
constexpr QSize kDesignClientSize(261, 250);
constexpr QSize kToolButtonSize(65, 30);
constexpr int kKeypadDrop = 145;  // the keypad's top below the window's top

QString FullPath(const QString& File) { return QDir::current().absoluteFilePath(File); }

}  // namespace

MainWindow::MainWindow(TUserReporter& Reporter, QWidget* Parent)
    : QMainWindow(Parent),
      reporter_(Reporter),
      store_(TSettingsStore::DefaultPath()),
      terminate_([] { QCoreApplication::exit(0); }) {
  setObjectName("form1");
  setWindowTitle("Quorvel V4.73");
  setFont(QFont("Tahoma", 8));
  resize(kDesignClientSize);
  // Before any text is set, so that every widget starts in the right one.
  UseLanguage(StoredLanguage(store_).value_or(SystemLanguage()));

  CreatePages();
  CreateActions();
  CreateToolBar();
  CreateStatusBar();
  Retranslate();
  ApplySettingsAtStart();
  CreateKeypad();
}

MainWindow::~MainWindow() {
  // The evaluation's worker must be gone before the worksheet it reports to.
  delete lineEnter_;
  lineEnter_ = nullptr;
}

// ---- building the window ---------------------------------------------------

void MainWindow::CreatePages() {
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("RzPageControl1");
  setCentralWidget(pages_);

  sheet_ = new TWorksheetEditor;
  help_ = new THelpPage;
  settingsPage_ = new TSettingsPage(store_, reporter_);
  settingsPage_->ShowLanguage(StoredLanguage(store_));
  plotPage_ = new TPlotPage(*sheet_, reporter_);
  pages_->addWidget(sheet_);
  pages_->addWidget(help_);
  pages_->addWidget(settingsPage_);
  pages_->addWidget(plotPage_);

  lineEnter_ = new TLineEnter(*sheet_, store_, reporter_, this);
  sheet_->SetEnterHandler([this] { lineEnter_->Enter(); });
  connect(sheet_, &TWorksheetEditor::DoubleClicked, this, &MainWindow::ToggleKeypad);
  connect(settingsPage_, &TSettingsPage::FontSizeChanged, this, &MainWindow::SetWorksheetFontSize);
  connect(settingsPage_, &TSettingsPage::StayOnTopChanged, this, &MainWindow::SetStayOnTop);

  searched_ = sheet_;
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
    auto* editor = qobject_cast<QPlainTextEdit*>(Now);
    if (editor != nullptr && editor->window() == this) searched_ = editor;
  });
}

QAction* MainWindow::AddCommand(const char* Name, const char* Caption, const QKeySequence& Shortcut,
                                std::function<void()> Step) {
  auto* action = new QAction(this);
  action->setObjectName(Name);
  captions_.push_back({action, Caption});
  action->setShortcut(Shortcut);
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
      AddCommand("EditUndo1", QT_TR_NOOP("撤销(&U)"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                 [this] { RestoreUndoSnapshot(sheet_, true); }),
      AddCommand("EditRedo1", QT_TR_NOOP("重做(&R)"), QKeySequence(),
                 [this] { RestoreUndoSnapshot(sheet_, false); }),
      separator(),
      AddCommand("EditCut1", QT_TR_NOOP("剪切(&T)"), QKeySequence(Qt::CTRL | Qt::Key_X),
                 [this] {
                   SaveUndoSnapshot(sheet_);
                   sheet_->cut();
                 }),
      AddCommand("EditCopy1", QT_TR_NOOP("复制(&C)"), QKeySequence(Qt::CTRL | Qt::Key_C),
                 [this] {
                   SaveUndoSnapshot(sheet_);
                   sheet_->copy();
                 }),
      AddCommand("EditPaste1", QT_TR_NOOP("粘贴(&P)"), QKeySequence(Qt::CTRL | Qt::Key_V),
                 [this] {
                   SaveUndoSnapshot(sheet_);
                   sheet_->paste();
                 }),
      separator(),
      AddCommand("EditClear1", QT_TR_NOOP("清除(&C)"), QKeySequence(Qt::CTRL | Qt::Key_D),
                 [this] {
                   SaveUndoSnapshot(sheet_);
                   sheet_->clear();
                 }),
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
      sheet_->setFocus();
    } else {
      ShowPlot();
    }
  });
  addActions({findAction, findNextAction, plotAction});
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
    QStyle::StandardPixmap Image;
    void (MainWindow::*Click)();
  };
  const TToolButton buttons[] = {
      {"RzToolButton5", QT_TR_NOOP("计算"), QStyle::SP_FileDialogDetailedView, &MainWindow::ShowWorksheet},
      {"RzToolButton1", QT_TR_NOOP("设置"), QStyle::SP_FileDialogContentsView, &MainWindow::ShowSettings},
      {"RzToolButton3", QT_TR_NOOP("帮助"), QStyle::SP_DialogHelpButton, &MainWindow::ShowHelp},
      {"RzToolButton4", QT_TR_NOOP("退出"), QStyle::SP_DialogCloseButton, nullptr},
      {"PlotButton", QT_TR_NOOP("图形"), QStyle::SP_FileDialogInfoView, &MainWindow::ShowPlot},
  };
  QFont captionFont("Times New Roman");
  captionFont.setPointSize(9);
  for (const TToolButton& entry : buttons) {
    auto* button = new QToolButton(bar);
    button->setObjectName(entry.Name);
    toolCaptions_.push_back({button, entry.Caption});
    button->setIcon(style()->standardIcon(entry.Image));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Wider where a language's caption needs it.
    button->setMinimumSize(kToolButtonSize);
    button->setFont(captionFont);
    if (entry.Click != nullptr)
      connect(button, &QToolButton::clicked, this, entry.Click);
    else
      connect(button, &QToolButton::clicked, this, &QWidget::close);
    bar->addWidget(button);
  }
}

void MainWindow::CreateStatusBar() {
  statusBar()->setObjectName("RzStatusBar1");
  panes_ = new TStatusPanes;
  statusBar()->addWidget(panes_, 1);
  connect(lineEnter_, &TLineEnter::Notice, this, &MainWindow::ShowStatusText);
  ShowStatusText(QString());
}

// The window's layout reads the status bar's own minimum width, not the one
// its panes need; kept equal, the window widens rather than cut a text off.
void MainWindow::ShowStatusText(const QString& Text) {
  panes_->SetText(Text);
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
  connect(keypad_, &Keypad::ClearRequested, this, [this] {
    sheet_->RunWhenFree([this] {
      SaveUndoSnapshot(sheet_);
      sheet_->clear();
    });
  });
}

void MainWindow::Retranslate() {
  for (const auto& [action, caption] : captions_) action->setText(tr(caption));
  for (const auto& [button, caption] : toolCaptions_) button->setText(tr(caption));
}

void MainWindow::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) Retranslate();
  QMainWindow::changeEvent(Event);
}

// ---- the window's life ---------------------------------------------------

void MainWindow::ApplySettingsAtStart() {
  ShowWorksheet();
  // The window sees every key of its controls first: Esc works anywhere.
  qApp->installEventFilter(this);
  if (!store_.FileExists()) {
    // First start: the defaults go to the file; the window keeps its
    // design state.
    for (const auto& [key, value] : keys::kFirstStartValues) WriteSetting(key, value);
    return;
  }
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

  // The stored size is the outer one; the frame is known only once shown.
  const QSize frame = frameGeometry().size() - size();
  const std::optional<int> height = ReadInteger(keys::kWindowHeight);
  if (!height) return false;
  resize(width(), *height - frame.height());
  const std::optional<int> width = ReadInteger(keys::kWindowWidth);
  if (!width) return false;
  resize(*width - frame.width(), this->height());
  outerSize_ = QSize(*width, *height);
  const std::optional<int> top = ReadInteger(keys::kWindowTop);
  if (!top) return false;
  move(x(), *top);
  const std::optional<int> left = ReadInteger(keys::kWindowLeft);
  if (!left) return false;
  move(*left, y());
  return true;
}

void MainWindow::LoadOnFirstShow() {
  InitUndoRing(kUndoSlots);
  LoadWorksheet();
}

bool MainWindow::SaveOnClose() {
  while (lineEnter_->Running()) lineEnter_->Settle();
  if (store_.ReadSwitch(keys::kSave) && !SaveWorksheet()) return false;
  const QRect outer = frameGeometry();
  WriteSetting(keys::kWindowHeight, QString::number(outer.height()));
  WriteSetting(keys::kWindowWidth, QString::number(outer.width()));
  WriteSetting(keys::kWindowTop, QString::number(outer.top()));
  WriteSetting(keys::kWindowLeft, QString::number(outer.left()));
  FreeUndoRing();
  return true;
}

void MainWindow::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (shown_) return;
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

void MainWindow::WriteSetting(const char* Key, const QString& Value) {
  if (store_.Write(Key, Value.toStdString())) return;
  reporter_.Tell(this, NotSavedText(store_, Key));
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

void MainWindow::LoadWorksheet() {
  if (QFileInfo::exists(kWorksheetFile)) {
    const TTextFile file = ReadTextFile(kWorksheetFile);
    if (file.Ok)
      sheet_->LoadText(file.Text);
    else
      reporter_.Tell(this, tr("无法读取工作表%1：%2").arg(FullPath(kWorksheetFile), file.Error));
    return;
  }
  if (store_.ReadSwitch(keys::kSave)) SaveWorksheet();
}

bool MainWindow::SaveWorksheet() {
  QString reason;
  if (WriteTextFile(kWorksheetFile, sheet_->toPlainText(), &reason)) return true;
  reporter_.Tell(
      this, tr("工作表无法保存到%1：%2\n窗口保持打开，以免丢失内容。").arg(FullPath(kWorksheetFile), reason));
  return false;
}

// ---- pages, keys, keypad, find ----------------------------------------------

void MainWindow::ShowWorksheet() { pages_->setCurrentWidget(sheet_); }
void MainWindow::ShowSettings() { pages_->setCurrentWidget(settingsPage_); }

void MainWindow::ShowPlot() {
  pages_->setCurrentWidget(plotPage_);
  plotPage_->LineField()->setFocus();
}

void MainWindow::ShowHelp() {
  pages_->setCurrentWidget(help_);
  help_->Fill(reporter_);
}

bool MainWindow::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (widget != nullptr && widget->window() == this) {
      OnEscape();
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// Esc stops a running plot or evaluation; otherwise it ends the program at
// once.
void MainWindow::OnEscape() {
  if (plotPage_->Plotting()) {
    plotPage_->StopPlot();
    return;
  }
  if (lineEnter_->Running())
    lineEnter_->Stop();
  else
    terminate_();
}

void MainWindow::ToggleKeypad() {
  if (keypad_->isVisible()) {
    keypad_->hide();
    return;
  }
  keypad_->show();
  const QRect outer = frameGeometry();
  keypad_->move(outer.left() + outer.width(), outer.top() + kKeypadDrop);
  keypadOffset_ = keypad_->pos() - outer.topLeft();
}

void MainWindow::moveEvent(QMoveEvent* Event) {
  QMainWindow::moveEvent(Event);
  DockKeypad();
}

// Shown or hidden, the keypad keeps its place beside the window.
void MainWindow::DockKeypad() {
  if (keypad_ != nullptr) keypad_->move(frameGeometry().topLeft() + keypadOffset_);
}

void MainWindow::FindNext() {
  const QString text = find_->Text();
  if (text.isEmpty()) {
    find_->Open();
    return;
  }
  if (!searched_->find(text, find_->Flags()))
    ShowStatusText(tr("找不到“%1”").arg(text));
  else
    ShowStatusText(QString());
}

}  // namespace quorvel
