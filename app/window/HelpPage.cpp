#include "HelpPage.h"

#include <QEvent>
#include <QToolTip>

#include "TextFiles.h"
#include "UserReporter.h"

namespace quorvel {
namespace {

constexpr qint64 kMaxReadmeBytes = 1024 * 1024;

// Each line is translated on its own; the function names stay as they are.
// clang-format off
const char* const kBuiltInHelp[] = {
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "Quorvel说明"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "一、用法："),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "1、Quorvel具有关闭时是否保存计算结果的功能、计算结果的小数位选择功能，小数位0表示计算精度；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "2、Quorvel打开时，可以自动加载上次的计算结果以及上次关闭时窗口位置；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "3、双击计算器的文本框可打开数字键盘，方便笔记本用户使用；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "4、输入数学表达式后，按回车键，自动计算结果；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "5、一个表达式必须在一行内全部输入；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "6、表达式不输入内容时直接回车，不再出现错误提示； "),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "7、需要当记事本用时，在本行最前面加入 ; 号，可不出现错误提示！"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "8、表达式可以是加+、减-、乘*、除/、平方^、括号()，以及数学函数组合。"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "二、支持的数学函数："),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "1、cos(), sin(), tg(), ctg(), abs(), sgn() or sign(), sqrt(), ln(),sh() or sinh(), ch() or cosh(), th() or tanh(),cth() or coth(), heaviside()；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "2、示例：1+sin(30)(其中30为弧度)按回车键后显示1+sin(30)=0.012。"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "三、其它说明"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "1、用户可以定期网上更新，并可根据用户的意见，增加部分适用功能；"),
};
// clang-format on

}  // namespace

THelpPage::THelpPage(const QString& ReadmePath, QWidget* Parent)
    : QPlainTextEdit(Parent), readmePath_(ReadmePath) {
  setObjectName("RzMemo2");
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
  colours.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
  setPalette(colours);
  QFont helpFont("Times New Roman");
  helpFont.setPixelSize(14);
  setFont(helpFont);
}

void THelpPage::Fill(TUserReporter& Reporter) {
  clear();
  builtIn_ = false;
  const TTextFile readme = ReadTextFile(readmePath_, kMaxReadmeBytes);
  if (readme.Status == TTextFile::TStatus::Read) {
    setPlainText(readme.Text);
    moveCursor(QTextCursor::Start);
    return;
  }
  if (readme.Status == TTextFile::TStatus::Unreadable)
    Reporter.Tell(window(), tr("无法读取“%1”：%2").arg(readmePath_, readme.Error));
  ShowBuiltInHelp();
}

void THelpPage::ShowBuiltInHelp() {
  clear();
  builtIn_ = true;
  for (const char* line : kBuiltInHelp) appendPlainText(tr(line));
  moveCursor(QTextCursor::Start);
}

// A "readme.txt" is the user's own text and stays as it is.
void THelpPage::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange && builtIn_) ShowBuiltInHelp();
  QPlainTextEdit::changeEvent(Event);
}

}  // namespace quorvel
