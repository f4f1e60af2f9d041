// The status bar's panes: a text pane, the Num Lock state and a clock, side
// by side. Each pane is at least as wide as its text, so the status bar (and
// with it the window) widens rather than cut a text off; where there is
// room, the panes take their usual widths.
#pragma once

#include <QTime>
#include <QWidget>

class QLabel;

namespace quorvel {

class TStatusPanes : public QWidget {
  Q_OBJECT

 public:
  explicit TStatusPanes(QWidget* Parent = nullptr);

  // A passing notice; an empty one shows the standing text again.
  void SetText(const QString& Text);
  // What holds while the window lives (the worksheet is not being saved),
  // shown whenever no passing notice is.
  void SetStandingText(const QString& Text);
  QString Text() const;
  QString ClockShown() const;

  // "hh:nn:ss am/pm": twelve-hour clock with leading zeros.
  static QString ClockText(QTime Time);

 signals:
  // The text pane shows another text.
  void TextChanged();

 private:
  void Tick();

  QString notice_;
  QString standing_;
  QLabel* text_ = nullptr;
  QLabel* numLock_ = nullptr;
  QLabel* clock_ = nullptr;
};

}  // namespace quorvel
