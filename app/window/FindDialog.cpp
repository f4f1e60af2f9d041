/*
 * Builds a modeless find dialog that only gathers a search. The typed text and two check boxes
 * become QTextDocument find flags, which the owner reads through Text and Flags when the FindNext
 * signal fires. The constructor lays out the widgets and wires the buttons; Retranslate then sets
 * every visible string, and runs again on each language change.
 */
#include "FindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

TFindDialog::TFindDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FindDialog");
  setModal(false);

  text_ = new QLineEdit(this);
  matchCase_ = new QCheckBox(this);
  backwards_ = new QCheckBox(this);
  auto* buttons = new QDialogButtonBox(this);
  // The find button gets no text here; Retranslate gives it one. Because it is the default button,
  // Enter in the text box presses it.
  findNext_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
  findNext_->setDefault(true);
  buttons->addButton(QDialogButtonBox::Close);

  auto* layout = new QGridLayout(this);
  label_ = new QLabel(this);
  label_->setBuddy(text_);
  layout->addWidget(label_, 0, 0);
  layout->addWidget(text_, 0, 1);
  layout->addWidget(matchCase_, 1, 0, 1, 2);
  layout->addWidget(backwards_, 2, 0, 1, 2);
  layout->addWidget(buttons, 3, 0, 1, 2);

  connect(findNext_, &QPushButton::clicked, this, &TFindDialog::FindNext);
  // Close only hides the dialog, so the text and boxes keep their state for the next Open.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  Retranslate();
}

void TFindDialog::Retranslate() {
  setWindowTitle(tr("查找"));
  label_->setText(tr("查找内容(&N)："));
  matchCase_->setText(tr("区分大小写(&C)"));
  backwards_->setText(tr("向上查找(&U)"));
  findNext_->setText(tr("查找下一个(&F)"));
}

void TFindDialog::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(Event);
}

QString TFindDialog::Text() const { return text_->text(); }

QTextDocument::FindFlags TFindDialog::Flags() const {
  QTextDocument::FindFlags flags;
  if (matchCase_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  if (backwards_->isChecked()) flags |= QTextDocument::FindBackward;
  return flags;
}

void TFindDialog::Open() {
  show();
  raise();
  activateWindow();
  text_->setFocus();
  text_->selectAll();
}

}  // namespace quorvel
