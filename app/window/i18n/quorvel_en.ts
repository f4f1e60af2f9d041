<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>quorvel::Keypad</name>
    <message>
        <source>清空全部内容，可撤销</source>
        <translation>Clear everything (can be undone)</translation>
    </message>
    <message>
        <source>乘方，如 2^3</source>
        <translation>Power, as in 2^3</translation>
    </message>
    <message>
        <source>数字键盘</source>
        <translation>Number keypad</translation>
    </message>
</context>
<context>
    <name>quorvel::MainWindow</name>
    <message>
        <source>撤销(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>重做(&amp;R)</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>剪切(&amp;T)</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>粘贴(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>清除(&amp;C)</source>
        <translation>C&amp;lear</translation>
    </message>
    <message>
        <source>查找(&amp;F)...</source>
        <translation>&amp;Find...</translation>
    </message>
    <message>
        <source>Find &amp;Next</source>
        <translation>Find &amp;Next</translation>
    </message>
    <message>
        <source>图形</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>找不到“%1”</source>
        <translation>Cannot find &quot;%1&quot;</translation>
    </message>
    <message>
        <source>无法读取设置：%1</source>
        <translation>The settings could not be read: %1</translation>
    </message>
    <message>
        <source>全部重新计算(&amp;A)</source>
        <translation>Recalculate &amp;All</translation>
    </message>
    <message>
        <source>重新计算本行(&amp;L)</source>
        <translation>Recalculate This &amp;Line</translation>
    </message>
    <message>
        <source>正在载入工作表……%1%</source>
        <translation>Loading the worksheet… %1%</translation>
    </message>
    <message>
        <source>大型工作表：不预览；整批计算用quorvel-cli</source>
        <translation>Large sheet: no preview; quorvel-cli for batch</translation>
    </message>
    <message>
        <source>计算(&amp;C)</source>
        <translation>&amp;Calculate</translation>
    </message>
    <message>
        <source>计算页：Enter 计算本行，F9 全部重新计算，Ctrl+Enter 重新计算本行</source>
        <translation>Worksheet: Enter evaluates the line, F9 recalculates all, Ctrl+Enter recalculates the line</translation>
    </message>
    <message>
        <source>设置(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>设置页（Ctrl+,）</source>
        <translation>Settings (Ctrl+,)</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>帮助页（F1）</source>
        <translation>Help (F1)</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>保存并关闭窗口（Esc 立即退出）</source>
        <translation>Save and close the window (Esc ends at once)</translation>
    </message>
    <message>
        <source>图形(&amp;P)</source>
        <translation>&amp;Plot</translation>
    </message>
    <message>
        <source>图形页（F5，再按 F5 返回）</source>
        <translation>Plot (F5; F5 again goes back)</translation>
    </message>
    <message>
        <source>全部计算(&amp;E)</source>
        <translation>&amp;Evaluate all</translation>
    </message>
    <message>
        <source>已到开头，从末尾继续查找</source>
        <translation>Reached the start; continued from the end</translation>
    </message>
    <message>
        <source>已到末尾，从开头继续查找</source>
        <translation>Reached the end; continued from the start</translation>
    </message>
</context>
<context>
    <name>quorvel::TFindDialog</name>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>查找内容(&amp;N)：</source>
        <translation>Fi&amp;nd what:</translation>
    </message>
    <message>
        <source>区分大小写(&amp;C)</source>
        <translation>Match &amp;case</translation>
    </message>
    <message>
        <source>向上查找(&amp;U)</source>
        <translation>Search &amp;up</translation>
    </message>
    <message>
        <source>查找下一个(&amp;F)</source>
        <translation>&amp;Find Next</translation>
    </message>
</context>
<context>
    <name>quorvel::THelpPage</name>
    <message>
        <source>Quorvel说明</source>
        <translation>Quorvel instructions</translation>
    </message>
    <message>
        <source>一、用法：</source>
        <translation>I. Usage:</translation>
    </message>
    <message>
        <source>1、Quorvel具有关闭时是否保存计算结果的功能、计算结果的小数位选择功能，小数位0表示计算精度；</source>
        <translation>1. Quorvel can save your results when it closes, and lets you choose the number of decimals of results; 0 decimals means full precision;</translation>
    </message>
    <message>
        <source>2、Quorvel打开时，可以自动加载上次的计算结果以及上次关闭时窗口位置；</source>
        <translation>2. When Quorvel opens, it brings back the last results and the window position it had when last closed;</translation>
    </message>
    <message>
        <source>3、双击计算器的文本框可打开数字键盘，方便笔记本用户使用；</source>
        <translation>3. Double-click the calculator&apos;s text box to open the number keypad, handy on a laptop;</translation>
    </message>
    <message>
        <source>4、输入数学表达式后，按回车键，自动计算结果；</source>
        <translation>4. Type an arithmetic expression and press Enter: the result is computed at once;</translation>
    </message>
    <message>
        <source>5、一个表达式必须在一行内全部输入；</source>
        <translation>5. An expression must be typed whole on one line;</translation>
    </message>
    <message>
        <source>6、表达式不输入内容时直接回车，不再出现错误提示； </source>
        <translation>6. Pressing Enter on an empty line no longer gives an error message;</translation>
    </message>
    <message>
        <source>7、需要当记事本用时，在本行最前面加入 ; 号，可不出现错误提示！</source>
        <translation>7. To use a line as a note, put ; at its very beginning, and no error message appears!</translation>
    </message>
    <message>
        <source>8、表达式可以是加+、减-、乘*、除/、平方^、括号()，以及数学函数组合。</source>
        <translation>8. Expressions may combine addition +, subtraction -, multiplication *, division /, powers ^, brackets () and mathematical functions.</translation>
    </message>
    <message>
        <source>二、支持的数学函数：</source>
        <translation>II. Supported mathematical functions:</translation>
    </message>
    <message>
        <source>2、示例：1+sin(30)(其中30为弧度)按回车键后显示1+sin(30)=0.012。</source>
        <translation>2. Example: 1+sin(30) (30 in radians) shows 1+sin(30)=0.012 after Enter.</translation>
    </message>
    <message>
        <source>三、其它说明</source>
        <translation>III. Other notes</translation>
    </message>
    <message>
        <source>无法读取“%1”：%2</source>
        <translation>&quot;%1&quot; could not be read: %2</translation>
    </message>
    <message>
        <source>1、预览：输入时稍停片刻，状态栏即显示本行按回车后的结果、错误或运算异常，工作表不变；含RND的行不预览，计算超过约50毫秒显示“…”；</source>
        <translation>1. Preview: pause while typing and the status bar shows what Enter would give the line (its result, error or fault), without changing the worksheet; a line with RND is not previewed, and a run longer than about 50 ms shows &quot;…&quot;;</translation>
    </message>
    <message>
        <source>2、按回车后，如有编译错误或运算异常（除数为零、无效运算、溢出、已停止），状态栏连同行号显示出来，直到下一次编辑；</source>
        <translation>2. After Enter, a compile error or a fault (division by zero, invalid operation, overflow, stopped) is shown in the status bar with the line number, until the next edit;</translation>
    </message>
    <message>
        <source>3、按F9（或右键菜单“全部重新计算”）从上到下重新计算每一个“表达式=结果”行并替换结果；Ctrl+Enter只重新计算光标所在行，没有结果的行则算出结果；按一次Ctrl+Z即可撤销；</source>
        <translation>3. F9 (or &quot;Recalculate All&quot; in the right-click menu) recalculates, top to bottom, every line &quot;expression=result&quot; and replaces its result; Ctrl+Enter recalculates the caret&apos;s line alone, and gives a line without a result one; one Ctrl+Z undoes it;</translation>
    </message>
    <message>
        <source>4、ANS是上方最近一行的结果，Arr(k)是第k行的结果（行号从1数起，见状态栏；没有结果的行为0），按完整精度计算；</source>
        <translation>4. ANS is the result of the nearest line above, Arr(k) the result of line k (lines counted from 1, see the status bar; 0 for a line without a result), at full precision;</translation>
    </message>
    <message>
        <source>5、可以直接输入中文输入法的全角字符（）＋－＊／＾，．、全角数字和字母，以及×和÷；</source>
        <translation>5. The full-width brackets, operators, comma and point that a Chinese input method types, full-width digits and letters, and × and ÷ can be typed as they are;</translation>
    </message>
    <message>
        <source>9、名称：r := 2定义变量r，f(x) := x^2+1定义函数f（可有多个参数），从该行往下有效，下方再次定义同名时从那一行起替换；名称不分大小写，不能使用函数名、ANS、Arr、TOTAL、PI、E、TRUE、FALSE；</source>
        <translation>9. Names: r := 2 defines the variable r, f(x) := x^2+1 the function f (of one or more parameters), from that line down; a later definition of the same name takes over from its own line. Names ignore case and cannot be a function&apos;s name, ANS, Arr, TOTAL, PI, E, TRUE or FALSE;</translation>
    </message>
    <message>
        <source>10、TOTAL是上方各行结果之和，到最近的空行或上一个使用TOTAL的行为止（定义行、注释行不计入）；用到没有值的名称时按0计算，状态栏提示如“第5行：a 没有值，按 0 计算”。示例：r := 2、pi*r^2、f(x) := x^2+1、f(3)、1、2、TOTAL。</source>
        <translation>10. TOTAL is the sum of the results above, back to the nearest blank line or earlier line using TOTAL (definitions and notes do not count). A name without a value counts as 0 and the status bar says so, as in “Line 5: a has no value; 0 was used”. Example: r := 2, pi*r^2, f(x) := x^2+1, f(3), 1, 2, TOTAL.</translation>
    </message>
    <message>
        <source>五、更多功能：</source>
        <translation>V. More:</translation>
    </message>
    <message>
        <source>四、全部函数（名称不区分大小写）：</source>
        <translation>IV. All functions (names in any case):</translation>
    </message>
    <message>
        <source>1、一个参数：%1；</source>
        <translation>1. One operand: %1;</translation>
    </message>
    <message>
        <source>2、两个参数，也可写成(a)名称(b)：%1。</source>
        <translation>2. Two operands, also written (a)NAME(b): %1.</translation>
    </message>
    <message>
        <source>1、cos(), sin(), tg(), ctg(), abs(), sgn() 或 sign(), sqrt(), ln(),sh() 或 sinh(), ch() 或 cosh(), th() 或 tanh(),cth() 或 coth(), heaviside()；</source>
        <translation>1. cos(), sin(), tg(), ctg(), abs(), sgn() or sign(), sqrt(), ln(),sh() or sinh(), ch() or cosh(), th() or tanh(),cth() or coth(), heaviside();</translation>
    </message>
    <message>
        <source>1、可根据用户的意见，增加部分适用功能；</source>
        <translation>1. Features may be added at users&apos; request;</translation>
    </message>
    <message>
        <source>6、sign()即sgn()，sh()即sinh()，ch()即cosh()，th()即tanh()，cth()即coth()；heaviside(x)在x&lt;0时为0，x=0时为0.5，x&gt;0时为1；</source>
        <translation>6. sign() is sgn(), sh() is sinh(), ch() is cosh(), th() is tanh(), cth() is coth(); heaviside(x) is 0 for x&lt;0, 0.5 for x=0 and 1 for x&gt;0;</translation>
    </message>
    <message>
        <source>7、IF(条件,a,b)：条件不为0时为a，否则为b；FF(a,b,x,f)或FF(a,b,x,n,f)：f对x从a到b的积分（中点法，n为分段数），例如FF(0,1,x,x^2)；</source>
        <translation>7. IF(condition,a,b): a when the condition is not 0, else b; FF(a,b,x,f) or FF(a,b,x,n,f): the integral of f over x from a to b (midpoint rule, n the number of steps), for example FF(0,1,x,x^2);</translation>
    </message>
    <message>
        <source>8、按键：Enter计算本行，F9全部重新计算，Shift+F9计算所有还没有结果的表达式行，Ctrl+Enter重新计算本行，F5图形（再按一次返回），Ctrl+F查找，F3查找下一个，F1帮助，Ctrl+,设置，F6或Ctrl+Tab切换页面，Alt+带下划线的字母按工具栏按钮，Esc停止正在进行的计算，否则保存后立即退出；</source>
        <translation>8. Keys: Enter evaluates the line, F9 recalculates every result, Shift+F9 evaluates every expression line without a result, Ctrl+Enter recalculates the line, F5 shows the plot (again: back), Ctrl+F finds, F3 finds the next, F1 help, Ctrl+, settings, F6 or Ctrl+Tab the next page, Alt and an underlined letter presses a toolbar button, Esc stops a running evaluation, else saves and ends at once;</translation>
    </message>
</context>
<context>
    <name>quorvel::TLineEnter</name>
    <message>
        <source>正在计算第%1行，按Esc停止</source>
        <translation>Computing line %1; Esc stops it</translation>
    </message>
    <message>
        <source>第%1行超过%2字节，不计算</source>
        <translation>Line %1 is longer than %2 bytes; it is not evaluated</translation>
    </message>
    <message>
        <source>正在重新计算，按Esc停止</source>
        <translation>Recalculating; Esc stops it</translation>
    </message>
    <message>
        <source>没有待计算的表达式</source>
        <translation>No expression left to evaluate</translation>
    </message>
</context>
<context>
    <name>quorvel::TOutcomeTexts</name>
    <message>
        <source>除数为零</source>
        <translation>division by zero</translation>
    </message>
    <message>
        <source>无效运算</source>
        <translation>invalid operation</translation>
    </message>
    <message>
        <source>溢出</source>
        <translation>overflow</translation>
    </message>
    <message>
        <source>运算栈不平衡</source>
        <translation>FPU stack imbalance</translation>
    </message>
    <message>
        <source>无法计算</source>
        <translation>cannot be evaluated</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>第%1行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>没有可重新计算的结果</source>
        <translation>No results to recalculate</translation>
    </message>
    <message numerus="yes">
        <source>已重新计算%n行</source>
        <translation>
            <numerusform>Recalculated %n line</numerusform>
            <numerusform>Recalculated %n lines</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>（另有%n行未能计算）</source>
        <translation>
            <numerusform> (%n more line failed)</numerusform>
            <numerusform> (%n more lines failed)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quorvel::TPlotExportDialog</name>
    <message>
        <source>导出PNG图像</source>
        <translation>Export PNG image</translation>
    </message>
    <message>
        <source>屏幕上的大小（%1×%2像素）</source>
        <translation>As on screen (%1×%2 pixels)</translation>
    </message>
    <message>
        <source>两倍大小（%1×%2像素）</source>
        <translation>Double size (%1×%2 pixels)</translation>
    </message>
    <message>
        <source>自定义大小</source>
        <translation>Custom size</translation>
    </message>
    <message>
        <source> 像素</source>
        <translation> pixels</translation>
    </message>
    <message>
        <source>保存(&amp;S)...</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>大小(&amp;Z)：</source>
        <translation>Si&amp;ze:</translation>
    </message>
</context>
<context>
    <name>quorvel::TPlotPage</name>
    <message>
        <source>光标所在的行，可在此修改</source>
        <translation>The caret&apos;s line; edit it here</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>PNG图像(&amp;P)...</source>
        <translation>&amp;PNG image...</translation>
    </message>
    <message>
        <source>SVG图像(&amp;S)...</source>
        <translation>&amp;SVG image...</translation>
    </message>
    <message>
        <source>PNG图像 (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>SVG图像 (*.svg)</source>
        <translation>SVG image (*.svg)</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export plot</translation>
    </message>
    <message>
        <source>图形无法保存到%1：%2</source>
        <translation>The plot could not be saved to %1: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::TPlotView</name>
    <message>
        <source>滚轮缩放，拖动平移，双击复原</source>
        <translation>Wheel zooms, drag pans, double-click resets</translation>
    </message>
    <message>
        <source>光标所在行没有表达式</source>
        <translation>The caret&apos;s line holds no expression</translation>
    </message>
    <message>
        <source>含随机函数的行不绘图</source>
        <translation>Lines with a random function are not plotted</translation>
    </message>
    <message>
        <source>此范围内没有可计算的值</source>
        <translation>No value can be computed in this range</translation>
    </message>
    <message>
        <source>正在绘图，按Esc停止</source>
        <translation>Plotting; Esc stops it</translation>
    </message>
    <message>
        <source>%1×%2像素的图像所需的内存不足</source>
        <translation>Not enough memory for an image of %1×%2 pixels</translation>
    </message>
</context>
<context>
    <name>quorvel::TSettingsPage</name>
    <message>
        <source>计算精度设置</source>
        <translation>Precision</translation>
    </message>
    <message>
        <source>计算结果中小数点位数</source>
        <translation>Decimals in results</translation>
    </message>
    <message>
        <source>计算结果保存及复制设置</source>
        <translation>Saving and copying results</translation>
    </message>
    <message>
        <source>保存计算结果</source>
        <translation>Save results</translation>
    </message>
    <message>
        <source>复制计算结果</source>
        <translation>Copy result to next line</translation>
    </message>
    <message>
        <source>复制到剪贴板</source>
        <translation>Copy to clipboard</translation>
    </message>
    <message>
        <source>计算界面设置</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>窗口前置</source>
        <translation>Stay on top</translation>
    </message>
    <message>
        <source>字体大小</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Follow the system</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>运算引擎</source>
        <translation>Engine</translation>
    </message>
    <message>
        <source>处理器直接执行</source>
        <translation>The processor itself</translation>
    </message>
    <message>
        <source>解释执行</source>
        <translation>Interpreter</translation>
    </message>
    <message>
        <source>更改运算引擎后，下次启动时生效</source>
        <translation>A new engine takes effect at the next start</translation>
    </message>
    <message>
        <source>跟随桌面</source>
        <translation>Follow the desktop</translation>
    </message>
    <message>
        <source>浅色</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>0表示完整精度（15位有效数字）</source>
        <translation>0 means full precision (15 significant digits)</translation>
    </message>
</context>
<context>
    <name>quorvel::TStatusPanes</name>
    <message>
        <source>行 %1</source>
        <translation>Line %1</translation>
    </message>
</context>
<context>
    <name>quorvel::TUserReporter</name>
    <message>
        <source>“%1”不是有效的整数值（%3中的设置“%2”）</source>
        <translation>&quot;%1&quot; is not a valid integer value (setting &quot;%2&quot; in %3)</translation>
    </message>
    <message>
        <source>设置“%1”无法保存：%2</source>
        <translation>The setting &quot;%1&quot; could not be saved: %2</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Try Again</translation>
    </message>
    <message>
        <source>另存到其他文件...</source>
        <translation>Save to Another File...</translation>
    </message>
    <message>
        <source>不保存并关闭</source>
        <translation>Close Without Saving</translation>
    </message>
    <message>
        <source>继续工作</source>
        <translation>Stay</translation>
    </message>
    <message>
        <source>保存工作表</source>
        <translation>Save the Worksheet</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>载入文件中的版本</source>
        <translation>Load the file&apos;s version</translation>
    </message>
    <message>
        <source>保留我的版本</source>
        <translation>Keep mine</translation>
    </message>
    <message>
        <source>两个都保留，稍后比较</source>
        <translation>Keep both, compare later</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>&quot;%1&quot;</translation>
    </message>
    <message>
        <source>设置%1无法保存：%2</source>
        <translation>The settings %1 could not be saved: %2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>设置文件%1无法使用（%2），已保存为%3，并写入新的默认设置。</source>
        <translation>The settings file %1 could not be used (%2); it was kept as %3 and a new one with the default settings was written.</translation>
    </message>
    <message>
        <source>设置文件%1无法使用：%2</source>
        <translation>The settings file %1 could not be used: %2</translation>
    </message>
    <message>
        <source>缺少设置“%1”，已写入默认值%2。</source>
        <translation>The setting &quot;%1&quot; was missing; the default %2 was written.</translation>
    </message>
    <message>
        <source>“%1”不是有效的整数值（%3中的设置“%2”），已改为默认值%4。</source>
        <translation>&quot;%1&quot; is not a valid integer value (setting &quot;%2&quot; in %3); it was replaced by the default %4.</translation>
    </message>
    <message>
        <source>设置“%1”的值%2超出范围%3至%4，已改为%5。</source>
        <translation>The setting &quot;%1&quot; was %2, outside %3 to %4; it was changed to %5.</translation>
    </message>
    <message>
        <source>“%1”不是有效的整数值（%3中的设置“%2”），已删除该设置。</source>
        <translation>&quot;%1&quot; is not a valid integer value (setting &quot;%2&quot; in %3); the setting was removed.</translation>
    </message>
    <message>
        <source>修正无法保存：%1</source>
        <translation>The corrections could not be saved: %1</translation>
    </message>
</context>
<context>
    <name>quorvel::TWorksheetEditor</name>
    <message>
        <source>双击显示数字键盘，再次双击关闭
表达式请在一行内全部输完！！！</source>
        <translation>Double-click to show the number keypad, again to close it
Type each expression whole on one line!</translation>
    </message>
</context>
<context>
    <name>quorvel::TWorksheetFile</name>
    <message>
        <source>已在另一个Quorvel窗口中打开</source>
        <translation>it is open in another Quorvel window</translation>
    </message>
    <message>
        <source>工作表%1已在另一个Quorvel窗口（进程%2）中打开。本窗口不保存它，但仍可计算其中的行。</source>
        <translation>The worksheet %1 is open in another Quorvel window (process %2). This window does not save it; its lines can still be evaluated.</translation>
    </message>
    <message>
        <source>工作表已在另一窗口打开，不保存</source>
        <translation>Worksheet open in another window: not saved</translation>
    </message>
    <message>
        <source>它的%1行在窗口中约需%2，超过文件大小的十倍；请用quorvel-cli计算它</source>
        <translation>its %1 lines would take about %2 in the window, more than ten times the file&apos;s size; evaluate it with quorvel-cli</translation>
    </message>
    <message>
        <source>无法读取工作表%1：%2。
该文件保持原样。本窗口从空白工作表开始，保存在%3。</source>
        <translation>The worksheet %1 cannot be read: %2.
It is left as it is. This window starts an empty worksheet, kept in %3.</translation>
    </message>
    <message>
        <source>无法创建工作表%1：%2</source>
        <translation>The worksheet %1 could not be created: %2</translation>
    </message>
    <message>
        <source>无法写入GB 18030文件的备份%1：%2</source>
        <translation>the backup %1 of the GB 18030 file could not be written: %2</translation>
    </message>
    <message>
        <source>无法读取工作表%1：%2。
该文件保持原样。本窗口打开此前保存在%3中的工作。</source>
        <translation>The worksheet %1 could not be read: %2.
The file is left as it is. This window opens the work saved earlier in %3.</translation>
    </message>
    <message>
        <source>%1无法读取，使用%2</source>
        <translation>%1 unreadable, using %2</translation>
    </message>
    <message>
        <source>无法保留其他程序写入的版本%1：%2</source>
        <translation>The version another program wrote could not be kept as %1: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::TWorksheetSaver</name>
    <message>
        <source>工作表未保存：%1</source>
        <translation>Worksheet not saved: %1</translation>
    </message>
    <message>
        <source>工作表无法保存到%1：%2</source>
        <translation>The worksheet could not be saved to %1: %2</translation>
    </message>
    <message>
        <source>另一程序写入的版本保留在%1</source>
        <translation>The version another program wrote is kept in %1</translation>
    </message>
    <message>
        <source>工作表无法保存到%1：%2。它保存在%3。</source>
        <translation>The worksheet could not be saved to %1: %2. It was saved in %3.</translation>
    </message>
</context>
<context>
    <name>quorvel::TWorksheetWatcher</name>
    <message>
        <source>工作表%1已被其他程序修改，本窗口也有尚未保存的修改。</source>
        <translation>The worksheet %1 was changed by another program, and this window has changes that are not saved yet.</translation>
    </message>
    <message>
        <source>工作表无法保存到%1：%2</source>
        <translation>The worksheet could not be saved to %1: %2</translation>
    </message>
    <message>
        <source>本窗口的版本在%1；%2是另一程序的版本</source>
        <translation>This window&apos;s version is in %1; %2 holds the other program&apos;s</translation>
    </message>
    <message>
        <source>工作表已由其他程序修改，已重新载入</source>
        <translation>The worksheet was changed by another program and was loaded again</translation>
    </message>
</context>
<context>
    <name>quorvel::TextFiles</name>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>文件大于%1</source>
        <translation>the file is larger than %1</translation>
    </message>
    <message>
        <source>它不是UTF-8或GB 18030编码的文本文件</source>
        <translation>it is not a text file in UTF-8 or GB 18030</translation>
    </message>
</context>
</TS>
