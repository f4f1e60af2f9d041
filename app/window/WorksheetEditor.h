// The worksheet (mmo1): a plain-text editor without line wrap, so that a
// text block is one worksheet line.
//
// Its own undo is off; the worksheet's undo ring takes a snapshot before the
// keys that change text in steps (space, Enter, Backspace, Clear, Delete).
// Enter itself is handed to the Enter handler, which decides when the line
// break goes in. While input is held (a line is being evaluated), key
// presses are queued and replayed in order once it is released.
//
// Each result the program writes is kept with its line at full precision,
// for as long as the line ends in that very result text; the lines read
// each other's results through ANS and Arr(k).
#pragma once

#include <QKeyEvent>
#include <QList>
#include <QPlainTextEdit>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "MultipleUndo.h"
#include "WorksheetContext.h"

namespace quorvel {

class TWorksheetEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TWorksheetEditor(QWidget* Parent = nullptr);

  // Called for each Enter key press, after its key-down snapshot.
  void SetEnterHandler(std::function<void()> Handler) { enterHandler_ = std::move(Handler); }
  // The context-menu commands, also reachable through their shortcuts.
  void SetCommands(const QList<QAction*>& Commands);

  int LineCount() const;
  // The line of the selection start (the caret when nothing is selected).
  int CaretLine() const;
  QString LineText(int Line) const;
  // The lines as typed (a no-break space stays one), one per text block.
  QStringList Lines() const;
  // The lines joined by "\n".
  QString Text() const;
  // The same, in pieces shared with the undo ring: what a save writes.
  TSharedText SharedText() const;
  // Makes the worksheet read Lines, touching only the lines that differ,
  // and puts the caret at (Line, Column).
  void ReplaceLines(const QStringList& NewLines, int CaretLine, int CaretColumn);
  // Appends Text to the end of Line; the caret ends there.
  void AppendToLine(int Line, const QString& Text);
  // The Enter key's own line break at the caret. A selection stays in the
  // text: only keys typed over it replace it.
  void InsertLineBreak();
  // Sets the text and puts the caret at its very end.
  void LoadText(const QString& Text);
  // A change of the editor's width lays out every line again and keeps a
  // layout for each from then on (several times the text's own memory);
  // without line wrap nothing depends on it. With Keep the lines keep the
  // width they were laid out for (for a large worksheet).
  void KeepLayoutWidth(bool Keep) { keepLayoutWidth_ = Keep; }

  // Underlines, wavy and red, the character ByteOffset bytes into Typed, an
  // evaluated line or the start of one, at which its compile error was found.
  // Nothing is marked when Line no longer begins with Typed. The mark is no
  // text: it stays out of the lines and the undo ring, and goes when the user
  // edits (once the event loop runs) or ClearErrorMarks is called.
  void MarkError(int Line, const std::string& Typed, std::size_t ByteOffset);
  void ClearErrorMarks();

  // Keeps Value with Line, which ends in "=" and its formatted text.
  void KeepResult(int Line, const QString& Text, double Value);
  // What line Line (0-based) reads of the worksheet: its number and the
  // result of every line, the value kept with it or else the one its text
  // shows (as far as the written form holds it). Separator: the decimal
  // separator results are written with.
  TWorksheetContext ContextFor(int Line, char Separator) const;

  // Text with every line break as "\n": CR LF, CR, and the Unicode line and
  // paragraph separators, which would otherwise split a line in the editor
  // that the worksheet's lines do not split.
  static QString WithPlainLineBreaks(QString Text);

  // While held, key presses and the steps given to RunWhenFree wait in one
  // queue; releasing replays them in order until one holds the input again.
  void HoldInput();
  void ReleaseInput();
  bool InputHeld() const { return held_; }
  void RunWhenFree(std::function<void()> Step);

 signals:
  void DoubleClicked();
  // The text changed by the user's hand (typing, pasting, the keypad, the
  // edit commands, undo), not by the program writing an outcome.
  void UserEdited();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;

 private:
  bool TriggerCommand(QKeyEvent* Event);
  void Retranslate();

  // Marks the changes inside it as the program's own.
  class TProgramWrite;

  std::function<void()> enterHandler_;
  int programWrites_ = 0;
  quint64 marksSet_ = 0;  // counts MarkError's marks
  QList<QAction*> commands_;
  bool held_ = false;
  bool keepLayoutWidth_ = false;
  bool draining_ = false;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace quorvel
