// MultipleUndo: the worksheet's own multi-level undo and redo.
//
// One ring of snapshots per program (unit-level state). A snapshot holds the
// whole text, the first visible line and the selection; it is taken just
// before an editing step changes the text. Undo and Redo move through the
// stored snapshots and put one back into the edit control they are given.
//
// Every operation reports failure only through its result; callers may
// ignore it.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QPlainTextEdit;

namespace quorvel {

// Sets up an empty ring of Capacity slots (the worksheet uses 12).
bool InitUndoRing(int Capacity);
// Releases the ring; Save and Restore fail until the next InitUndoRing.
bool FreeUndoRing();
// Records Memo's current state in the next slot, overwriting the oldest
// when the ring is full, and ends any undo or redo sequence. A text equal
// to the newest slot's takes no new slot: that slot takes the current
// scroll position and selection instead.
bool SaveUndoSnapshot(QPlainTextEdit* Memo);
// One Undo step (Undo true) or one Redo step (Undo false). True also when
// there was nothing to undo or redo.
bool RestoreUndoSnapshot(QPlainTextEdit* Memo, bool Undo);
// Makes Edit one undo step of its own: a snapshot before it and one after
// it, so that neither the typing before nor the typing after joins it.
// False when a snapshot failed (Edit runs all the same).
bool SaveUndoStep(QPlainTextEdit* Memo, const std::function<void()>& Edit);

// Tells the ring that the program just put Text into Memo's document: the
// whole text (Whole, as setPlainText does) or at its end, as given to the
// document. The next snapshot then reads nothing of it back out of the
// document, which for a large worksheet takes a while.
void NoteProgramText(QPlainTextEdit* Memo, const QString& Text, bool Whole);

class TPieces;

// A text kept in pieces that never change: a copy shares them, and another
// thread may read it while the editor goes on. A large worksheet is saved
// from it a part at a time, without a second whole copy of its text.
class TSharedText {
 public:
  qsizetype Size() const;
  // Count characters from From on, each line break a "\n".
  QString Mid(qsizetype From, qsizetype Count) const;
  QString ToString() const { return Mid(0, Size()); }

 private:
  friend TSharedText WholeText(const QPlainTextEdit* Memo);
  explicit TSharedText(std::shared_ptr<const TPieces> Pieces);
  std::shared_ptr<const TPieces> pieces_;
};

// Memo's whole text, read out of the document only where it changed since
// the ring last knew it: reading a large worksheet's text out whole takes
// a while.
TSharedText WholeText(const QPlainTextEdit* Memo);

// The ring's counters, for inspection.
struct TUndoRingState {
  int Capacity = 0;   // C
  int Pos = 0;        // P: the slot the next snapshot goes to
  int Depth = 0;      // U: undo steps since the last snapshot (0: none)
  int RedoCount = 0;  // R: redo steps since the last undo
  int Written = 0;    // slots holding a recorded state (at most C)
};
TUndoRingState UndoRingState();

}  // namespace quorvel
