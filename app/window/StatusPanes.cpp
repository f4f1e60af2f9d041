#include "StatusPanes.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace quorvel {
namespace {

constexpr int kTextWidth = 130;  // at least
constexpr int kLineWidth = 56;
constexpr int kNumLockWidth = 33;
constexpr int kClockWidth = 156;
constexpr int kHeight = 19;

QLabel* CreatePane(QWidget* Parent, const char* Name, Qt::Alignment Alignment) {
  auto* pane = new QLabel(Parent);
  pane->setObjectName(Name);
  pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pane->setAlignment(Alignment | Qt::AlignVCenter);
  return pane;
}

// The keyboard LEDs the kernel exposes; Qt itself cannot tell the Num Lock
// state. Without such an LED (no keyboard, a virtual display) it reads off.
bool NumLockOn() {
  const QDir leds("/sys/class/leds");
  for (const QString& led : leds.entryList({"*::numlock"}, QDir::Dirs | QDir::System)) {
    QFile brightness(leds.filePath(led + "/brightness"));
    if (brightness.open(QIODevice::ReadOnly) && brightness.readAll().trimmed() != "0") return true;
  }
  return false;
}

}  // namespace

TStatusPanes::TStatusPanes(QWidget* Parent) : QWidget(Parent) {
  text_ = CreatePane(this, "TextPane", Qt::AlignLeft);
  line_ = CreatePane(this, "LinePane", Qt::AlignHCenter);
  numLock_ = CreatePane(this, "NumLockPane", Qt::AlignHCenter);
  clock_ = CreatePane(this, "ClockPane", Qt::AlignLeft);
  resize(sizeHint());
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &TStatusPanes::Tick);
  timer->start(1000);
  Tick();
}

void TStatusPanes::Show(TShown Kind, const QString& Text) {
  shown_ = Text.isEmpty() ? TShown::Standing : Kind;
  shownText_ = Text;
  // The standing text (a worksheet that is not saved) is never hidden.
  QStringList parts;
  for (const QString& part : {Text, standing_})
    if (!part.isEmpty()) parts << part;
  text_->setText(parts.join(QStringLiteral("  |  ")));
  text_->setToolTip(text_->text());  // the pane may be narrower than its text
}

void TStatusPanes::SetText(const QString& Text) { Show(TShown::Passing, Text); }

void TStatusPanes::ClearText() {
  if (shown_ == TShown::Passing) Show(TShown::Standing, QString());
}

void TStatusPanes::SetPreview(const QString& Text) {
  if (!Text.isEmpty() || shown_ == TShown::Preview) Show(TShown::Preview, Text);
}

void TStatusPanes::SetStandingText(const QString& Text) {
  standing_ = Text;
  Show(shown_, shownText_);
}

void TStatusPanes::SetLineNumber(int LineNumber) { line_->setText(tr("行 %1").arg(LineNumber)); }

QString TStatusPanes::Text() const { return text_->text(); }
QString TStatusPanes::LineNumberShown() const { return line_->text(); }
QString TStatusPanes::ClockShown() const { return clock_->text(); }

QString TStatusPanes::ClockText(QTime Time) { return Time.toString(QStringLiteral("hh:mm:ss ap")); }

QSize TStatusPanes::sizeHint() const {
  return {kTextWidth + kLineWidth + kNumLockWidth + kClockWidth, kHeight};
}

void TStatusPanes::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  int left = 0;
  const auto place = [&left](QLabel* Pane, int Width) {
    Pane->setGeometry(left, 0, Width, kHeight);
    left += Width;
  };
  place(text_, std::max(kTextWidth, width() - kLineWidth - kNumLockWidth - kClockWidth));
  place(line_, kLineWidth);
  place(numLock_, kNumLockWidth);
  place(clock_, kClockWidth);
}

void TStatusPanes::Tick() {
  clock_->setText(ClockText(QTime::currentTime()));
  numLock_->setText(NumLockOn() ? QStringLiteral("NUM") : QString());
}

}  // namespace quorvel
