/*
 * These tests check the token stage of TCompile. In its stream, names are written as '&NAME' and
 * operators and functions as '@NAME'. A parenthesised group becomes @BRACKET … @), each literal
 * becomes its own constant entry, and the stream ends with seven '#'. Local helpers run
 * PrepareExeText or only the argument-list stage. A comma-by-comma reference rewriter is compared
 * with the real stage on random texts. Further tests check the number and identifier scanners, the
 * order in which entries are registered, and a failure to grow storage.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FrontendAccess.h"
#include "LowAddressesTaken.h"

using A = TCompileTestAccess;
using E = TCompile;

namespace {

// The token stream of a text, or "error <code>".
std::string Tokens(TCompile& c, const std::string& text) {
  // PrepareExeText rewrites its argument in place, so it works on a copy.
  std::string stream = text;
  if (!A::PrepareExeText(c, stream)) return Failure(c.GetErrorCode());
  return stream;
}

std::string Tokens(const std::string& text) {
  TCompile c;
  return Tokens(c, text);
}

// Runs the argument-list stage on a text and returns the part before the
// first '#', or "error <code>".
std::string Arguments(const std::string& text) {
  TCompile c;
  // The stage expects the end marker, and the check below requires that it comes through
  // unchanged.
  std::string in = text + "#######";
  std::string out;
  if (!A::TranslateArgumentLists(c, out, in)) return Failure(c.GetErrorCode());
  EXPECT_EQ(out.substr(out.find('#')), "#######");
  return out.substr(0, out.find('#'));
}

// The argument-list rewriting one comma at a time, rescanning from the start
// after each: N(a,rest) -> ((a)N(rest)).
std::string ArgumentsByPasses(std::string text) {
  auto isName = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  for (;;) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return text;
    // Scanning right from the comma, ')' counts up and '(' counts down. The scan stops at the
    // first ')' left unmatched, which closes the call holding the comma.
    std::size_t close = comma + 1;
    for (int count = 0; close < text.size(); ++close) {
      count += text[close] == ')' ? 1 : text[close] == '(' ? -1 : 0;
      if (count == 1) break;
    }
    // If no closing ')' is found, the comma lies outside any complete call.
    if (close >= text.size()) return Failure(E::kErrorFunctionFormat);
    std::size_t open = comma;
    // This mirrors the right scan to find the call's '('. When open is 0 the test fails and the
    // post-decrement wraps it to npos, which signals that no opener exists.
    for (int count = 0; open-- > 0;) {
      count += text[open] == '(' ? 1 : text[open] == ')' ? -1 : 0;
      if (count == 1) break;
    }
    if (open == std::string::npos) return Failure(E::kErrorFunctionFormat);
    // The name is the run of letters, digits and underscores right before '('. So in "2F(1,2)" it
    // is "2F".
    std::size_t nameStart = open;
    while (nameStart > 0 && isName(text[nameStart - 1])) --nameStart;
    if (nameStart == open) return Failure(E::kErrorFunctionFormat);
    const std::string name = text.substr(nameStart, open - nameStart);
    // For example, "F(a,b,c)" becomes "((a)F(b,c))", and the next pass turns that into
    // "((a)((b)F(c)))".
    text = text.substr(0, nameStart) + "((" + text.substr(open + 1, comma - open - 1) + ")" + name + "(" +
           text.substr(comma + 1, close - comma - 1) + "))" + text.substr(close + 1);
  }
}

}  // namespace

// The parameters x and y take indices 0 and 1, so the literal 2 becomes TCMSYS_CONST_2 and the 1
// becomes TCMSYS_CONST_3. Meanwhile max(1,y) has been rewritten to ((1)MAX(y)) before tokens are
// written.
TEST(TokenTranslation, WorkedExampleWithDeclaredParameters) {
  TCompile c;
  ASSERT_TRUE(c.SetText("sin(x)+2*max(1,y)", "x,y", false));
  EXPECT_EQ(Tokens(c, "sin(x)+2*max(1,y)"),
            "@SIN&X@)@ADD&TCMSYS_CONST_2@MUL@BRACKET@BRACKET&TCMSYS_CONST_3@)@MAX@BRACKET&Y@)@)#######");
  EXPECT_EQ(c.GetParameterValue("TCMSYS_CONST_2"), 2.0);
  EXPECT_EQ(c.GetParameterValue("TCMSYS_CONST_3"), 1.0);
  EXPECT_EQ(c.GetParameterCount(), 4);
}

TEST(TokenTranslation, ComparisonRegistersNewNamesAtZero) {
  TCompile c;
  // A name not seen before is registered on first use as a variable at 0, in text order.
  EXPECT_EQ(Tokens(c, "a<=b"), "&A@TCMSYS_BOOLEANLE&B#######");
  ASSERT_EQ(c.GetParameterCount(), 2);
  EXPECT_EQ(A::Parameter(c, 0).CName, "&A");
  EXPECT_EQ(A::Parameter(c, 1).CName, "&B");
  EXPECT_EQ(c.GetParameterValue("a"), 0.0);
  EXPECT_FALSE(A::Parameter(c, 1).IsConst);
}

TEST(TokenTranslation, StreamsOfSmallTexts) {
  // "<=", "<>" and ">=" each give one token, while "==" and "><" give two. A bare "(5)" tokenises
  // like BRACKET(5). "2X" puts a constant and a name side by side with no operator. A backslash
  // gives DIVE.
  const std::pair<const char*, std::string> cases[] = {
      {"SIN(X)", "@SIN&X@)#######"},
      {"BRACKET(5)", "@BRACKET&TCMSYS_CONST_0@)#######"},
      {"(5)", "@BRACKET&TCMSYS_CONST_0@)#######"},
      {"SIN+1", "@SIN@ADD&TCMSYS_CONST_0#######"},
      {"2X", "&TCMSYS_CONST_0&X#######"},
      {"a==b", "&A@TCMSYS_BOOLEANEQ@TCMSYS_BOOLEANEQ&B#######"},
      {"a<>b", "&A@TCMSYS_BOOLEANNE&B#######"},
      {"a>=b", "&A@TCMSYS_BOOLEANGE&B#######"},
      {"a><b", "&A@TCMSYS_BOOLEANGT@TCMSYS_BOOLEANLT&B#######"},
      {"a<b>c=d", "&A@TCMSYS_BOOLEANLT&B@TCMSYS_BOOLEANGT&C@TCMSYS_BOOLEANEQ&D#######"},
      {"1%2*3+4-5/6\\7^8",
       "&TCMSYS_CONST_0@MOD&TCMSYS_CONST_1@MUL&TCMSYS_CONST_2@ADD&TCMSYS_CONST_3@SUB"
       "&TCMSYS_CONST_4@DIV&TCMSYS_CONST_5@DIVE&TCMSYS_CONST_6@POWER&TCMSYS_CONST_7#######"},
      {"ln", "@LN#######"},
      {"max(1)", "@MAX@BRACKET&TCMSYS_CONST_0@)#######"},
      {"(7)MOD(3)", "@BRACKET&TCMSYS_CONST_0@)@MOD@BRACKET&TCMSYS_CONST_1@)#######"},
      {"x_1+_y", "&X_1@ADD&_Y#######"},
      {"1+1", "&TCMSYS_CONST_0@ADD&TCMSYS_CONST_1#######"},
      {"SIN X", Failure(E::kErrorUnknownCharacter)},
      {"1,2", Failure(E::kErrorFunctionFormat)},
  };
  for (const auto& [text, stream] : cases) EXPECT_EQ(Tokens(text), stream) << text;
}

TEST(TokenTranslation, EmptyInputGivesTheBareEndMarker) {
  TCompile c;
  EXPECT_EQ(Tokens(c, ""), "#######");
  std::string out = "stale";
  // The output is overwritten rather than appended to, and the end marker itself is not copied.
  EXPECT_TRUE(A::TranslateToTokens(c, out, "#######"));
  EXPECT_EQ(out, "");
}

// Underflow to zero and denormals are accepted. Results past the double range are rejected as
// unknown characters, including "0.001E312", which is 1E309.
TEST(TokenTranslation, LiteralsAlwaysUseThePoint) {
  const std::pair<const char*, double> cases[] = {
      {"1.", 1.0},
      {".5", 0.5},
      {"1.5E-3", 1.5e-3},
      {"2e+2", 200.0},
      {"0.1", 0.1},
      {"1E308", 1e308},
      {"1E-400", 0.0},
      {"0E999", 0.0},
      {"4.9E-324", 4.9e-324},
      {"123456789012345678901234567890", 123456789012345678901234567890.0}};
  for (const auto& [text, value] : cases) {
    TCompile c;
    ASSERT_EQ(Tokens(c, text), "&TCMSYS_CONST_0#######") << text;
    EXPECT_EQ(c.GetParameterValue("TCMSYS_CONST_0"), value) << text;
    EXPECT_TRUE(A::Parameter(c, 0).IsConst);
  }
  EXPECT_EQ(Tokens("1E400"), Failure(E::kErrorUnknownCharacter));
  EXPECT_EQ(Tokens("0.001E312"), Failure(E::kErrorUnknownCharacter));
}

TEST(TokenTranslation, ScanNumberReadsTheWholeLiteralOrNothing) {
  // ScanNumber returns the index of the literal's last character, or npos if no literal starts
  // there. For "1.5E-3#" that is 5. An exponent needs digits, so "1E#" and "2EX" give npos, while
  // "1..2" stops after the first point at index 1.
  const std::pair<const char*, std::size_t> cases[] = {{"1#", 0},
                                                       {"1.#", 1},
                                                       {"1.5#", 2},
                                                       {".5#", 1},
                                                       {"1E5#", 2},
                                                       {"1.5E-3#", 5},
                                                       {"12+3", 1},
                                                       {"2X", 0},
                                                       {"1e+10)", 4},
                                                       {".#", std::string::npos},
                                                       {"1E#", std::string::npos},
                                                       {"1E+#", std::string::npos},
                                                       {"1.5E#", std::string::npos},
                                                       {"2EX", std::string::npos},
                                                       {"X1", std::string::npos},
                                                       {"1..2", 1},
                                                       {"1.2.3", 2}};
  for (const auto& [text, end] : cases) EXPECT_EQ(A::ScanNumber(text, 0), end) << text;
  EXPECT_EQ(A::ScanNumber("X+12", 2), 3u);
}

// ScanIdentifier returns the index of the last name character, or npos when the start is not a
// letter or underscore, or the text is empty.
TEST(TokenTranslation, ScanIdentifierStopsAtTheFirstOtherCharacter) {
  EXPECT_EQ(A::ScanIdentifier("ABC+1", 0), 2u);
  EXPECT_EQ(A::ScanIdentifier("_a1", 0), 2u);
  EXPECT_EQ(A::ScanIdentifier("A", 0), 0u);
  EXPECT_EQ(A::ScanIdentifier("1A", 0), std::string::npos);
  EXPECT_EQ(A::ScanIdentifier("(A", 0), std::string::npos);
  EXPECT_EQ(A::ScanIdentifier("(AB#", 1), 2u);
  EXPECT_EQ(A::ScanIdentifier("", 0), std::string::npos);
}

TEST(TokenTranslation, ArgumentListsBecomeInfixForms) {
  EXPECT_EQ(Arguments("MAX(MIN(1,2),3)"), "((((1)MIN(2)))MAX(3))");
  EXPECT_EQ(Arguments("F(a,b,c)"), "((a)((b)F(c)))");
  EXPECT_EQ(Arguments("SIN(X)+2*MAX(1,Y)"), "SIN(X)+2*((1)MAX(Y))");
  EXPECT_EQ(Arguments("TCmSYS_IF_1(TCmSYS_IF_0(X,0-X),X>0)"), "((((X)TCmSYS_IF_0(0-X)))TCmSYS_IF_1(X>0))");
  EXPECT_EQ(Arguments("2F(1,2)"), "((1)2F(2))");
  EXPECT_EQ(Arguments("no commas (at all)"), "no commas (at all)");
  EXPECT_EQ(Arguments("1,2"), Failure(E::kErrorFunctionFormat));
  EXPECT_EQ(Arguments("(1,2)"), Failure(E::kErrorFunctionFormat));
  // In "F(1)(2,3)" the '(' that encloses the comma follows ')' rather than a name, so the stage
  // rejects it.
  EXPECT_EQ(Arguments("F(1)(2,3)"), Failure(E::kErrorFunctionFormat));
  EXPECT_EQ(Arguments("F(1,2"), Failure(E::kErrorFunctionFormat));
}

TEST(TokenTranslation, ArgumentListsMatchTheCommaByCommaRewriting) {
  // Random texts over brackets, commas and short names, balanced or not.
  std::mt19937 random(20261216);
  const std::string alphabet = "((()),,,FG1_+";
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    ASSERT_EQ(Arguments(text), ArgumentsByPasses(text)) << text;
  }
}

TEST(TokenTranslation, LongArgumentChainsStayLinear) {
  // 30,000 nested two-argument calls: the comma-by-comma rewriting would copy
  // the text once per comma.
  std::string text;
  const int depth = 30000;
  for (int i = 0; i < depth; ++i) text += "MAX(1,";
  text += "2";
  text.append(depth, ')');
  const std::string out = Arguments(text);
  // Every comma is gone, and the outermost call is rewritten around its first argument.
  ASSERT_EQ(out.find(','), std::string::npos);
  EXPECT_EQ(out.substr(0, 8), "((1)MAX(");
}

TEST(TokenTranslation, EveryLiteralGetsItsOwnEntry) {
  TCompile c;
  // Three equal literals still give three separate constants.
  EXPECT_EQ(Tokens(c, "2+2+2"), "&TCMSYS_CONST_0@ADD&TCMSYS_CONST_1@ADD&TCMSYS_CONST_2#######");
  EXPECT_EQ(c.GetParameterCount(), 3);
}

TEST(TokenTranslation, EntriesWrittenBeforeAnErrorRemain) {
  TCompile c;
  // The space between "b" and "2" fails the text only after a, the constant for 1 and b were
  // entered, and those three entries stay.
  EXPECT_EQ(Tokens(c, "a+1+b 2"), Failure(E::kErrorUnknownCharacter));
  EXPECT_TRUE(c.IfHaveParameter("a"));
  EXPECT_TRUE(c.IfHaveParameter("b"));
  EXPECT_EQ(c.GetParameterCount(), 3);
}

TEST(TokenTranslation, AFailureOfTheStageItselfIsNoTextError) {
  // More literals than the parameter storage of a fresh text holds: the
  // token stage must grow it, and cannot.
  std::string text = "1";
  for (int i = 0; i < 600; ++i) text += "+1";
  TCompile c;
  ASSERT_TRUE(c.SetText(text, "", false));
  {
    // While this object is alive, Compile fails with kErrorUnknown rather than a text error. Once
    // it is gone, the same 601 ones compile and sum to 601.
    const TLowAddressesTaken taken;
    EXPECT_FALSE(c.Compile());
    EXPECT_EQ(c.GetErrorCode(), E::kErrorUnknown);
  }
  ASSERT_TRUE(c.SetText(text, "", true)) << c.GetErrorCode();
  EXPECT_EQ(c.GetFunctionValue(nullptr), 601.0L);
}
