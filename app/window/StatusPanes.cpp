#include "StatusPanes.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace quorvel {
namespace {

constexpr int kTextWidth = 130;
constexpr int kNumLockWidth = 33;
constexpr int kClockWidth = 156;
constexpr int kHeight = 19;

// A label whose size hint is its usual width (or its text's, when wider) and
// whose minimum is its text's width, which QLabel's own minimum already is.
class TPane : public QLabel {
 public:
  TPane(const char* Name, int Width, Qt::Alignment Alignment) : width_(Width) {
    setObjectName(Name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAlignment(Alignment | Qt::AlignVCenter);
  }

  QSize sizeHint() const override {
    return {std::max(width_, QLabel::sizeHint().width()), std::max(kHeight, QLabel::sizeHint().height())};
  }

 private:
  int width_;
};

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
  text_ = new TPane("TextPane", kTextWidth, Qt::AlignLeft);
  numLock_ = new TPane("NumLockPane", kNumLockWidth, Qt::AlignHCenter);
  clock_ = new TPane("ClockPane", kClockWidth, Qt::AlignLeft);
  numLock_->setMinimumWidth(kNumLockWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(text_, 1);
  row->addWidget(numLock_);
  row->addWidget(clock_);
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &TStatusPanes::Tick);
  timer->start(1000);
  Tick();
}

void TStatusPanes::SetText(const QString& Text) {
  notice_ = Text;
  text_->setText(notice_.isEmpty() ? standing_ : notice_);
  text_->setToolTip(text_->text());  // the pane is narrow
  emit TextChanged();
}

void TStatusPanes::SetStandingText(const QString& Text) {
  standing_ = Text;
  SetText(notice_);
}

QString TStatusPanes::Text() const { return text_->text(); }
QString TStatusPanes::ClockShown() const { return clock_->text(); }

QString TStatusPanes::ClockText(QTime Time) { return Time.toString(QStringLiteral("hh:mm:ss ap")); }

void TStatusPanes::Tick() {
  clock_->setText(ClockText(QTime::currentTime()));
  numLock_->setText(NumLockOn() ? QStringLiteral("NUM") : QString());
}

}  // namespace quorvel
