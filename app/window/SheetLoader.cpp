#include "SheetLoader.h"

#include <QByteArray>
#include <QStringView>
#include <QTextCursor>
#include <QTextDocument>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "MultipleUndo.h"
#include "WorksheetEditor.h"

namespace quorvel {
namespace {

// The end of the line that holds From + Size, or the text's end.
template <typename TText>
qsizetype PartEnd(const TText& Text, qsizetype From, qsizetype Size) {
  if (Text.size() - From <= Size) return Text.size();
  const qsizetype lineBreak = Text.indexOf('\n', From + Size);
  return lineBreak < 0 ? Text.size() : lineBreak;
}

// A large sheet's parts, the copies made of them and of the document's
// growing tables are a megabyte or more each. The allocator would take such
// blocks from its heap once a first one was given back (it raises its own
// threshold then), and the free space they leave in the middle of the heap
// stays with the process: two tenths of a 10 MB sheet's memory, at its
// peak. Blocks of this size and more are mapped and given back whole.
void MapLargeBlocksOfTheirOwn() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

// Each part leaves the heap with free space between what stays: the
// part's copies and the ring's compressed pieces come and go in the same
// stretch of it. Given back as it comes, that space does not add up.
void GiveBackFreePages() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

TSheetLoader::TSheetLoader(TWorksheetEditor& Sheet, QList<QAction*> Commands, QObject* Parent)
    : QObject(Parent), sheet_(Sheet), commands_(std::move(Commands)) {
  parts_.setInterval(0);
  connect(&parts_, &QTimer::timeout, this, &TSheetLoader::NextPart);
}

qint64 TSheetLoader::WindowBytes(QStringView Text) {
  constexpr qint64 kBytesPerLine = 144;
  constexpr qint64 kDocumentBytesPerCharacter = 2;
  // The free space a load leaves in the heap, and the like.
  constexpr qint64 kLargeSheetBytes = 1024 * 1024;
  qint64 lines = 1;
  bool narrow = true;
  for (const QChar c : Text) {
    lines += c == QLatin1Char('\n');
    narrow = narrow && c.unicode() <= 0xFF;
  }
  const qint64 characters = Text.size();
  const qint64 ring = narrow ? characters / 3 : 2 * characters;
  return kLargeSheetBytes + kBytesPerLine * lines + kDocumentBytesPerCharacter * characters + ring;
}

void TSheetLoader::Load(const QString& Text) {
  parts_.stop();
  rest_.clear();
  const qsizetype first = PartEnd(Text, 0, kFirstPartCharacters);
  if (first == Text.size()) {
    sheet_.LoadText(Text);
    emit Finished();
    return;
  }
  MapLargeBlocksOfTheirOwn();
  sheet_.LoadText(Text.left(first));
  sheet_.moveCursor(QTextCursor::Start);
  // Each part starts with the line break that ends the line before it.
  for (qsizetype from = first; from < Text.size();) {
    const qsizetype end = PartEnd(Text, from + 1, kPartCharacters);
    rest_.push_back(QStringView(Text).mid(from, end - from).toUtf8());
    from = end;
  }
  partCount_ = rest_.size();
  SetEnabled(false);
  undoWas_ = sheet_.document()->isUndoRedoEnabled();
  sheet_.document()->setUndoRedoEnabled(false);
  emit Progress(0);
  parts_.start();
}

void TSheetLoader::NextPart() {
  QTextCursor tail(sheet_.document());
  tail.movePosition(QTextCursor::End);
  const QString part = TWorksheetEditor::WithPlainLineBreaks(QString::fromUtf8(rest_.front()));
  tail.insertText(part);
  NoteProgramText(&sheet_, part, false);
  rest_.pop_front();
  GiveBackFreePages();
  if (!rest_.empty()) {
    emit Progress(static_cast<int>(100 * (partCount_ - rest_.size()) / partCount_));
    return;
  }
  parts_.stop();
  // The editor's own undo stays as it was (the worksheet keeps its undo
  // ring instead: a stack here would only grow).
  sheet_.document()->setUndoRedoEnabled(undoWas_);
  SetEnabled(true);
  sheet_.moveCursor(QTextCursor::End);
  emit Finished();
}

void TSheetLoader::SetEnabled(bool Enabled) {
  sheet_.setEnabled(Enabled);
  for (QAction* command : commands_) command->setEnabled(Enabled);
}

}  // namespace quorvel
