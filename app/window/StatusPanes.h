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

  void SetText(const QString& Text);
  QString Text() const;
  QString ClockShown() const;

  // "hh:nn:ss am/pm": twelve-hour clock with leading zeros.
  static QString ClockText(QTime Time);

 private:
  void Tick();

  QLabel* text_ = nullptr;
  QLabel* numLock_ = nullptr;
  QLabel* clock_ = nullptr;
};

}  // namespace quorvel
