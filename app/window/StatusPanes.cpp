#include "StatusPanes.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>

#include "UiLanguage.h"

namespace quorvel {
namespace {

constexpr int kTextWidth = 130;
constexpr int kLineWidth = 56;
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

// The pane of passing texts: it takes the width the window leaves it and
// never widens the window; a text too long for it ends in "…", and its
// tooltip holds the whole.
class TTextPane : public TPane {
 public:
  TTextPane() : TPane("TextPane", kTextWidth, Qt::AlignLeft) {}

  void SetFullText(const QString& Text) {
    full_ = Text;
    setToolTip(Text);
    Elide();
  }
  const QString& FullText() const { return full_; }

  QSize sizeHint() const override { return {kTextWidth, TPane::sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {0, TPane::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    TPane::resizeEvent(Event);
    Elide();
  }

 private:
  void Elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(contentsRect().width(), 0)));
  }

  QString full_;
};

}  // namespace

TStatusPanes::TStatusPanes(QWidget* Parent) : QWidget(Parent) {
  text_ = new TTextPane;
  line_ = new TPane("LinePane", kLineWidth, Qt::AlignHCenter);
  numLock_ = new TPane("NumLockPane", kNumLockWidth, Qt::AlignHCenter);
  clock_ = new TPane("ClockPane", kClockWidth, Qt::AlignLeft);
  numLock_->setMinimumWidth(kNumLockWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(text_, 1);
  row->addWidget(line_);
  row->addWidget(numLock_);
  row->addWidget(clock_);
  ShowLineNumber();
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &TStatusPanes::Tick);
  timer->start(1000);
  Tick();
}

void TStatusPanes::Show(TShown Kind, const QString& Text) {
  shown_ = Text.isEmpty() ? TShown::Nothing : Kind;
  shownText_ = Text;
  // The standing text (a worksheet that is not saved) is never hidden.
  QStringList parts;
  for (const QString& part : {Text, standing_})
    if (!part.isEmpty()) parts << part;
  static_cast<TTextPane*>(text_)->SetFullText(parts.join(QStringLiteral("  |  ")));
  emit TextChanged();
}

void TStatusPanes::SetText(const QString& Text) { Show(TShown::Passing, Text); }

void TStatusPanes::ClearText() {
  if (shown_ == TShown::Passing) Show(TShown::Nothing, QString());
}

void TStatusPanes::SetPreview(const QString& Text) {
  if (!Text.isEmpty() || shown_ == TShown::Preview) Show(TShown::Preview, Text);
}

void TStatusPanes::SetStandingText(const QString& Text) {
  standing_ = Text;
  Show(shown_, shownText_);
}

void TStatusPanes::SetLineNumber(int LineNumber) {
  lineNumber_ = LineNumber;
  ShowLineNumber();
}

void TStatusPanes::ShowLineNumber() { line_->setText(tr("行 %1").arg(lineNumber_)); }

void TStatusPanes::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) ShowLineNumber();
  QWidget::changeEvent(Event);
}

QString TStatusPanes::Text() const { return static_cast<const TTextPane*>(text_)->FullText(); }
QString TStatusPanes::LineNumberShown() const { return line_->text(); }
QString TStatusPanes::ClockShown() const { return clock_->text(); }

QString TStatusPanes::ClockText(QTime Time, TLanguage Language) {
  switch (Language) {
    case TLanguage::SimplifiedChinese:
      return QLocale(QLocale::Chinese, QLocale::China).toString(Time, QStringLiteral("AP hh:mm:ss"));
    case TLanguage::TraditionalChinese:
      return QLocale(QLocale::Chinese, QLocale::Taiwan).toString(Time, QStringLiteral("AP hh:mm:ss"));
    case TLanguage::English:
      break;
  }
  return Time.toString(QStringLiteral("hh:mm:ss ap"));
}

void TStatusPanes::Tick() {
  clock_->setText(ClockText(QTime::currentTime(), CurrentLanguage()));
  numLock_->setText(NumLockOn() ? QStringLiteral("NUM") : QString());
}

}  // namespace quorvel
