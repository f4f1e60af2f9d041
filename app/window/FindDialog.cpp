#include "FindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

TFindDialog::TFindDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FindDialog");
  setWindowTitle(QString::fromUtf8("查找"));
  setModal(false);

  text_ = new QLineEdit(this);
  matchCase_ = new QCheckBox(tr("Match &case"), this);
  backwards_ = new QCheckBox(tr("Search &up"), this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* findNext = buttons->addButton(tr("Find &Next"), QDialogButtonBox::ActionRole);
  findNext->setDefault(true);
  buttons->addButton(QDialogButtonBox::Close);

  auto* layout = new QGridLayout(this);
  auto* label = new QLabel(tr("Fi&nd what:"), this);
  label->setBuddy(text_);
  layout->addWidget(label, 0, 0);
  layout->addWidget(text_, 0, 1);
  layout->addWidget(matchCase_, 1, 0, 1, 2);
  layout->addWidget(backwards_, 2, 0, 1, 2);
  layout->addWidget(buttons, 3, 0, 1, 2);

  connect(findNext, &QPushButton::clicked, this, &TFindDialog::FindNext);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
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
