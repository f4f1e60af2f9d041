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
#include <QTimer>

namespace quorvel {

class TWorksheetEditor;

class TSheetLoader : public QObject {
  Q_OBJECT

 public:
  // Texts up to this many characters are shown at once; a longer one
  // shows its first part so long, then parts of kPartCharacters.
  static constexpr qsizetype kFirstPartCharacters = 256 * 1024;
  static constexpr qsizetype kPartBytes = 512 * 1024;

  TSheetLoader(TWorksheetEditor& Sheet, QList<QAction*> Commands, QObject* Parent = nullptr);

  // Shows Text; Finished comes once all of it is in the editor (at once
  // for a short text), the caret at its end as after LoadText.
  void Load(const QString& Text);
  bool Loading() const { return !rest_.isEmpty(); }
  // The worksheet is large enough to make editing and saving slow; the
  // window says so.
  static constexpr qsizetype kLargeCharacters = 16 * 1024 * 1024;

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
  QByteArray rest_;  // the whole text, as UTF-8 (half the memory), while it comes in
  qsizetype done_ = 0;
};

}  // namespace quorvel
