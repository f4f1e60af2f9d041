#include "SheetLoader.h"

#include <QByteArray>
#include <QTextCursor>
#include <QTextDocument>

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

}  // namespace

TSheetLoader::TSheetLoader(TWorksheetEditor& Sheet, QList<QAction*> Commands, QObject* Parent)
    : QObject(Parent), sheet_(Sheet), commands_(std::move(Commands)) {
  parts_.setInterval(0);
  connect(&parts_, &QTimer::timeout, this, &TSheetLoader::NextPart);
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
  sheet_.LoadText(Text.left(first));
  sheet_.moveCursor(QTextCursor::Start);
  rest_ = Text.mid(first).toUtf8();
  done_ = 0;
  SetEnabled(false);
  sheet_.document()->setUndoRedoEnabled(false);
  emit Progress(static_cast<int>(100 * done_ / rest_.size()));
  parts_.start();
}

// Each part starts with the line break that ends the line before it.
void TSheetLoader::NextPart() {
  const qsizetype end = PartEnd(rest_, done_ + 1, kPartBytes);
  QTextCursor tail(sheet_.document());
  tail.movePosition(QTextCursor::End);
  tail.insertText(TWorksheetEditor::WithPlainLineBreaks(QString::fromUtf8(rest_.mid(done_, end - done_))));
  done_ = end;
  if (done_ < rest_.size()) {
    emit Progress(static_cast<int>(100 * done_ / rest_.size()));
    return;
  }
  parts_.stop();
  rest_.clear();
  sheet_.document()->setUndoRedoEnabled(true);
  SetEnabled(true);
  sheet_.moveCursor(QTextCursor::End);
  emit Finished();
}

void TSheetLoader::SetEnabled(bool Enabled) {
  sheet_.setEnabled(Enabled);
  for (QAction* command : commands_) command->setEnabled(Enabled);
}

}  // namespace quorvel
