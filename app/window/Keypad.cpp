/*
 * Builds the floating number keypad from one table of twenty keys, each at a fixed position, and
 * turns every click into a signal. Most keys ask to append their caption; the one Clear key asks
 * to empty the worksheet. Buttons never take focus, so the worksheet keeps the keyboard while keys
 * are clicked. Tooltips are found by object name after the buttons exist, and are set again on
 * each language change.
 */
#include "Keypad.h"

#include <QEvent>
#include <QPushButton>

namespace quorvel {
namespace {

enum class TKeyRole { Append, Clear };

struct TKeypadKey {
  const char* Name;
  const char* Caption;
  // Pixel position inside the 164 by 132 client area. Each key is 25 by 25, so the key at Left 132
  // ends at 157.
  int Left, Top;
  TKeyRole Role;
};

// In keyboard focus order.
constexpr TKeypadKey kKeys[] = {
    {"BitBtn27", "7", 8, 8, TKeyRole::Append},    {"BitBtn28", "8", 39, 8, TKeyRole::Append},
    {"BitBtn29", "9", 70, 8, TKeyRole::Append},   {"BitBtn30", "4", 8, 39, TKeyRole::Append},
    {"BitBtn31", "5", 39, 39, TKeyRole::Append},  {"BitBtn32", "6", 70, 39, TKeyRole::Append},
    {"BitBtn33", "1", 8, 69, TKeyRole::Append},   {"BitBtn34", "2", 38, 70, TKeyRole::Append},
    {"BitBtn35", "3", 69, 70, TKeyRole::Append},  {"BitBtn36", "0", 8, 100, TKeyRole::Append},
    {"BitBtn38", ".", 69, 101, TKeyRole::Append}, {"BitBtn1", "/", 131, 101, TKeyRole::Append},
    {"BitBtn2", "*", 132, 70, TKeyRole::Append},  {"BitBtn3", "-", 132, 39, TKeyRole::Append},
    {"BitBtn4", "+", 132, 8, TKeyRole::Append},   {"BitBtn5", "CL", 100, 101, TKeyRole::Clear},
    {"BitBtn6", "^", 100, 70, TKeyRole::Append},  {"BitBtn7", ")", 101, 39, TKeyRole::Append},
    {"BitBtn8", "(", 101, 8, TKeyRole::Append},   {"BitBtn9", "00", 38, 100, TKeyRole::Append},
};

// The keys whose caption does not say it all.
struct TKeyTip {
  const char* Name;
  const char* Tip;
};
// Each name here must match a key in kKeys, because Retranslate calls setToolTip directly on
// whatever findChild returns for it.
constexpr TKeyTip kTips[] = {
    {"BitBtn5", QT_TRANSLATE_NOOP("quorvel::Keypad", "清空全部内容，可撤销")},
    {"BitBtn6", QT_TRANSLATE_NOOP("quorvel::Keypad", "乘方，如 2^3")},
};

constexpr QSize kKeySize(25, 25);
constexpr QSize kClientSize(164, 132);

}  // namespace

Keypad::Keypad(QWidget* Owner)
    : QWidget(Owner,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName("Formskeybord");
  // The keyboard stays with the worksheet: Enter after a click evaluates.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kClientSize);

  QFont keyFont("Tahoma");
  keyFont.setPixelSize(16);
  keyFont.setBold(true);

  QWidget* previous = nullptr;
  for (const TKeypadKey& key : kKeys) {
    auto* button = new QPushButton(QString::fromLatin1(key.Caption), this);
    button->setObjectName(key.Name);
    button->setFont(keyFont);
    button->setGeometry(QRect(QPoint(key.Left, key.Top), kKeySize));
    // No focus, together with the window's WindowDoesNotAcceptFocus flag, keeps the caret in the
    // worksheet while keys are clicked.
    button->setFocusPolicy(Qt::NoFocus);
    if (key.Role == TKeyRole::Clear)
      connect(button, &QPushButton::clicked, this, &Keypad::ClearRequested);
    else
      connect(button, &QPushButton::clicked, this, [this, button] { emit AppendRequested(button->text()); });
    // Tab order follows the order of kKeys, not the keys' positions on screen.
    if (previous != nullptr) setTabOrder(previous, button);
    previous = button;
  }
  Retranslate();
}

void Keypad::Retranslate() {
  setWindowTitle(tr("数字键盘"));
  for (const TKeyTip& tip : kTips) findChild<QPushButton*>(tip.Name)->setToolTip(tr(tip.Tip));
}

void Keypad::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(Event);
}

}  // namespace quorvel
