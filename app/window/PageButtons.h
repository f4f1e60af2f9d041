// The toolbar's page buttons and the keys that switch pages: the button of
// the page shown stays highlighted however the page was reached (its
// button, F1, Ctrl+comma, F5, F6 or Ctrl+Tab, a change of language), and
// F6 and Ctrl+Tab step through the pages in the toolbar's order
// (Shift+F6 and Ctrl+Shift+Tab back).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QStackedWidget;
class QToolButton;
class QWidget;

namespace quorvel {

class TPageButtons : public QObject {
  Q_OBJECT

 public:
  explicit TPageButtons(QStackedWidget& Pages, QObject* Parent = nullptr);

  // Button shows Page through Show (which may do more than switch to it).
  void Add(QToolButton* Button, QWidget* Page, std::function<void()> Show);
  // The next or the previous page in the buttons' order, round the ends.
  void ShowNext();
  void ShowPrevious();

 private:
  struct TEntry {
    QToolButton* Button;
    QWidget* Page;
    std::function<void()> Show;
  };
  void Step(int By);
  void Highlight();

  QStackedWidget& pages_;
  std::vector<TEntry> entries_;
};

}  // namespace quorvel
