// The status bar's panes: a text pane, the caret's line number, the Num Lock
// state and a clock, side by side. The text pane takes the width the others
// leave. Each pane is at least as wide as its text, so the status bar (and
// with it the window) widens rather than cut a text off; where there is
// room, the panes take their usual widths.
//
// The text pane shows the newer of a passing text (a notice, the report of
// an evaluation, kept until the user edits) and the live preview of the line
// being typed (kept until the caret leaves the line), followed by the
// standing text, if any.
#pragma once

#include <QTime>
#include <QWidget>

#include "Language.h"

class QLabel;

namespace quorvel {

class TStatusPanes : public QWidget {
  Q_OBJECT

 public:
  explicit TStatusPanes(QWidget* Parent = nullptr);

  // A passing text; an empty one clears the one shown.
  void SetText(const QString& Text);
  // Clears the passing text, if one is shown, as an edit of the worksheet does.
  void ClearText();
  // The preview of the caret's line; an empty one clears a preview shown.
  void SetPreview(const QString& Text);
  // What holds while the window lives (the worksheet is not being saved),
  // shown after whatever else is.
  void SetStandingText(const QString& Text);
  void SetLineNumber(int LineNumber);

  QString Text() const;
  QString LineNumberShown() const;
  QString ClockShown() const;

  // Twelve-hour clock with leading zeros, the half of the day as Language
  // writes it: "01:05:09 pm" in English, "下午 01:05:09" in Chinese.
  static QString ClockText(QTime Time, TLanguage Language = TLanguage::English);

 signals:
  // The text pane shows another text.
  void TextChanged();

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  enum class TShown { Nothing, Passing, Preview };

  void Show(TShown Kind, const QString& Text);
  void ShowLineNumber();
  void Tick();

  TShown shown_ = TShown::Nothing;
  QString shownText_;
  QString standing_;
  int lineNumber_ = 1;
  QLabel* text_ = nullptr;
  QLabel* line_ = nullptr;
  QLabel* numLock_ = nullptr;
  QLabel* clock_ = nullptr;
};

}  // namespace quorvel
