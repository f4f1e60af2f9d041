#include "StatusPanes.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace quorvel {
namespace {

constexpr int kTextWidth = 130;
constexpr int kNumLockWidth = 33;
constexpr int kClockWidth = 156;
constexpr int kHeight = 19;

QLabel* CreatePane(QWidget* Parent, const char* Name, int Left, int Width, Qt::Alignment Alignment) {
  auto* pane = new QLabel(Parent);
  pane->setObjectName(Name);
  pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pane->setAlignment(Alignment | Qt::AlignVCenter);
  pane->setGeometry(Left, 0, Width, kHeight);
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
  text_ = CreatePane(this, "TextPane", 0, kTextWidth, Qt::AlignLeft);
  numLock_ = CreatePane(this, "NumLockPane", kTextWidth, kNumLockWidth, Qt::AlignHCenter);
  clock_ = CreatePane(this, "ClockPane", kTextWidth + kNumLockWidth, kClockWidth, Qt::AlignLeft);
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &TStatusPanes::Tick);
  timer->start(1000);
  Tick();
}

void TStatusPanes::SetText(const QString& Text) {
  notice_ = Text;
  text_->setText(notice_.isEmpty() ? standing_ : notice_);
  text_->setToolTip(text_->text());  // the pane is narrow
}

void TStatusPanes::SetStandingText(const QString& Text) {
  standing_ = Text;
  SetText(notice_);
}

QString TStatusPanes::Text() const { return text_->text(); }
QString TStatusPanes::ClockShown() const { return clock_->text(); }

QString TStatusPanes::ClockText(QTime Time) { return Time.toString(QStringLiteral("hh:mm:ss ap")); }

QSize TStatusPanes::sizeHint() const { return {kTextWidth + kNumLockWidth + kClockWidth, kHeight}; }

void TStatusPanes::Tick() {
  clock_->setText(ClockText(QTime::currentTime()));
  numLock_->setText(NumLockOn() ? QStringLiteral("NUM") : QString());
}

}  // namespace quorvel
