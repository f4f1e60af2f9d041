#include "MultipleUndo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QStringView>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace quorvel {
namespace {

// A snapshot's text, in pieces. A snapshot shares the pieces of the one
// taken before it wherever the two agree (all but what the editing step in
// between changed), so that the ring holds about one whole text, not one
// per slot.
class TPieces {
 public:
  // Text cut into pieces, sharing Earlier's where Text agrees with it from
  // the start and from the end.
  // Same: Text is Earlier's text (then nothing new is kept).
  static TPieces Of(QStringView Text, const TPieces& Earlier, bool* Same);
  QString Joined() const;

 private:
  static constexpr qsizetype kPieceCharacters = 64 * 1024;
  void AppendCut(QStringView Text);

  std::vector<QString> pieces_;
};

void TPieces::AppendCut(QStringView Text) {
  for (qsizetype at = 0; at < Text.size(); at += kPieceCharacters)
    pieces_.push_back(Text.mid(at, kPieceCharacters).toString());
}

TPieces TPieces::Of(QStringView Text, const TPieces& Earlier, bool* Same) {
  const std::vector<QString>& old = Earlier.pieces_;
  std::size_t head = 0;
  qsizetype from = 0;
  while (head < old.size() && from + old[head].size() <= Text.size() &&
         Text.mid(from, old[head].size()) == old[head])
    from += old[head++].size();
  *Same = head == old.size() && from == Text.size();
  if (*Same) return Earlier;
  std::size_t tail = old.size();
  qsizetype to = Text.size();
  while (tail > head && to - old[tail - 1].size() >= from &&
         Text.mid(to - old[tail - 1].size(), old[tail - 1].size()) == old[tail - 1])
    to -= old[--tail].size();
  TPieces pieces;
  pieces.pieces_.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(head));
  pieces.AppendCut(Text.mid(from, to - from));
  pieces.pieces_.insert(pieces.pieces_.end(), old.begin() + static_cast<std::ptrdiff_t>(tail), old.end());
  return pieces;
}

QString TPieces::Joined() const {
  qsizetype size = 0;
  for (const QString& piece : pieces_) size += piece.size();
  QString text;
  text.reserve(size);
  for (const QString& piece : pieces_) text += piece;
  return text;
}

// The ring. A slot that was never written holds an empty text and zeros.
int UndoCapacity = 0;      // C
int UndoPos = 0;           // P
int UndoDepth = 0;         // U
int RedoCount = 0;         // R
int UndoWrittenSlots = 0;  // slots holding a recorded state, at most C
std::vector<TPieces> UndoTexts;
std::vector<int> UndoTopLines;
std::vector<int> UndoSelStarts;
std::vector<int> UndoSelLengths;

bool RingReady() { return UndoCapacity > 0 && UndoTexts.size() == static_cast<size_t>(UndoCapacity); }

// The slot Steps places before P, wrapping round the ring.
int SlotBefore(int Steps) {
  const int s = (UndoPos - Steps) % UndoCapacity;
  return s < 0 ? s + UndoCapacity : s;
}

// With line wrap off the vertical scroll bar counts whole lines, so its
// value is the index of the first visible line.
QScrollBar* LineScroller(QPlainTextEdit* Memo) { return Memo->verticalScrollBar(); }

// The whole text without loss: toPlainText() would turn a no-break space
// into a plain one.
QString WholeText(const QPlainTextEdit* Memo) { return Memo->document()->toRawText(); }

bool RestoreSlot(QPlainTextEdit* Memo, int Slot) {
  Memo->setUpdatesEnabled(false);
  bool ok = true;
  try {
    Memo->setPlainText(UndoTexts[Slot].Joined());
    const int length = Memo->document()->characterCount() - 1;
    const int start = std::clamp(UndoSelStarts[Slot], 0, length);
    const int end = std::clamp(start + UndoSelLengths[Slot], start, length);
    QTextCursor cursor = Memo->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    Memo->setTextCursor(cursor);
    // After the selection: placing the caret may scroll it into view, and
    // the stored first line must win.
    LineScroller(Memo)->setValue(UndoTopLines[Slot]);
  } catch (...) {
    ok = false;
  }
  Memo->setUpdatesEnabled(true);
  return ok;
}

bool UndoStep(QPlainTextEdit* Memo) {
  // After Redo steps the worksheet shows slot P - U + R: fold R into U so
  // that this Undo steps back from the state the Redo restored.
  UndoDepth -= RedoCount;
  RedoCount = 0;
  if (UndoDepth == 0) {
    // Keep the current state so that it can be redone.
    if (!SaveUndoSnapshot(Memo)) return false;
    UndoDepth = 1;
  }
  // Nothing older was recorded (at most C - 1 steps on a full ring).
  if (UndoDepth >= UndoWrittenSlots) return true;
  ++UndoDepth;
  return RestoreSlot(Memo, SlotBefore(UndoDepth));
}

bool RedoStep(QPlainTextEdit* Memo) {
  if (UndoDepth == 0) return true;
  if (UndoDepth - 1 == RedoCount) {
    // The newest state is shown again.
    UndoDepth = 1;
    RedoCount = 0;
    return true;
  }
  ++RedoCount;
  return RestoreSlot(Memo, SlotBefore(UndoDepth - RedoCount));
}

}  // namespace

bool InitUndoRing(int Capacity) {
  try {
    if (Capacity < 1) return false;
    UndoCapacity = Capacity;
    UndoPos = 0;
    UndoDepth = 0;
    RedoCount = 0;
    UndoWrittenSlots = 0;
    UndoTexts.assign(Capacity, TPieces());
    UndoTopLines.assign(Capacity, 0);
    UndoSelStarts.assign(Capacity, 0);
    UndoSelLengths.assign(Capacity, 0);
    return true;
  } catch (...) {
    UndoCapacity = 0;
    return false;
  }
}

bool FreeUndoRing() {
  UndoCapacity = 0;
  UndoPos = UndoDepth = RedoCount = UndoWrittenSlots = 0;
  std::vector<TPieces>().swap(UndoTexts);
  std::vector<int>().swap(UndoTopLines);
  std::vector<int>().swap(UndoSelStarts);
  std::vector<int>().swap(UndoSelLengths);
  return true;
}

bool SaveUndoSnapshot(QPlainTextEdit* Memo) {
  if (!RingReady() || Memo == nullptr) return false;
  try {
    const QString text = WholeText(Memo);
    // The same text as the newest snapshot takes no slot of its own (an
    // Undo would seem to do nothing); the newest one takes the current view.
    const TPieces none;
    const TPieces& newest = UndoWrittenSlots > 0 ? UndoTexts[SlotBefore(1)] : none;
    bool same = false;
    TPieces pieces = TPieces::Of(text, newest, &same);
    same = same && UndoWrittenSlots > 0;
    const int slot = same ? SlotBefore(1) : UndoPos;
    const QTextCursor cursor = Memo->textCursor();
    if (!same) UndoTexts[slot] = std::move(pieces);
    UndoTopLines[slot] = LineScroller(Memo)->value();
    UndoSelStarts[slot] = cursor.selectionStart();
    UndoSelLengths[slot] = cursor.selectionEnd() - cursor.selectionStart();
    if (!same) {
      UndoPos = (UndoPos + 1) % UndoCapacity;
      UndoWrittenSlots = std::min(UndoWrittenSlots + 1, UndoCapacity);
    }
  } catch (...) {
    return false;
  }
  UndoDepth = 0;
  RedoCount = 0;
  return true;
}

bool RestoreUndoSnapshot(QPlainTextEdit* Memo, bool Undo) {
  if (!RingReady() || Memo == nullptr) return false;
  return Undo ? UndoStep(Memo) : RedoStep(Memo);
}

bool SaveUndoStep(QPlainTextEdit* Memo, const std::function<void()>& Edit) {
  const bool before = SaveUndoSnapshot(Memo);
  Edit();
  return SaveUndoSnapshot(Memo) && before;
}

TUndoRingState UndoRingState() { return {UndoCapacity, UndoPos, UndoDepth, RedoCount, UndoWrittenSlots}; }

}  // namespace quorvel
