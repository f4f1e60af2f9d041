// quorvel-cli as a program: a fixture worksheet against golden output in each
// mode, its diagnostics and exit statuses, and hostile input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessRun.h"
#include "quorvel/Engine.h"
#include "quorvel/LowMemory.h"

namespace {

namespace fs = std::filesystem;
using quorvel::test::ReadAll;
using quorvel::test::TRun;

// The build supplies this folder of fixtures, and every run starts in it, so names such as
// worksheet.txt and results.txt are given relative to it.
const fs::path kData = QUORVEL_TEST_DATA;

// Runs quorvel-cli in the fixture directory, under a simplified-Chinese
// locale (the language of the fixtures' messages) unless Environment says
// otherwise.
TRun RunCli(const std::vector<std::string>& Arguments, const std::string& Input = "",
            const quorvel::test::TEnvironment& Environment = {}) {
  // RunProgram sets LC_ALL to C.UTF-8 and then applies these changes in order, each with setenv or
  // unsetenv, so a later entry wins. The Chinese locale set here is therefore undone by a caller's
  // {"LC_ALL", nullopt} or replaced by another LC_ALL.
  quorvel::test::TEnvironment environment = {{"LC_ALL", "zh_CN.UTF-8"}};
  environment.insert(environment.end(), Environment.begin(), Environment.end());
  return quorvel::test::RunProgram(QUORVEL_CLI, kData, Arguments, Input, environment);
}

TEST(Cli, WorksheetInTheDefaultMode) {
  const TRun run = RunCli({"worksheet.txt"});
  EXPECT_EQ(run.Out, ReadAll(kData / "worksheet.out"));
  EXPECT_EQ(run.Err,
            "quorvel-cli: worksheet.txt:7: floating-point exception: division by zero\n"
            "quorvel-cli: worksheet.txt:8: error 8: 语法错误,在 ( ) 处!\n"
            "quorvel-cli: worksheet.txt:9: note: x 没有值，按 0 计算\n");
  EXPECT_EQ(run.Status, 1);
}

TEST(Cli, WorksheetWithDecimalsCopyAndEnglish) {
  const TRun run = RunCli({"--precision", "2", "--copy", "--lang", "en", "worksheet.txt"});
  EXPECT_EQ(run.Out, ReadAll(kData / "worksheet-p2-copy-en.out"));
  EXPECT_NE(run.Err.find("worksheet.txt:8: error 8: Syntax error: unmatched bracket\n"), std::string::npos);
  EXPECT_EQ(run.Status, 1);
}

// One line for each error number that a worksheet line can bring about.
TEST(Cli, EveryErrorNumberInEachLanguage) {
  // codes[i] is the error number that line i + 1 of errors.txt brings about, so its order must
  // follow the lines of the fixture.
  const int codes[] = {7, 8, 10, 11, 12, 13, 15, 18};
  for (const char* language : {"zh-CN", "zh-TW", "en"}) {
    const TRun run = RunCli({"--lang", language, "errors.txt"});
    const std::string expected = ReadAll(kData / (std::string("errors.") + language + ".out"));
    EXPECT_EQ(run.Out, expected) << language;
    // Each line's diagnostic carries its number and the message written
    // below the line.
    std::istringstream lines(expected);
    std::string line, message, diagnostics;
    // Each expected output holds two lines for each input line, the line as written and then its
    // message, so pairs are read. For example, the first pair gives "quorvel-cli: errors.txt:1:
    // error 7: " followed by that message.
    for (int i = 0; std::getline(lines, line) && std::getline(lines, message); ++i)
      diagnostics += "quorvel-cli: errors.txt:" + std::to_string(i + 1) + ": error " +
                     std::to_string(codes[i]) + ": " + message + "\n";
    EXPECT_EQ(run.Err, diagnostics) << language;
    EXPECT_EQ(run.Status, 1);
  }
}

TEST(Cli, StandardInputAndExpressions) {
  // With no file named, standard input is read. A line starting with ";" and a blank line are
  // written back unchanged, without "=".
  TRun run = RunCli({}, "1+2\n;x\n\n2^10\n");
  EXPECT_EQ(run.Out, "1+2=3\n;x\n\n2^10=1024\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 0);

  // The -e expressions are numbered -e:1, -e:2 in order. --precision and --lang given after the
  // first -e still apply to it: 2/3 comes out as 0.667.
  run = RunCli({"-e", "2/3", "--precision", "3", "-e", "(", "--lang", "zh-TW"});
  EXPECT_EQ(run.Out, "2/3=0.667\n(\n語法錯誤,在 ( ) 處!\n");
  EXPECT_EQ(run.Err, "quorvel-cli: -e:2: error 8: 語法錯誤,在 ( ) 處!\n");
  EXPECT_EQ(run.Status, 1);

  // "-" names standard input, which is read in its place among the arguments, before the file.
  run = RunCli({"-", "worksheet.txt"}, "5*5\n");
  EXPECT_EQ(run.Out, "5*5=25\n" + ReadAll(kData / "worksheet.out"));
}

// Without --lang the messages speak the locale's language, found as the
// window finds it (LC_ALL, then LC_MESSAGES, then LANG); --lang wins.
TEST(Cli, MessagesFollowTheLocaleUnlessLangIsGiven) {
  struct TCase {
    quorvel::test::TEnvironment Environment;
    std::vector<std::string> Options;
    const char* Message;
  };
  // Each row holds the variables to change, the options to add and the message that "(" must
  // bring. Unsetting LC_ALL lets LC_MESSAGES and then LANG decide.
  const TCase cases[] = {
      {{{"LC_ALL", std::nullopt}, {"LANG", "en_US.UTF-8"}}, {}, "Syntax error: unmatched bracket"},
      {{{"LC_ALL", std::nullopt}, {"LANG", "zh_TW.UTF-8"}}, {}, "語法錯誤,在 ( ) 處!"},
      {{{"LC_ALL", std::nullopt}, {"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}},
       {},
       "语法错误,在 ( ) 处!"},
      {{{"LC_ALL", "C.UTF-8"}}, {}, "Syntax error: unmatched bracket"},
      {{{"LC_ALL", std::nullopt}, {"LANG", "en_US.UTF-8"}}, {"--lang", "zh-CN"}, "语法错误,在 ( ) 处!"},
      {{{"LC_ALL", "zh_CN.UTF-8"}}, {"--lang", "en"}, "Syntax error: unmatched bracket"},
  };
  for (const TCase& row : cases) {
    std::vector<std::string> arguments = row.Options;
    arguments.insert(arguments.end(), {"-e", "("});
    const TRun run = RunCli(arguments, "", row.Environment);
    // The last variable changed is printed so that a failing row can be told apart.
    EXPECT_EQ(run.Out, std::string("(\n") + row.Message + "\n") << row.Environment.back().first;
    EXPECT_EQ(run.Status, 1);
  }
}

// A byte-order mark names the encoding, as in the window; what does not
// decode is reported line by line, never evaluated as NUL bytes.
TEST(Cli, ReadsUtf16AndUtf32WithAByteOrderMark) {
  // The lines end in CR LF. The second line holds two characters the evaluator does not recognise,
  // so it fails with error 15 in every encoding.
  const std::u16string text = u"1+2\r\n\u8BA1\u7B97=1\r\n2^10\r\n";
  // Writes the byte-order mark and then each UTF-16 unit, low byte first for little-endian and
  // high byte first otherwise.
  const auto utf16 = [&](bool Little) {
    std::string bytes = Little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
      const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
      bytes += Little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
  };
  // Widening each unit with two zero bytes is correct UTF-32LE only because every unit of text
  // lies outside the surrogate range.
  std::string utf32("\xFF\xFE\0\0", 4);
  for (const char16_t unit : text)
    utf32 += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8), '\0', '\0'};
  // Each CR LF comes out as LF, and the second line is written back in UTF-8 followed by its
  // message.
  const std::string expected = "1+2=3\n\xE8\xAE\xA1\xE7\xAE\x97=1\n语法错误,有不识别的字符!\n2^10=1024\n";
  for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"UTF-16LE", utf16(true)},
                                    {"UTF-16BE", utf16(false)},
                                    {"UTF-32LE", utf32},
                                    {"UTF-8 with a mark",
                                     "\xEF\xBB\xBF"
                                     "1+2\n\xE8\xAE\xA1\xE7\xAE\x97=1\n2^10\n"}}) {
    const TRun run = RunCli({}, bytes);
    EXPECT_EQ(run.Out, expected) << what;
    EXPECT_EQ(run.Err, "quorvel-cli: <stdin>:2: error 15: 语法错误,有不识别的字符!\n") << what;
  }
  // A lone surrogate, and an odd last byte.
  const TRun broken = RunCli({}, std::string("\xFF\xFE"
                                             "1\0+\0\x00\xD8"
                                             "1\0\n\0"
                                             "2\0",
                                             13));
  EXPECT_EQ(broken.Out,
            "1+\xFF"
            "1\n\xFF\n");
  EXPECT_EQ(broken.Err,
            "quorvel-cli: <stdin>:1: the line is not valid UTF-8 text (byte 3); it was not evaluated\n"
            "quorvel-cli: <stdin>:2: the line is not valid UTF-8 text (byte 1); it was not evaluated\n");
}

TEST(Cli, UsesTheDecimalSeparatorOfTheLocale) {
  // A German locale compiled into a private directory, where the system
  // offers the locale sources.
  const fs::path locales = fs::temp_directory_path() / ("quorvel-locales-" + std::to_string(::getpid()));
  // localedef writes into a folder of its own, and LOCPATH points the C library there, so the
  // system's locales are left as they are.
  fs::create_directories(locales);
  std::string command = "localedef -i de_DE -f UTF-8 '";
  command.append((locales / "de_DE.UTF-8").string()).append("' >/dev/null 2>&1");
  // Where the locale sources are absent, localedef fails and the test is skipped rather than
  // failed.
  if (std::system(command.c_str()) != 0) {
    fs::remove_all(locales);
    GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
  }
  const TRun run = RunCli({"--precision", "2", "-e", "10/4", "-e", "1e20/3"}, "",
                          {{"LOCPATH", locales.string()}, {"LC_ALL", "de_DE.UTF-8"}});
  fs::remove_all(locales);
  // 10/4 takes the German comma with the 2 decimals asked for. The large quotient is written in
  // exponent form with more digits than that.
  EXPECT_EQ(run.Out, "10/4=2,50\n1e20/3=3,33333333333333E19\n");
  EXPECT_EQ(run.Status, 0);
}

TEST(Cli, UsageErrorsHelpAndVersion) {
  // Each row is a usage error: a bad or missing --precision value, an unknown language, a negative
  // timeout, an unknown option, -e mixed with a file, or an expression with a line break in it.
  const std::vector<std::vector<std::string>> cases = {
      {"--precision", "10"}, {"--precision", "x"}, {"--precision"},      {"--lang", "fr"},
      {"--timeout", "-1"},   {"--bogus"},          {"-e", "1", "f.txt"}, {"-e", "1\n2"},
  };
  for (const auto& arguments : cases) {
    const TRun run = RunCli(arguments);
    // arguments[0] is printed to tell the failing row, and nothing may reach standard output
    // before the usage error.
    EXPECT_EQ(run.Status, 2) << arguments[0];
    EXPECT_EQ(run.Out, "") << arguments[0];
    EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
  }
  const TRun help = RunCli({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("--timeout SECONDS"), std::string::npos);
  const TRun version = RunCli({"--version"});
  EXPECT_EQ(version.Status, 0);
  // The engine and how the program makes code executable: as this test
  // process does, on the same machine and kernel (native on x86-64, the
  // interpreter elsewhere).
  const std::string engine(quorvel::RoutineEngineName(quorvel::RoutineEngine()));
  const std::string scheme(quorvel::lowmem::CodeMemorySchemeName(quorvel::lowmem::CodeMemoryScheme()));
  EXPECT_EQ(version.Out,
            "quorvel-cli " QUORVEL_VERSION "\nengine: " + engine + "\ncode memory: " + scheme + "\n");
}

TEST(Cli, TheInterpreterGivesTheNativeOutputByteForByte) {
  // The lines cover results, each kind of fault, functions, definitions, ANS, Arr and a syntax
  // error, so that both engines are compared on all of these.
  const std::vector<std::string> lines = {
      "1+2",           "2/3",           "sin(1)*1e10", "1/0",        "sqrt(-1)",   "ln(0)",
      "1e300*1e300^2", "FF(0,1,x,x*x)", "IF(1<2,3,4)", "Arr(1)+ANS", "a := 2^0.5", "a*a-2",
      "x^-3",          "max(1,2)%0.3",  "RND(0)",      "(1+2",       "TOTAL",
  };
  std::vector<std::string> arguments = {"--lang", "en", "--precision", "9"};
  for (const std::string& line : lines) {
    arguments.push_back("-e");
    arguments.push_back(line);
  }
  std::vector<std::string> interpreted = arguments;
  // --engine goes first; the remaining options and expressions are the same for both runs.
  interpreted.insert(interpreted.begin(), {"--engine", "interpreter"});
  const TRun native = RunCli(arguments);
  const TRun other = RunCli(interpreted);
  // Both the status and the diagnostics must match the native run, not only the results.
  EXPECT_EQ(native.Status, 1);  // some lines fault
  EXPECT_EQ(other.Status, native.Status);
  EXPECT_EQ(other.Out, native.Out);
  EXPECT_EQ(other.Err, native.Err);

  const TRun version = RunCli({"--version", "--engine", "interpreter"});
  EXPECT_EQ(version.Status, 0);
  // With the interpreter the version names no native scheme, only data memory.
  EXPECT_EQ(version.Out, "quorvel-cli " QUORVEL_VERSION "\nengine: interpreter\ncode memory: data only\n");
  // An unknown engine and a missing value are both usage errors with status 2.
  for (const auto& bad :
       {std::vector<std::string>{"--engine", "jit"}, std::vector<std::string>{"--engine"}}) {
    const TRun run = RunCli(bad);
    EXPECT_EQ(run.Status, 2) << bad.size();
    EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
  }
}

// Each row's result is written after "=", while the line itself is echoed as typed, full-width
// characters and × ÷ included.
TEST(Cli, ForgivingInputIsReadAsTheCompilerExpectsAndWrittenAsTyped) {
  const struct {
    const char* Line;
    const char* Result;
  } cases[] = {
      {"（1+2）×3", "9"},
      {"１２÷４－１", "2"},
      {"ｍａｘ（２，３）＾２", "9"},
      {"sign(-2)+sh(0)+ch(0)+th(0)", "0"},
      {"cth(1)*Th(1)", "1"},
      {"heaviside(-1)+heaviside(0)+heaviside(3)", "1.5"},
      {"SHX+CHI+sh", "0"},
      {"ＳＨＸ", "0"},
  };
  std::string input, expected;
  for (const auto& row : cases) {
    input.append(row.Line).append("\n");
    expected.append(row.Line).append("=").append(row.Result).append("\n");
  }
  // heaviside(-1)+heaviside(0)+heaviside(3) gives 1.5, so the value at 0 is one half: 0 + 0.5 + 1.
  const TRun run = RunCli({"--lang", "en"}, input);
  EXPECT_EQ(run.Out, expected);
  // The names that stay names are noticed as names without a value.
  EXPECT_EQ(run.Err,
            "quorvel-cli: <stdin>:7: note: SHX, CHI, sh have no value; 0 was used\n"
            "quorvel-cli: <stdin>:8: note: SHX has no value; 0 was used\n");
}

TEST(Cli, AnsAndArrReadTheResultsOfTheLinesOfTheSameInput) {
  // results.txt comes first. The standard input after it starts from nothing, so ANS+Arr(1) gives
  // 0 there.
  const TRun run = RunCli({"--precision", "2", "results.txt", "-"}, "ANS+Arr(1)\n");
  EXPECT_EQ(run.Out,
            "3*4=12\nANS/2=6\n; a note\nArr(1)+Arr(2)=18\n1/x\nANS+1=19\nArr(6)+Arr(7)=19\nArr(9)\n"
            // The result read is the full 2/3, not the 0.67 written.
            "2/3=0.67\nANS*3=2\n"
            // Standard input is a worksheet of its own.
            "ANS+Arr(1)=0\n");
  EXPECT_EQ(run.Err,
            "quorvel-cli: results.txt:5: floating-point exception: division by zero\n"
            "quorvel-cli: results.txt:8: floating-point exception: invalid operation\n");

  // Expressions given with -e form one worksheet: ANS*2 is 5*2 = 10, and Arr(1)+Arr(2) is 5 + 10 =
  // 15.
  const TRun expressions = RunCli({"-e", "5", "-e", "ANS*2", "-e", "Arr(1)+Arr(2)"});
  EXPECT_EQ(expressions.Out, "5=5\nANS*2=10\nArr(1)+Arr(2)=15\n");
}

TEST(Cli, MissingFileIsReportedAndTheRestIsRead) {
  // A missing file takes the system's message and makes the status 1, but the next input is read
  // all the same.
  const TRun run = RunCli({"no-such-file.txt", "-"}, "1+1\n");
  EXPECT_EQ(run.Out, "1+1=2\n");
  EXPECT_EQ(run.Err, "quorvel-cli: no-such-file.txt: No such file or directory\n");
  EXPECT_EQ(run.Status, 1);
}

TEST(Cli, HostileInputIsPassedThroughAndReported) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i == '\n' ? 1 : i);
  // One byte over the 2097152-byte limit.
  const std::string tooLong(2097153, '1');
  const std::string input = std::string("a\0b\n", 4) + "\xC3\x28\n" + "\xC0\xAF\n" + "\xED\xA0\x80\n" +
                            binary + "\n" + tooLong + "\n" + "1+1\n" + "\xE5\x80\xBC\n";
  const TRun run = RunCli({}, input);
  // Every refused line comes out as it went in; the valid ones are evaluated.
  EXPECT_EQ(run.Out, std::string("a\0b\n", 4) + "\xC3\x28\n" + "\xC0\xAF\n" + "\xED\xA0\x80\n" + binary +
                         "\n" + tooLong + "\n" + "1+1=2\n" + "\xE5\x80\xBC\n" + "语法错误,有不识别的字符!\n");
  EXPECT_EQ(
      run.Err,
      "quorvel-cli: <stdin>:1: the line holds a NUL byte; it was not evaluated\n"
      "quorvel-cli: <stdin>:2: the line is not valid UTF-8 text (byte 1); it was not evaluated\n"
      "quorvel-cli: <stdin>:3: the line is not valid UTF-8 text (byte 1); it was not evaluated\n"
      "quorvel-cli: <stdin>:4: the line is not valid UTF-8 text (byte 1); it was not evaluated\n"
      "quorvel-cli: <stdin>:5: the line holds a NUL byte; it was not evaluated\n"
      "quorvel-cli: <stdin>:6: the line is 2097153 bytes long; lines of more than 2097152 bytes are not "
      "evaluated\n"
      "quorvel-cli: <stdin>:8: error 15: 语法错误,有不识别的字符!\n");
  EXPECT_EQ(run.Status, 1);
}

TEST(Cli, ALineThatRunsTooLongIsStoppedAndTheBatchGoesOn) {
  // The limit holds for every line, not only the first one to reach it.
  const TRun run = RunCli({"--timeout", "0.5"}, "FF(0,1,x,1/0,x)\n1+1\n\n; a note\nFF(0,1,x,1/0,x)\n2+2\n");
  EXPECT_EQ(run.Out, "FF(0,1,x,1/0,x)\n1+1=2\n\n; a note\nFF(0,1,x,1/0,x)\n2+2=4\n");
  EXPECT_EQ(run.Err,
            "quorvel-cli: <stdin>:1: stopped: the line took longer than the time limit of 0.5 s\n"
            "quorvel-cli: <stdin>:5: stopped: the line took longer than the time limit of 0.5 s\n");
  EXPECT_EQ(run.Status, 1);
}

TEST(Cli, AFaultEndsItsLineAtOnceAndTheBatchGoesOn) {
  // An infinite step count divides by zero on its first pass; without the
  // trap it ran until the time limit.
  const TRun run = RunCli({}, "FF(0,1,x,1/x,x)\nsqrt(x-1)\n-exp(x+1e5)\n1+1\n");
  // A name without a value counts as 0: sqrt(x-1) is sqrt(-1), an invalid operation, and exp(1e5)
  // overflows.
  EXPECT_EQ(run.Out, "FF(0,1,x,1/x,x)\nsqrt(x-1)\n-exp(x+1e5)\n1+1=2\n");
  EXPECT_EQ(run.Err,
            "quorvel-cli: <stdin>:1: floating-point exception: division by zero\n"
            "quorvel-cli: <stdin>:2: floating-point exception: invalid operation\n"
            "quorvel-cli: <stdin>:3: floating-point exception: overflow\n");
  EXPECT_EQ(run.Status, 1);
}

TEST(Cli, ALongCompileIsStoppedByTheTimeLimit) {
  // The sum grows to 1 + 2 × 1,000,000 = 2,000,001 characters. That is under the 2097152-byte
  // limit, so it is compiled, and it is the compile that runs past 0.2 s.
  std::string line = "1";
  while (line.size() < 2000000) line += "+1";
  const TRun run = RunCli({"--timeout", "0.2"}, line + "\n2+2\n");
  EXPECT_EQ(run.Out, line + "\n2+2=4\n");
  EXPECT_EQ(run.Err, "quorvel-cli: <stdin>:1: stopped: the line took longer than the time limit of 0.2 s\n");
  EXPECT_EQ(run.Status, 1);
}

TEST(Cli, RandomNumbersOfConsecutiveLinesDiffer) {
  std::string input;
  // 1000 lines leave room for the generator to repeat itself between neighbours if it were
  // reseeded for each line.
  for (int i = 0; i < 1000; ++i) input += "RND(1)\n";
  const TRun run = RunCli({}, input);
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::istringstream lines(run.Out);
  std::string line, previous;
  int count = 0;
  while (std::getline(lines, line)) {
    // rfind with position 0 only looks for the prefix at the start of the line.
    ASSERT_EQ(line.rfind("RND(1)=", 0), 0u) << line;
    EXPECT_NE(line, previous) << "line " << count + 1;
    previous = line;
    ++count;
  }
  EXPECT_EQ(count, 1000);
}

TEST(Cli, ListingGoesToStandardErrorOnly) {
  const TRun run = RunCli({"--listing", "-e", "1+x", "-e", "("});
  // The listing must leave standard output exactly as it is without --listing.
  EXPECT_EQ(run.Out, "1+x=1\n(\n语法错误,在 ( ) 处!\n");
  const auto header = run.Err.find("quorvel-cli: -e:1: code of \"1+x\"\n");
  ASSERT_NE(header, std::string::npos) << run.Err;
  // The sum of two loaded operands ends in faddp and the return.
  const auto add = run.Err.find("DE C1", header);
  const auto ret = run.Err.find("C3", add);
  EXPECT_NE(add, std::string::npos);
  EXPECT_NE(ret, std::string::npos);
  EXPECT_NE(run.Err.find("ret\n", ret), std::string::npos);
  // A line that fails to compile has no routine, so there is no listing for it.
  EXPECT_EQ(run.Err.find("code of \"(\""), std::string::npos);  // no routine, no listing
}

TEST(Cli, ArrIndicesOutsideTheBlockFault) {
  // Line k reads Arr(0) to Arr(k).
  const TRun run = RunCli({}, "Arr(0.5)+Arr(1.4)\nArr(-0.6)\nArr(3.6)\nArr(x/x)\nArr(2^31+x)\n");
  EXPECT_EQ(run.Out, "Arr(0.5)+Arr(1.4)=0\nArr(-0.6)\nArr(3.6)\nArr(x/x)\nArr(2^31+x)\n");
  std::string expected;
  for (int line = 2; line <= 5; ++line)
    expected.append("quorvel-cli: <stdin>:")
        .append(std::to_string(line))
        .append(": floating-point exception: invalid operation\n");
  EXPECT_EQ(run.Err, expected);
  EXPECT_EQ(run.Status, 1);
}

TEST(Cli, LinesUpToTheLengthLimitAreEvaluated) {
  // Unbalanced brackets fail at once, whatever the length.
  const std::string atLimit(2097152, '('), overLimit(2097153, '(');
  const TRun run = RunCli({}, atLimit + "\n" + overLimit + "\n");
  EXPECT_EQ(run.Out, atLimit + "\n语法错误,在 ( ) 处!\n" + overLimit + "\n");
  EXPECT_EQ(
      run.Err,
      "quorvel-cli: <stdin>:1: error 8: 语法错误,在 ( ) 处!\n"
      "quorvel-cli: <stdin>:2: the line is 2097153 bytes long; lines of more than 2097152 bytes are not "
      "evaluated\n");
}

}  // namespace

// Names on a worksheet: one input read as one sheet, each row a line and
// what Enter would leave of it.
TEST(Cli, NamesAndTotalsAcrossOneWorksheet) {
  // g(2,3)+K is 2*3 + 100 + 100 = 206, so g reads k's latest value and K is the same name as k.
  // cube(2)+sq(2) is 2^2*2 + 2*10 = 28: cube keeps the sq it was defined with.
  const struct {
    const char* Line;
    const char* Written;
  } rows[] = {
      {"g(2)",
       "g(2)\nSyntax error: an operator or operand is missing or misplaced"},  // used above its definition
      {"k := 10", "k := 10=10"},
      {"g(a, b) := a*b + k", "g(a, b) := a*b + k"},  // two parameters and a variable
      {"g(2, 3)", "g(2, 3)=16"},
      {"k ：＝ 100", "k ：＝ 100=100"},  // full-width, and a redefinition further down
      {"g(2,3)+K", "g(2,3)+K=206"},
      {"sq(x) := x^2", "sq(x) := x^2"},
      {"cube(x) := sq(x)*x", "cube(x) := sq(x)*x"},  // a function using one above it
      {"sq(x) := x*10", "sq(x) := x*10"},            // leaves cube as it was defined
      {"cube(2)+sq(2)", "cube(2)+sq(2)=28"},
      {"sin := 3", "sin := 3\nsin is a reserved name and cannot be defined"},
      {"Total := 1", "Total := 1\nTotal is a reserved name and cannot be defined"},
      {"h(n) := n*h(n-1)", "h(n) := n*h(n-1)\nh calls itself: a function cannot be defined through itself"},
      {"", ""},
      {"1", "1=1"},
      {"2", "2=2"},
      {"w := 40", "w := 40=40"},  // a variable's line does not count
      {"; 50", "; 50"},
      {"3", "3=3"},
      {"TOTAL", "TOTAL=6"},
      {"4", "4=4"},
      {"TOTAL*2", "TOTAL*2=8"},  // from the TOTAL above it
      {"", ""},
      {"5", "5=5"},
      {"total+w", "total+w=45"},
      {"m=5", "m=5=0"},
  };
  std::string input, expected;
  for (const auto& row : rows) {
    input.append(row.Line).append("\n");
    expected.append(row.Written).append("\n");
  }
  const TRun run = RunCli({"--lang", "en"}, input);
  EXPECT_EQ(run.Out, expected);
  // Only the refused definitions and the syntax error set the status; notes do not.
  EXPECT_EQ(run.Status, 1);  // the refused lines fail
  for (const char* said : {"<stdin>:1: note: g is not a function; define it above this line as g(x) := ...\n",
                           "<stdin>:11: error: sin is a reserved name", "<stdin>:13: error: h calls itself",
                           "<stdin>:26: note: m has no value; 0 was used; use := to define m\n"})
    EXPECT_NE(run.Err.find(said), std::string::npos) << said << "\nin\n" << run.Err;
}

TEST(Cli, ANameWithoutValueIsNoticedWithoutFailing) {
  const TRun run = RunCli({"--lang", "en"}, "r := 2\npi*r^2\nf(x) := x^2+1\nf(3)\na*2\n");
  // pi*r^2 with r := 2 gives 4π, which is 12.5663706143592 at the default precision.
  EXPECT_EQ(run.Out, "r := 2=2\npi*r^2=12.5663706143592\nf(x) := x^2+1\nf(3)=10\na*2=0\n");
  EXPECT_EQ(run.Err, "quorvel-cli: <stdin>:5: note: a has no value; 0 was used\n");
  EXPECT_EQ(run.Status, 0);
  // Without --lang, RunCli's Chinese locale chooses the note's language.
  const TRun chinese = RunCli({}, "a*2\n");
  EXPECT_EQ(chinese.Err, "quorvel-cli: <stdin>:1: note: a 没有值，按 0 计算\n");
}
