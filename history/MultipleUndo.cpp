#include "MultipleUndo.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QPlainTextEdit>
#include <QPointer>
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

// Size characters of Document's text from From on, as toRawText() has
// them (a block's end is U+2029, a no-break space stays one).
QString DocumentText(const QTextDocument& Document, qsizetype From, qsizetype Size) {
  if (Size <= 0) return {};
  QTextCursor range(const_cast<QTextDocument*>(&Document));
  range.setPosition(static_cast<int>(From));
  range.setPosition(static_cast<int>(From + Size), QTextCursor::KeepAnchor);
  return range.selectedText();
}

qsizetype DocumentLength(const QTextDocument& Document) { return Document.characterCount() - 1; }

}  // namespace

// One piece of a snapshot's text, kept at one byte a character when all
// its characters fit in one (a worksheet of numbers and operators is such
// text), so that the ring's copy of a worksheet takes half the memory. The
// document holds each line break as U+2029, which does not fit: the narrow
// form keeps it as LF, a character the document never holds.
//
// A narrow piece of some length is kept compressed as well: worksheet text
// packs to about a third, which makes the ring's copy of a large worksheet
// a quarter of the file's size instead of all of it. A packed piece is
// unpacked, into a copy of the reader's own, only when its characters are
// read (a save, an Undo, a snapshot that compares it with the document),
// so pieces stay safe to read from several threads at once.
class TPiece {
 public:
  explicit TPiece(QStringView Text) : size_(Text.size()) {
    if (!std::all_of(Text.begin(), Text.end(), FitsNarrow)) {
      wide_ = Text.toString();
      return;
    }
    QByteArray narrow(Text.size(), Qt::Uninitialized);
    std::transform(Text.begin(), Text.end(), narrow.begin(), [](QChar c) {
      return static_cast<char>(c == QChar::ParagraphSeparator ? kNarrowLineBreak : c.unicode());
    });
    if (Text.size() >= kPackedCharacters) {
      QByteArray packed = qCompress(narrow, 1);
      if (packed.size() < narrow.size() / 4 * 3) {
        packed.squeeze();
        narrow_ = std::move(packed);
        packed_ = true;
        return;
      }
    }
    narrow_ = std::move(narrow);
  }
  qsizetype size() const { return size_; }
  bool operator==(QStringView Text) const {
    if (!wide_.isNull()) return QStringView(wide_) == Text;
    if (Text.size() != size_) return false;
    const QByteArray narrow = Narrow();
    return std::equal(narrow.begin(), narrow.end(), Text.begin(),
                      [](char Narrow, QChar c) { return Wide(Narrow) == c; });
  }
  // The very same stored piece: equal without comparing a character.
  bool SameAs(const TPiece& Other) const {
    if (size_ != Other.size_) return false;
    if (size_ == 0) return true;
    return wide_.isNull() ? narrow_.constData() == Other.narrow_.constData()
                          : wide_.constData() == Other.wide_.constData();
  }
  void AppendTo(QString& Text, qsizetype From, qsizetype Size) const {
    if (!wide_.isNull()) {
      Text += QStringView(wide_).mid(From, Size);
      return;
    }
    const QByteArray narrow = Narrow();
    const qsizetype start = Text.size();
    Text += QLatin1StringView(narrow.constData() + From, Size);
    std::replace(Text.begin() + start, Text.end(), QChar(kNarrowLineBreak), QChar(QChar::ParagraphSeparator));
  }

 private:
  static constexpr char16_t kNarrowLineBreak = u'\n';
  // Below this a piece is left as it is: the few bytes packing would save
  // are not worth a compression at each keystroke's snapshot.
  static constexpr qsizetype kPackedCharacters = 4096;
  static bool FitsNarrow(QChar c) {
    return c == QChar::ParagraphSeparator || (c.unicode() <= 0xFF && c.unicode() != kNarrowLineBreak);
  }
  static QChar Wide(char Narrow) {
    const auto code = static_cast<unsigned char>(Narrow);
    return code == kNarrowLineBreak ? QChar(QChar::ParagraphSeparator) : QChar(code);
  }
  QByteArray Narrow() const { return packed_ ? qUncompress(narrow_) : narrow_; }
  QByteArray narrow_;  // when wide_ is null; packed when packed_
  QString wide_;
  qsizetype size_;
  bool packed_ = false;
};

// A snapshot's text, in pieces. A snapshot shares the pieces of the one
// taken before it wherever the two agree (all but what the editing step in
// between changed), so that the ring holds about one whole text, not one
// per slot.
class TPieces {
 public:
  // Document's text cut into pieces, sharing Earlier's where the text
  // agrees with it from the start and from the end. The document is known
  // to agree with Earlier in its first KnownPrefix and its last KnownSuffix
  // characters: only the rest is read out of it and compared.
  // Same: the text is Earlier's (then nothing new is kept).
  static TPieces Of(const QTextDocument& Document, qsizetype KnownPrefix, qsizetype KnownSuffix,
                    const TPieces& Earlier, bool* Same);
  // Text added at the end, in pieces of its own.
  void Append(const QString& Text);
  qsizetype Size() const;
  QString Mid(qsizetype From, qsizetype Size) const;
  QString Joined() const { return Mid(0, Size()); }
  // The characters at the start (and at the end) that Other holds in the
  // very same pieces, so without comparing them.
  qsizetype SharedHead(const TPieces& Other) const;
  qsizetype SharedTail(const TPieces& Other) const;
  bool EqualText(const TPieces& Other) const;

 private:
  static constexpr qsizetype kPieceCharacters = 64 * 1024;
  void AppendRead(const QTextDocument& Document, qsizetype From, qsizetype To);
  std::vector<TPiece> pieces_;
};

// A piece at a time: a whole copy of a large worksheet's text would
// double what the snapshot needs for a moment.
void TPieces::AppendRead(const QTextDocument& Document, qsizetype From, qsizetype To) {
  for (qsizetype at = From; at < To; at += kPieceCharacters)
    pieces_.emplace_back(DocumentText(Document, at, std::min(kPieceCharacters, To - at)));
}

TPieces TPieces::Of(const QTextDocument& Document, qsizetype KnownPrefix, qsizetype KnownSuffix,
                    const TPieces& Earlier, bool* Same) {
  const std::vector<TPiece>& old = Earlier.pieces_;
  const qsizetype length = DocumentLength(Document);
  std::size_t head = 0;
  qsizetype from = 0;
  const auto agrees = [&](qsizetype At, const TPiece& Piece, qsizetype Known, bool FromTheEnd) {
    const qsizetype covered = FromTheEnd ? length - At : At + Piece.size();
    return covered <= Known || Piece == DocumentText(Document, At, Piece.size());
  };
  while (head < old.size() && from + old[head].size() <= length &&
         agrees(from, old[head], KnownPrefix, false))
    from += old[head++].size();
  *Same = head == old.size() && from == length;
  if (*Same) return Earlier;
  std::size_t tail = old.size();
  qsizetype to = length;
  while (tail > head && to - old[tail - 1].size() >= from &&
         agrees(to - old[tail - 1].size(), old[tail - 1], KnownSuffix, true))
    to -= old[--tail].size();
  TPieces pieces;
  pieces.pieces_.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(head));
  pieces.AppendRead(Document, from, to);
  pieces.pieces_.insert(pieces.pieces_.end(), old.begin() + static_cast<std::ptrdiff_t>(tail), old.end());
  return pieces;
}

void TPieces::Append(const QString& Text) {
  for (qsizetype at = 0; at < Text.size(); at += kPieceCharacters)
    pieces_.emplace_back(QStringView(Text).mid(at, kPieceCharacters));
}

qsizetype TPieces::Size() const {
  qsizetype size = 0;
  for (const TPiece& piece : pieces_) size += piece.size();
  return size;
}

QString TPieces::Mid(qsizetype From, qsizetype Size) const {
  QString text;
  text.reserve(Size);
  qsizetype at = 0;
  for (const TPiece& piece : pieces_) {
    const qsizetype first = std::max(From, at);
    const qsizetype last = std::min(From + Size, at + piece.size());
    if (first < last) piece.AppendTo(text, first - at, last - first);
    at += piece.size();
  }
  return text;
}

qsizetype TPieces::SharedHead(const TPieces& Other) const {
  qsizetype shared = 0;
  for (std::size_t i = 0; i < std::min(pieces_.size(), Other.pieces_.size()); ++i) {
    if (!pieces_[i].SameAs(Other.pieces_[i])) break;
    shared += pieces_[i].size();
  }
  return shared;
}

qsizetype TPieces::SharedTail(const TPieces& Other) const {
  qsizetype shared = 0;
  auto mine = pieces_.rbegin();
  auto theirs = Other.pieces_.rbegin();
  for (; mine != pieces_.rend() && theirs != Other.pieces_.rend() && mine->SameAs(*theirs); ++mine, ++theirs)
    shared += mine->size();
  return shared;
}

bool TPieces::EqualText(const TPieces& Other) const {
  if (Size() != Other.Size()) return false;
  const qsizetype head = SharedHead(Other);
  const qsizetype tail = std::min(SharedTail(Other), Size() - head);
  return Mid(head, Size() - head - tail) == Other.Mid(head, Size() - head - tail);
}

namespace {

// What the editor's document holds, as it relates to a text the ring knows
// (Base: the snapshot last taken or put back, or the text last read out or
// put in by the program): the same in its first Prefix and its last Suffix
// characters, whatever came between. Kept up to date from the document's
// own reports of each change, so that a snapshot, a restore or a reading
// of the whole text reads and writes only the part that changed.
struct TShownText {
  QPointer<QTextDocument> Document;
  QMetaObject::Connection Changes;
  bool Known = false;
  TPieces Base;
  qsizetype Prefix = 0;
  qsizetype Suffix = 0;

  ~TShownText() { QObject::disconnect(Changes); }
  void Follow(QTextDocument* Followed) {
    if (Document == Followed) return;
    QObject::disconnect(Changes);
    Document = Followed;
    Known = false;
    Changes =
        QObject::connect(Followed, &QTextDocument::contentsChange, Followed,
                         [this](int Position, int Removed, int Added) { Changed(Position, Removed, Added); });
  }
  // The document holds Text, all of it.
  void Holds(const TPieces& Text) {
    Known = true;
    Base = Text;
    Prefix = Suffix = Text.Size();
  }
  // The program just put Text at the end of the document (all of it when
  // Whole), as the document holds it. Known from here on when what came
  // before was known, and the document's length says nothing else changed.
  void Appended(const QString& Text, bool Whole) {
    if (Whole) Holds(TPieces());
    if (!Known || Document.isNull() || Prefix != Base.Size() ||
        DocumentLength(*Document) != Base.Size() + Text.size()) {
      Known = false;
      return;
    }
    Base.Append(Text);
    Prefix = Suffix = Base.Size();
  }
  void Forget() {
    QObject::disconnect(Changes);
    Document.clear();
    Known = false;
    Base = TPieces();
  }

 private:
  void Changed(int Position, int Removed, int Added) {
    if (!Known || Document.isNull()) return;
    const qsizetype before = DocumentLength(*Document) - Added + Removed;
    Prefix = std::min<qsizetype>(Prefix, Position);
    Suffix = std::min<qsizetype>(Suffix, std::max<qsizetype>(0, before - Position - Removed));
  }
};

TShownText Shown;

// Text as a document holds it once it is inserted: each line break (CR LF,
// LF, CR, U+2029 and the frame marks U+FDD0 and U+FDD1) is one U+2029.
QString AsTheDocumentHoldsIt(const QString& Text) {
  QString held;
  held.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') continue;
    const bool lineBreak = c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
                           c == QChar(0xFDD1);
    held += lineBreak ? QChar(QChar::ParagraphSeparator) : c;
  }
  return held;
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

// Replaces what Document holds by Text, rewriting only the part between
// what the two are known to share at the start and at the end.
void ShowText(QPlainTextEdit* Memo, const TPieces& Text) {
  QTextDocument& document = *Memo->document();
  Shown.Follow(&document);
  if (!Shown.Known) {
    Memo->setPlainText(Text.Joined());
  } else {
    const qsizetype length = DocumentLength(document);
    const qsizetype prefix = std::min({Shown.Prefix, Text.SharedHead(Shown.Base), length, Text.Size()});
    const qsizetype suffix =
        std::min({Shown.Suffix, Text.SharedTail(Shown.Base), length - prefix, Text.Size() - prefix});
    // The pieces tell apart whole stretches; the characters in between
    // narrow it to what really differs.
    const QString now = DocumentText(document, prefix, length - prefix - suffix);
    const QString wanted = Text.Mid(prefix, Text.Size() - prefix - suffix);
    qsizetype head = 0;
    while (head < now.size() && head < wanted.size() && now[head] == wanted[head]) ++head;
    if (head > 0 && now[head - 1].isHighSurrogate()) --head;
    qsizetype tail = 0;
    while (tail < now.size() - head && tail < wanted.size() - head &&
           now[now.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
      ++tail;
    if (tail > 0 && now[now.size() - tail].isLowSurrogate()) --tail;
    QTextCursor range(&document);
    range.beginEditBlock();
    range.setPosition(static_cast<int>(prefix + head));
    range.setPosition(static_cast<int>(length - suffix - tail), QTextCursor::KeepAnchor);
    range.insertText(QStringView(wanted).mid(head, wanted.size() - head - tail).toString());
    range.endEditBlock();
  }
  Shown.Holds(Text);
}

bool RestoreSlot(QPlainTextEdit* Memo, int Slot) {
  Memo->setUpdatesEnabled(false);
  bool ok = true;
  try {
    ShowText(Memo, UndoTexts[Slot]);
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
  Shown.Forget();
  std::vector<TPieces>().swap(UndoTexts);
  std::vector<int>().swap(UndoTopLines);
  std::vector<int>().swap(UndoSelStarts);
  std::vector<int>().swap(UndoSelLengths);
  return true;
}

bool SaveUndoSnapshot(QPlainTextEdit* Memo) {
  if (!RingReady() || Memo == nullptr) return false;
  try {
    const QTextDocument& document = *Memo->document();
    Shown.Follow(Memo->document());
    // The same text as the newest snapshot takes no slot of its own (an
    // Undo would seem to do nothing); the newest one takes the current view.
    const TPieces none;
    const TPieces& newest = UndoWrittenSlots > 0 ? UndoTexts[SlotBefore(1)] : none;
    bool same = false;
    TPieces pieces = Shown.Known ? TPieces::Of(document, Shown.Prefix, Shown.Suffix, Shown.Base, &same)
                                 : TPieces::Of(document, 0, 0, newest, &same);
    if (Shown.Known) same = same ? Shown.Base.EqualText(newest) : pieces.EqualText(newest);
    same = same && UndoWrittenSlots > 0;
    const int slot = same ? SlotBefore(1) : UndoPos;
    const QTextCursor cursor = Memo->textCursor();
    if (!same) UndoTexts[slot] = std::move(pieces);
    Shown.Holds(UndoTexts[slot]);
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

void NoteProgramText(QPlainTextEdit* Memo, const QString& Text, bool Whole) {
  if (Memo == nullptr) return;
  try {
    Shown.Follow(Memo->document());
    Shown.Appended(AsTheDocumentHoldsIt(Text), Whole);
  } catch (...) {
    Shown.Known = false;
  }
}

TSharedText::TSharedText(std::shared_ptr<const TPieces> Pieces) : pieces_(std::move(Pieces)) {}

qsizetype TSharedText::Size() const { return pieces_->Size(); }

QString TSharedText::Mid(qsizetype From, qsizetype Count) const {
  QString text = pieces_->Mid(From, Count);
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

TSharedText WholeText(const QPlainTextEdit* Memo) {
  QTextDocument& document = *Memo->document();
  const auto readWhole = [&] {
    TPieces pieces;
    pieces.Append(document.toRawText());
    return pieces;
  };
  const auto read = [&] {
    Shown.Follow(&document);
    bool same = false;
    TPieces pieces =
        Shown.Known ? TPieces::Of(document, Shown.Prefix, Shown.Suffix, Shown.Base, &same) : readWhole();
    Shown.Holds(pieces);
    return pieces;
  };
  try {
    return TSharedText(std::make_shared<const TPieces>(read()));
  } catch (...) {
    Shown.Known = false;
    return TSharedText(std::make_shared<const TPieces>(readWhole()));
  }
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
