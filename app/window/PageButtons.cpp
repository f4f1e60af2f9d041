/*
 * Keeps the page entries in the order they were added. Both a button's click and the stack's
 * currentChanged run Highlight, so only the shown page's button stays checked, and Step moves
 * through the entries' Show functions.
 */
#include "PageButtons.h"

#include <QStackedWidget>
#include <QToolButton>

namespace quorvel {

TPageButtons::TPageButtons(QStackedWidget& Pages, QObject* Parent) : QObject(Parent), pages_(Pages) {
  connect(&pages_, &QStackedWidget::currentChanged, this, &TPageButtons::Highlight);
}

void TPageButtons::Add(QToolButton* Button, QWidget* Page, std::function<void()> Show) {
  Button->setCheckable(true);
  entries_.push_back({Button, Page, Show});
  // A click checks the button before the page changes; the page decides.
  connect(Button, &QToolButton::clicked, this, [this, Show] {
    Show();
    // Highlight runs again after Show, in case Show did not change the page and so currentChanged
    // never came.
    Highlight();
  });
  Highlight();
}

void TPageButtons::ShowNext() { Step(1); }
void TPageButtons::ShowPrevious() { Step(-1); }

void TPageButtons::Step(int By) {
  if (entries_.empty()) return;
  const int count = static_cast<int>(entries_.size());
  int at = 0;
  while (at < count && entries_[at].Page != pages_.currentWidget()) ++at;
  // A page with no button, such as one not added here, counts as the first entry.
  if (at == count) at = 0;
  // This wraps in both directions: at 0, By -1 and count 3 give ((-1 % 3) + 3) % 3 = 2, the last
  // entry.
  entries_[((at + By) % count + count) % count].Show();
}

void TPageButtons::Highlight() {
  for (const TEntry& entry : entries_) entry.Button->setChecked(entry.Page == pages_.currentWidget());
}

}  // namespace quorvel
