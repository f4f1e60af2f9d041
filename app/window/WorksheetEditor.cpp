#include "WorksheetEditor.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QTextBlock>
#include <memory>

#include "MultipleUndo.h"
#include "TextFiles.h"
#include "Utf8.h"

namespace quorvel {
namespace {

bool IsEnter(const QKeyEvent* Event) {
  return Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
}

// The keys that record a snapshot before they act.
bool TakesSnapshot(const QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Clear:
    case Qt::Key_Delete:
      return true;
    default:
      return false;
  }
}

// A result the program wrote, kept with its line.
class TKeptResultData : public QTextBlockUserData {
 public:
  explicit TKeptResultData(TKeptResult Kept) : kept_(std::move(Kept)) {}
  const TKeptResult& Kept() const { return kept_; }

 private:
  TKeptResult kept_;
};

}  // namespace

class TWorksheetEditor::TProgramWrite {
 public:
  explicit TProgramWrite(TWorksheetEditor& Editor) : editor_(Editor) { ++editor_.programWrites_; }
  ~TProgramWrite() { --editor_.programWrites_; }
  TProgramWrite(const TProgramWrite&) = delete;
  TProgramWrite& operator=(const TProgramWrite&) = delete;

 private:
  TWorksheetEditor& editor_;
};

TWorksheetEditor::TWorksheetEditor(QWidget* Parent) : QPlainTextEdit(Parent) {
  setObjectName("mmo1");
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setUndoRedoEnabled(false);
  Retranslate();
  QFont sheetFont("Times New Roman");
  sheetFont.setPixelSize(12);
  setFont(sheetFont);
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (programWrites_ == 0) emit UserEdited();
  });
  // The marks' cursors may not be dropped while the document is telling of
  // a change (its own list of cursors is being walked), so an edit drops
  // them from the event loop; marks set since then are the newer word.
  connect(this, &TWorksheetEditor::UserEdited, this, [this] {
    QMetaObject::invokeMethod(
        this,
        [this, marked = marksSet_] {
          if (marked == marksSet_) ClearErrorMarks();
        },
        Qt::QueuedConnection);
  });
}

void TWorksheetEditor::Retranslate() {
  setToolTip(
      tr("双击显示数字键盘，再次双击关闭\n"
         "表达式请在一行内全部输完！！！"));
}

void TWorksheetEditor::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) Retranslate();
  QPlainTextEdit::changeEvent(Event);
}

// The editor lays out its lines again when its width changes; the first
// width always counts.
void TWorksheetEditor::resizeEvent(QResizeEvent* Event) {
  if (!keepLayoutWidth_ || !Event->oldSize().isValid() || Event->oldSize().width() == Event->size().width()) {
    QPlainTextEdit::resizeEvent(Event);
    return;
  }
  QResizeEvent sameWidth(Event->size(), QSize(Event->size().width(), Event->oldSize().height()));
  QPlainTextEdit::resizeEvent(&sameWidth);
}

void TWorksheetEditor::SetCommands(const QList<QAction*>& Commands) {
  commands_ = Commands;
  for (QAction* command : Commands) {
    if (command->isSeparator()) continue;
    command->setShortcutContext(Qt::WidgetShortcut);
    addAction(command);
  }
}

int TWorksheetEditor::LineCount() const { return document()->blockCount(); }

int TWorksheetEditor::CaretLine() const {
  return document()->findBlock(textCursor().selectionStart()).blockNumber();
}

QString TWorksheetEditor::LineText(int Line) const { return document()->findBlockByNumber(Line).text(); }

QStringList TWorksheetEditor::Lines() const {
  QStringList lines;
  lines.reserve(LineCount());
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
    lines << block.text();
  return lines;
}

// The document's text at once, not line by line: the same lines, each
// block's separator made a "\n".
QString TWorksheetEditor::Text() const { return SharedText().ToString(); }

TSharedText TWorksheetEditor::SharedText() const { return WholeText(this); }

void TWorksheetEditor::ReplaceLines(const QStringList& NewLines, int CaretLine, int CaretColumn) {
  const TProgramWrite write(*this);
  const QStringList old = Lines();
  qsizetype head = 0;
  while (head < old.size() && head < NewLines.size() && old[head] == NewLines[head]) ++head;
  qsizetype tail = 0;
  while (tail < old.size() - head && tail < NewLines.size() - head &&
         old[old.size() - 1 - tail] == NewLines[NewLines.size() - 1 - tail])
    ++tail;

  if (head < old.size() || head < NewLines.size()) {
    // Replace old lines [head, old.size() - tail) by the new ones in between,
    // as one edit so that the rest of the worksheet and its scroll position
    // stay put.
    QTextCursor cursor(document());
    const bool oldEmpty = head == old.size() - tail;
    const bool newEmpty = head == NewLines.size() - tail;
    QString replacement = NewLines.mid(head, NewLines.size() - tail - head).join(QLatin1Char('\n'));
    if (oldEmpty) {
      // Pure insertion of whole lines before line head.
      if (head < old.size()) {
        cursor.setPosition(document()->findBlockByNumber(head).position());
        replacement += QLatin1Char('\n');
      } else {
        cursor.movePosition(QTextCursor::End);
        replacement.prepend(QLatin1Char('\n'));
      }
    } else {
      const QTextBlock first = document()->findBlockByNumber(head);
      const QTextBlock last = document()->findBlockByNumber(old.size() - tail - 1);
      int start = first.position();
      int end = last.position() + last.length() - 1;
      if (newEmpty) {
        // Pure deletion: take one of the line breaks along.
        if (last.next().isValid())
          ++end;
        else if (first.previous().isValid())
          --start;
      }
      cursor.setPosition(start);
      cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    cursor.insertText(replacement);
  }

  const QTextBlock caretBlock = document()->findBlockByNumber(std::clamp(CaretLine, 0, LineCount() - 1));
  QTextCursor caret(caretBlock);
  caret.setPosition(caretBlock.position() + std::clamp(CaretColumn, 0, caretBlock.length() - 1));
  setTextCursor(caret);
}

void TWorksheetEditor::AppendToLine(int Line, const QString& Text) {
  const QTextBlock block = document()->findBlockByNumber(Line);
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + block.length() - 1);
  cursor.insertText(Text);
  setTextCursor(cursor);
}

void TWorksheetEditor::InsertLineBreak() {
  const TProgramWrite write(*this);
  QTextCursor caret = textCursor();
  caret.clearSelection();
  caret.insertBlock();
  setTextCursor(caret);
  ensureCursorVisible();
}

void TWorksheetEditor::LoadText(const QString& Text) {
  const TProgramWrite write(*this);
  const QString plain = WithPlainLineBreaks(Text);
  setPlainText(plain);
  NoteProgramText(this, plain, true);
  moveCursor(QTextCursor::End);
  ClearErrorMarks();
}

void TWorksheetEditor::MarkError(int Line, const std::string& Typed, std::size_t ByteOffset) {
  if (Line < 0 || Line >= LineCount() || ByteOffset >= Typed.size()) return;
  if (!LineText(Line).toStdString().starts_with(Typed)) return;
  std::size_t end = ByteOffset + 1;  // the character's UTF-8 continuation bytes
  while (end < Typed.size() && (static_cast<unsigned char>(Typed[end]) & 0xC0) == 0x80) ++end;
  const std::string_view typed(Typed);
  const int first = document()->findBlockByNumber(Line).position() + Utf16Length(typed.substr(0, ByteOffset));
  QTextEdit::ExtraSelection mark;
  mark.cursor = QTextCursor(document());
  mark.cursor.setPosition(first);
  mark.cursor.setPosition(first + Utf16Length(typed.substr(ByteOffset, end - ByteOffset)),
                          QTextCursor::KeepAnchor);
  // A wave alone is a hairline, lost at a high scale or on a dark
  // background: the character is tinted as well.
  const bool dark = palette().color(QPalette::Base).lightnessF() < 0.5f;
  const QColor red = dark ? QColor(255, 96, 96) : QColor(Qt::red);
  mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  mark.format.setUnderlineColor(red);
  QColor tint = red;
  tint.setAlpha(dark ? 90 : 60);
  mark.format.setBackground(tint);
  QList<QTextEdit::ExtraSelection> marks = extraSelections();
  marks << mark;
  setExtraSelections(marks);
  ++marksSet_;
}

void TWorksheetEditor::ClearErrorMarks() {
  if (!extraSelections().isEmpty()) setExtraSelections({});
}

void TWorksheetEditor::KeepResult(int Line, const QString& Text, double Value) {
  QTextBlock block = document()->findBlockByNumber(Line);
  if (block.isValid()) block.setUserData(new TKeptResultData({Text.toStdString(), Value}));
}

// Line by line as BuildWorksheetContext adds them, without a copy of the
// whole worksheet meanwhile.
TWorksheetContext TWorksheetEditor::ContextFor(int Line, char Separator) const {
  TWorksheetContext context;
  context.Results.reserve(static_cast<std::size_t>(LineCount()));
  TSheetLine line;
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
    line.Text = block.text().toStdString();
    line.Kept.reset();
    if (const auto* kept = dynamic_cast<const TKeptResultData*>(block.userData())) line.Kept = kept->Kept();
    AddSheetLine(context, line, Separator);
  }
  context.Line = Line + 1;
  return context;
}

QString TWorksheetEditor::WithPlainLineBreaks(QString Text) {
  Text = WithLineFeeds(std::move(Text));
  for (const QChar breaking : {QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    Text.replace(breaking, QLatin1Char('\n'));
  return Text;
}

void TWorksheetEditor::HoldInput() { held_ = true; }

void TWorksheetEditor::ReleaseInput() {
  held_ = false;
  // A replayed step may hold and release the input again; the loop already
  // running goes on with the rest then.
  if (draining_) return;
  draining_ = true;
  // A replayed Enter may hold the input again; the rest then waits.
  while (!held_ && !waiting_.empty()) {
    std::function<void()> step = std::move(waiting_.front());
    waiting_.pop_front();
    step();
  }
  draining_ = false;
}

void TWorksheetEditor::RunWhenFree(std::function<void()> Step) {
  if (held_)
    waiting_.push_back(std::move(Step));
  else
    Step();
}

void TWorksheetEditor::keyPressEvent(QKeyEvent* Event) {
  if (held_) {
    std::shared_ptr<QKeyEvent> copy(Event->clone());
    waiting_.push_back([this, copy] { keyPressEvent(copy.get()); });
    Event->accept();
    return;
  }
  if (TriggerCommand(Event)) return;
  if (TakesSnapshot(Event)) SaveUndoSnapshot(this);
  if (IsEnter(Event) && !(Event->modifiers() & Qt::ControlModifier)) {
    Event->accept();
    if (enterHandler_)
      enterHandler_();
    else
      InsertLineBreak();
    return;
  }
  // A selection deleted at once is an undo step of its own.
  const bool dropsSelection = TakesSnapshot(Event) && textCursor().hasSelection();
  QPlainTextEdit::keyPressEvent(Event);
  if (dropsSelection) SaveUndoSnapshot(this);
}

// The editor claims the standard edit keys for itself; they must reach the
// worksheet's commands instead, which snapshot first.
bool TWorksheetEditor::TriggerCommand(QKeyEvent* Event) {
  const QKeySequence pressed(Event->keyCombination());
  for (QAction* command : commands_) {
    if (command->isSeparator() || !command->shortcuts().contains(pressed)) continue;
    Event->accept();
    command->trigger();
    return true;
  }
  return false;
}

void TWorksheetEditor::mouseDoubleClickEvent(QMouseEvent* Event) {
  QPlainTextEdit::mouseDoubleClickEvent(Event);
  emit DoubleClicked();
}

void TWorksheetEditor::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu menu(this);
  menu.addActions(commands_);
  menu.exec(Event->globalPos());
}

// Drops and middle-button pastes wait while a line is being evaluated.
bool TWorksheetEditor::canInsertFromMimeData(const QMimeData* Source) const {
  return !held_ && QPlainTextEdit::canInsertFromMimeData(Source);
}

void TWorksheetEditor::insertFromMimeData(const QMimeData* Source) {
  if (!Source->hasText()) {
    QPlainTextEdit::insertFromMimeData(Source);
    return;
  }
  QMimeData plain;
  plain.setText(WithPlainLineBreaks(Source->text()));
  QPlainTextEdit::insertFromMimeData(&plain);
}

}  // namespace quorvel
