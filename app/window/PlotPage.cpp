/*
 * Keeps a line field that mirrors the worksheet's caret line, and a plot view of that line. Two
 * single-shot timers wait out typing. followSheet_ restarts on every worksheet edit or caret move,
 * and FollowSheet then copies the line into the field and plots it. followField_ restarts on every
 * edit in the field and then plots the field's text. Field edits reach the worksheet through
 * RunWhenFree and are counted in writesWaiting_, so FollowSheet never replaces the field with
 * worksheet text that lacks them; line_ is a cursor in the block shown, so it stays on that line
 * when others change.
 */
#include "PlotPage.h"

#include <QBoxLayout>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include "LineEvaluation.h"
#include "LineKind.h"
#include "MultipleUndo.h"
#include "PlotExportDialog.h"
#include "PlotView.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"

namespace quorvel {
namespace {

// A line that ends in the result Enter wrote is plotted as the expression
// before it, the way F9 reads it, not as a comparison with that one value.
QString PlottedExpression(const QString& Line) {
  // The line is classified as a UTF-8 byte string, so ExpressionBytes cuts the same bytes and the
  // prefix is turned back into text from UTF-8.
  const std::string plain = Line.toStdString();
  const TClassifiedLine line = ClassifyLine(plain, LocaleDecimalSeparator());
  return line.Kind == TLineKind::Result
             ? QString::fromStdString(plain.substr(0, line.Written.ExpressionBytes))
             : Line;
}

}  // namespace

TPlotPage::TPlotPage(TWorksheetEditor& Sheet, TUserReporter& Reporter, QWidget* Parent)
    : QWidget(Parent), sheet_(Sheet), reporter_(Reporter) {
  setObjectName("PlotPage");
  field_ = new QLineEdit;
  field_->setObjectName("PlotLine");
  export_ = new QToolButton;
  export_->setObjectName("PlotExport");
  export_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(export_);
  // The captions start empty; Retranslate sets them, here and on each change of language.
  exportPng_ = menu->addAction(QString(), this, &TPlotPage::ExportPng);
  exportSvg_ = menu->addAction(QString(), this, &TPlotPage::ExportSvg);
  export_->setMenu(menu);
  view_ = new TPlotView;

  auto* top = new QHBoxLayout;
  top->setContentsMargins(4, 2, 2, 2);
  top->addWidget(new QLabel("y ="));
  top->addWidget(field_, 1);
  top->addWidget(export_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addWidget(view_, 1);

  followSheet_ = new QTimer(this);
  followSheet_->setSingleShot(true);
  followSheet_->setInterval(kFollowPause);
  connect(followSheet_, &QTimer::timeout, this, &TPlotPage::FollowSheet);
  // Connecting to start() restarts the pause on each change, so the page follows only after
  // kFollowPause with no edits or caret moves.
  connect(&sheet_, &QPlainTextEdit::textChanged, followSheet_, qOverload<>(&QTimer::start));
  connect(&sheet_, &QPlainTextEdit::cursorPositionChanged, followSheet_, qOverload<>(&QTimer::start));

  followField_ = new QTimer(this);
  followField_->setSingleShot(true);
  followField_->setInterval(kFollowPause);
  connect(followField_, &QTimer::timeout, this, [this] { Plot(field_->text()); });
  connect(field_, &QLineEdit::textEdited, this, &TPlotPage::WriteToSheet);
  // Enter plots the field's text at once and drops the plot still waiting.
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    followField_->stop();
    Plot(field_->text());
  });
  // Leaving the field ends the spell of editing, so the next edit takes a new undo snapshot.
  connect(field_, &QLineEdit::editingFinished, this, [this] { snapshotTaken_ = false; });
  Retranslate();
}

void TPlotPage::Retranslate() {
  field_->setToolTip(tr("光标所在的行，可在此修改"));
  export_->setText(tr("导出"));
  exportPng_->setText(tr("PNG图像(&P)..."));
  exportSvg_->setText(tr("SVG图像(&S)..."));
}

void TPlotPage::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(Event);
}

bool TPlotPage::Plotting() const { return view_->Plotting(); }

void TPlotPage::StopPlot() { view_->StopPlot(); }

void TPlotPage::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Needed because FollowSheet does nothing while the page is hidden.
  FollowSheet();
}

// The worksheet's caret line into the field and the plot.
void TPlotPage::FollowSheet() {
  // Stopped here too, since showEvent calls this without the timer having run.
  followSheet_->stop();
  // Hidden, the page catches up when shown; with edits of its own still
  // on their way, the worksheet does not hold the field's text yet.
  if (!isVisible() || writesWaiting_ > 0) return;
  const int caretLine = sheet_.CaretLine();
  // A default QTextCursor is null, so the first call always counts as another line.
  const bool otherLine = line_.isNull() || line_.blockNumber() != caretLine;
  if (otherLine) {
    line_ = QTextCursor(sheet_.document()->findBlockByNumber(caretLine));
    // Moving to another line starts a new spell of editing, with its own undo snapshot.
    snapshotTaken_ = false;
  }
  const QString text = sheet_.LineText(caretLine);
  if (field_->text() != text) {
    // Another line is typed at its end; the same line keeps the caret.
    const int caret = field_->cursorPosition();
    field_->setText(text);
    // For another line the caret stays where setText puts it, at the end of the text.
    if (!otherLine) field_->setCursorPosition(std::min<int>(caret, text.size()));
  }
  // The field now holds the worksheet's text, so a field plot still waiting would only repeat this
  // one.
  followField_->stop();
  Plot(text);
}

void TPlotPage::Plot(const QString& Text) {
  // Before any line is shown, the caret line stands in.
  const int line = line_.isNull() ? sheet_.CaretLine() : line_.blockNumber();
  const QString expression = PlottedExpression(Text);
  // The view gets the context built for that line, shared as a const object.
  view_->SetLine(expression, std::make_shared<const TWorksheetContext>(
                                 sheet_.ContextFor(line, LocaleDecimalSeparator())));
}

void TPlotPage::WriteToSheet(const QString& Text) {
  // Counted now and released inside the deferred step, so FollowSheet waits until every queued
  // edit is in the worksheet.
  ++writesWaiting_;
  // Like the worksheet's own keys, the edit waits while a line is evaluated.
  sheet_.RunWhenFree([this, Text] {
    --writesWaiting_;
    // With no line shown yet, the edit is dropped.
    if (line_.isNull()) return;
    if (!snapshotTaken_) {
      SaveUndoSnapshot(&sheet_);
      snapshotTaken_ = true;
    }
    const QTextBlock block = line_.block();
    QTextCursor edit(block);
    // The whole block's text is replaced by the field's text.
    edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit.insertText(Text);
    // The worksheet's caret stays on the line, where the field's is.
    QTextCursor caret(block);
    // block.length() counts the block's separator, so length - 1 is the line's end: for "abc" and
    // a field caret at 10, the caret goes to position + 3.
    caret.setPosition(block.position() + std::min<int>(field_->cursorPosition(), block.length() - 1));
    sheet_.setTextCursor(caret);
  });
  // The plot waits for the pause even while the edit itself is still queued.
  followField_->start();
}

void TPlotPage::ExportPng() {
  TPlotExportDialog sizes(view_->ShownPixels(), this);
  // The last choice comes back; before any custom size was chosen, exportCustom_ is invalid and
  // the spin boxes keep the shown size.
  sizes.Choose(static_cast<TPlotExportDialog::TChoice>(exportChoice_), exportCustom_);
  if (sizes.exec() != QDialog::Accepted) return;
  exportChoice_ = sizes.Choice();
  // Only a size set by width and height is kept, since the other sizes follow the view.
  if (sizes.Choice() == TPlotExportDialog::Custom) exportCustom_ = sizes.Pixels();
  const QString path = AskPath("png", tr("PNG图像 (*.png)"));
  QString reason;
  // A cancelled file dialog gives "" and nothing is written; otherwise the size chosen in the
  // dialog is used.
  if (!path.isEmpty() && !view_->SavePng(path, &reason, sizes.Pixels())) TellUnsaved(path, reason);
}

void TPlotPage::ExportSvg() {
  const QString path = AskPath("svg", tr("SVG图像 (*.svg)"));
  QString reason;
  if (!path.isEmpty() && !view_->SaveSvg(path, &reason)) TellUnsaved(path, reason);
}

QString TPlotPage::AskPath(const QString& Suffix, const QString& Filter) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Falls back to the home folder when there is no usable Pictures folder.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  QString path = QFileDialog::getSaveFileName(this, tr("导出图形"), folder + "/plot." + Suffix, Filter);
  // A name typed without a suffix gets one: "graph" becomes "graph.png", while "graph.jpg" stays
  // as it is.
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += "." + Suffix;
  return path;
}

void TPlotPage::TellUnsaved(const QString& Path, const QString& Reason) {
  // The message is shown over the top-level window, not over the page.
  reporter_.Tell(window(), tr("图形无法保存到%1：%2").arg(Path, Reason));
}

}  // namespace quorvel
