/*
 * Shows help on a read-only plain-text page. Fill first tries a readme file read under a size
 * limit. Only when that fails does it build the built-in text, from tables of translated lines
 * plus function lists taken from the compiler's own table. builtIn_ records which source is on
 * screen, so a language change rebuilds only the built-in text. The page's base and text colours
 * follow the desktop and are applied again on palette and application-palette changes.
 */
#include "HelpPage.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>

#include "TextFiles.h"
#include "UserReporter.h"
#include "quorvel/TCompile.h"

namespace quorvel {
namespace {

// The limit handed to ReadTextFile for the readme: 1024 * 1024 = 1048576 bytes.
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
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "1、cos(), sin(), tg(), ctg(), abs(), sgn() 或 sign(), sqrt(), ln(),sh() 或 sinh(), ch() 或 cosh(), th() 或 tanh(),cth() 或 coth(), heaviside()；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "2、示例：1+sin(30)(其中30为弧度)按回车键后显示1+sin(30)=0.012。"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "三、其它说明"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "1、可根据用户的意见，增加部分适用功能；"),
};
// clang-format on

// The functions users write, as the compiler's table spells them, each
// with Arguments: "Sin(x), Cos(x), ...".
QString FunctionNames(int OperandCount, const QString& Arguments) {
  QStringList names;
  for (const TCompile::TBuiltInFunction& function : TCompile::GetBuiltInFunctions()) {
    // Internal entries are skipped, and only those with exactly OperandCount operands are kept.
    // The one-operand and two-operand lists in ShowBuiltInHelp therefore never share a name.
    if (function.Internal || function.OperandCount != OperandCount) continue;
    // The name's bytes and size are passed explicitly, so no terminating zero is needed. For
    // example, a table name "Sin" with Arguments "(x)" becomes "Sin(x)".
    names << QString::fromUtf8(function.Name.data(), static_cast<qsizetype>(function.Name.size())) +
                 Arguments;
  }
  // When no function matches, the join gives an empty string and the help line shows only its
  // lead-in text.
  return names.join(QStringLiteral(", "));
}

// What the worksheet does beyond the lines above, below them.
const char* const kAdditionsHelp[] = {
    QT_TRANSLATE_NOOP("quorvel::THelpPage", "五、更多功能："),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "1、预览：输入时稍停片刻，状态栏即显示本行按回车后的结果、错误或运算异常，工作表不变；"
                      "含RND的行不预览，计算超过约50毫秒显示“…”；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "2、按回车后，如有编译错误或运算异常（除数为零、无效运算、溢出、已停止），"
                      "状态栏连同行号显示出来，直到下一次编辑；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "3、按F9（或右键菜单“全部重新计算”）从上到下重新计算每一个“表达式=结果”行并替换结果；"
                      "Ctrl+Enter只重新计算光标所在行，没有结果的行则算出结果；按一次Ctrl+Z即可撤销；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "4、ANS是上方最近一行的结果，Arr(k)是第k行的结果（行号从1数起，见状态栏；"
                      "没有结果的行为0），按完整精度计算；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "5、可以直接输入中文输入法的全角字符（）＋－＊／＾，．、全角数字和字母，以及×和÷；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "6、sign()即sgn()，sh()即sinh()，ch()即cosh()，th()即tanh()，cth()即coth()；"
                      "heaviside(x)在x<0时为0，x=0时为0.5，x>0时为1；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "7、IF(条件,a,b)：条件不为0时为a，否则为b；FF(a,b,x,f)或FF(a,b,x,n,f)：f对x从a到b的积分"
                      "（中点法，n为分段数），例如FF(0,1,x,x^2)；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "8、按键：Enter计算本行，F9全部重新计算，Shift+F9计算所有还没有结果的表达式行，"
                      "Ctrl+Enter重新计算本行，F5图形（再按一次返回），Ctrl+F查找，F3查找下一个，"
                      "F1帮助，Ctrl+,设置，F6或Ctrl+Tab切换页面，Alt+带下划线的字母按工具栏按钮，"
                      "Esc停止正在进行的计算，否则保存后立即退出；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "9、名称：r := 2定义变量r，f(x) := "
                      "x^2+"
                      "1定义函数f（可有多个参数），从该行往下有效，下方再次定义同名时从那一行起替换；名称不分"
                      "大小写，不能使用函数名、ANS、Arr、TOTAL、PI、E、TRUE、FALSE；"),
    QT_TRANSLATE_NOOP("quorvel::THelpPage",
                      "10、TOTAL是上方各行结果之和，到最近的空行或上一个使用TOTAL的行为止（定义行、注释行不计"
                      "入）；用到没有值的名称时按0计算，状态栏提示如“第5行：a 没有值，按 0 计算”。示例：r := "
                      "2、pi*r^2、f(x) := x^2+1、f(3)、1、2、TOTAL。"),
};

}  // namespace

THelpPage::THelpPage(const QString& ReadmePath, QWidget* Parent)
    : QPlainTextEdit(Parent), readmePath_(ReadmePath) {
  setObjectName("RzMemo2");
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ApplyColours();
  QFont helpFont("Times New Roman");
  helpFont.setPixelSize(14);
  setFont(helpFont);
}

void THelpPage::Fill(TUserReporter& Reporter) {
  clear();
  // Reset before the readme is tried, so a language change leaves a readme's text untouched.
  // ShowBuiltInHelp sets it again if the fallback is taken.
  builtIn_ = false;
  const TTextFile readme = ReadTextFile(readmePath_, kMaxReadmeBytes);
  if (readme.Status == TTextFile::TStatus::Read) {
    setPlainText(readme.Text);
    moveCursor(QTextCursor::Start);
    return;
  }
  // Only an unreadable readme is reported; any other status that is not Read falls back to the
  // built-in lines without a message.
  if (readme.Status == TTextFile::TStatus::Unreadable)
    Reporter.Tell(window(), tr("无法读取“%1”：%2").arg(readmePath_, readme.Error));
  ShowBuiltInHelp();
}

void THelpPage::ShowBuiltInHelp() {
  // Clears the page itself because changeEvent calls this directly to rebuild the text in the new
  // language.
  clear();
  builtIn_ = true;
  // tr looks each line up at run time in the THelpPage context, the same context QT_TRANSLATE_NOOP
  // marked it with for extraction.
  for (const char* line : kBuiltInHelp) appendPlainText(tr(line));
  appendPlainText(tr("四、全部函数（名称不区分大小写）："));
  appendPlainText(tr("1、一个参数：%1；").arg(FunctionNames(1, QStringLiteral("(x)"))));
  appendPlainText(tr("2、两个参数，也可写成(a)名称(b)：%1。").arg(FunctionNames(2, QStringLiteral("(a,b)"))));
  for (const char* line : kAdditionsHelp) appendPlainText(tr(line));
  // appendPlainText leaves the view at the end; moving the cursor to the start shows the top of
  // the help.
  moveCursor(QTextCursor::Start);
}

// Tooltip colours on a light desktop; on a dark one the application's own
// base and text, since a tooltip's pale yellow would glare there.
void THelpPage::ApplyColours() {
  const QPalette application = QApplication::palette();
  // A base colour with lightness below 0.5 counts as a dark desktop. For example, a base of
  // lightness 0.2 keeps the application's own colours, while 0.9 takes the tooltip's.
  const bool dark = application.color(QPalette::Base).lightnessF() < 0.5f;
  const QColor base =
      dark ? application.color(QPalette::Base) : QToolTip::palette().color(QPalette::ToolTipBase);
  const QColor text =
      dark ? application.color(QPalette::Text) : QToolTip::palette().color(QPalette::ToolTipText);
  // Setting them tells of a palette change again; then they are in place.
  if (palette().color(QPalette::Base) == base && palette().color(QPalette::Text) == text) return;
  // Only these two are the page's own; the rest follows the window.
  QPalette colours = palette();
  colours.setColor(QPalette::Base, base);
  colours.setColor(QPalette::Text, text);
  setPalette(colours);
}

// A "readme.txt" is the user's own text and stays as it is.
void THelpPage::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange && builtIn_) ShowBuiltInHelp();
  // A palette change on the page itself, for example one inherited from the window, would
  // otherwise overwrite the page's two colours.
  if (Event->type() == QEvent::PaletteChange) ApplyColours();
  QPlainTextEdit::changeEvent(Event);
}

bool THelpPage::event(QEvent* Event) {
  // Application-wide palette changes arrive here rather than in changeEvent, so they are caught
  // separately; both paths end in ApplyColours.
  if (Event->type() == QEvent::ApplicationPaletteChange) ApplyColours();
  return QPlainTextEdit::event(Event);
}

}  // namespace quorvel
