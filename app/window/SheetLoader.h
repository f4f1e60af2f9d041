// Puts a large worksheet into the editor a part at a time, between turns of
// the event loop: the window shows the beginning at once and stays
// responsive while the rest comes in.
//
// While the rest comes in the worksheet cannot be changed (the editor and
// the given commands are disabled), so that nothing is typed into, or saved
// from, a worksheet that is not whole yet.
#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <deque>

namespace quorvel {

class TWorksheetEditor;

class TSheetLoader : public QObject {
  Q_OBJECT

 public:
  // Texts up to this many characters are shown at once; a longer one
  // shows its first part so long, then parts of kPartCharacters. The
  // copies a part passes through on its way in add to the window's peak
  // memory: parts are kept small.
  static constexpr qsizetype kFirstPartCharacters = 256 * 1024;
  static constexpr qsizetype kPartCharacters = 128 * 1024;

  TSheetLoader(TWorksheetEditor& Sheet, QList<QAction*> Commands, QObject* Parent = nullptr);

  // Shows Text; Finished comes once all of it is in the editor (at once
  // for a short text), the caret at its end as after LoadText.
  void Load(const QString& Text);
  bool Loading() const { return !rest_.empty(); }
  // The worksheet is large enough to make editing and saving slow; the
  // window says so and does not preview lines (each preview reads every
  // line and keeps a copy of what it found: seconds and several times the
  // file's size on a 10 MB worksheet).
  static constexpr qsizetype kLargeCharacters = 2 * 1024 * 1024;
  // About the memory the window takes for Text (lines separated by "\n")
  // once it is in: the editor's document (a block record and two fragment
  // records a line, two bytes a character) and the undo ring's copy
  // (compressed for text of one-byte characters, two bytes a character
  // else). Measured on the window with worksheets of 4 and 10 MB.
  static qint64 WindowBytes(QStringView Text);

 signals:
  // For the status pane while a large worksheet comes in: how far it is.
  void Progress(int Percent);
  void Finished();

 private:
  void NextPart();
  void SetEnabled(bool Enabled);

  TWorksheetEditor& sheet_;
  QList<QAction*> commands_;
  QTimer parts_;
  // The parts still to come, as UTF-8 (half the memory); each is dropped
  // once it is in the editor.
  std::deque<QByteArray> rest_;
  std::size_t partCount_ = 0;
  bool undoWas_ = false;
};

}  // namespace quorvel
