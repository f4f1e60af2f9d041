/*
 * Tests how TCompile rewrites its stored text: Define replaces names and function calls,
 * DefineConst writes a computed value, and SetExteriorArrayParameter rewrites array reads. Each
 * refusal keeps the text as it was. DefineByPasses is a reference model that expands calls one at
 * a time with the access class's ReplaceWord and ParseCallArguments. A randomised test checks that
 * Define's single walk produces the same text. Texts are stored without compiling so that GetText
 * shows each rewrite, and Evaluate compiles and runs when a value is needed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FrontendAccess.h"
#include "quorvel/GuardedRun.h"

using A = TCompileTestAccess;

namespace {

// An object holding Text, not compiled.
struct Stored {
  TCompile c;
  explicit Stored(const std::string& text) { EXPECT_TRUE(c.SetText(text, "", false)); }
};

// Compiles the object's current text and runs it; NaN when either fails.
long double Evaluate(TCompile& c) {
  // NaN marks a failure, so an EXPECT_EQ against any value then fails.
  if (!c.Compile()) return std::nanl("");
  const quorvel::TGuardedResult run = quorvel::GuardedRun(c);
  return run.Ok() ? run.Value : std::nanl("");
}

}  // namespace

TEST(Define, NameDefinitionsReplaceWholeWords) {
  Stored s("K*K");
  ASSERT_TRUE(s.c.Define("K", "2+3"));
  // The replacement is wrapped in brackets, so K*K becomes (2+3)*(2+3) and precedence holds.
  EXPECT_EQ(s.c.GetText(), "(2+3)*(2+3)");

  Stored t("kk+k");
  ASSERT_TRUE(t.c.Define(" K ", "1"));
  // The key is trimmed and matched only as a whole word in any case. "kk" stays as KK, and the
  // lone k becomes (1).
  EXPECT_EQ(t.c.GetText(), "KK+(1)");

  Stored u("a+b");
  ASSERT_TRUE(u.c.Define("x", "1"));
  EXPECT_EQ(u.c.GetText(), "A+B");  // upper case even without a replacement
}

// A function that the text never calls leaves it upper case and every
// character where it was: a later compile error is placed as without the
// definition, and placeholders the text names itself keep no place.
TEST(Define, AFunctionNeverCalledLeavesTheTextAndItsPlaces) {
  // Returns the error position of a failing compile, with or without an unused definition f(x).
  const auto positionAfter = [](const char* Text, bool Defined) {
    TCompile c;
    c.SetText(Text, "", false);
    if (Defined) {
      EXPECT_TRUE(c.Define("f(x)", "x*2"));
    }
    EXPECT_FALSE(c.Compile());
    return c.GetErrorPosition();
  };
  for (const char* text : {"1+(2*", "a+b*#", "g(1,2)+)"}) {
    EXPECT_GE(positionAfter(text, false), 0) << text;
    EXPECT_EQ(positionAfter(text, true), positionAfter(text, false)) << text;
  }
  // A text that names the placeholder itself is only upper-cased, and its failing compile reports
  // position -1.
  Stored named("TCmSYS_DefineFPName_x+(");
  ASSERT_TRUE(named.c.Define("f(x)", "x*2"));
  EXPECT_EQ(named.c.GetText(), "TCMSYS_DEFINEFPNAME_X+(");
  EXPECT_FALSE(named.c.Compile());
  EXPECT_EQ(named.c.GetErrorPosition(), -1);
}

TEST(Define, RefusedKeysLeaveTheTextAlone) {
  // Keys are refused when empty, when unclosed or without parameters, or when a parameter repeats.
  // They are also refused when the function's own name or a number is a parameter, when a name has
  // a space or starts with a digit, when text follows the brackets, or when there is no name.
  for (const char* key : {"", "F(", "F()", "F(X,X)", "F(F)", "K 2", "2K", "F(X)Y", "F(X,)", "(X)", "F(1)"}) {
    Stored s("f(1)+k");
    EXPECT_FALSE(s.c.Define(key, "1")) << '"' << key << '"';
    EXPECT_EQ(s.c.GetText(), "f(1)+k") << key;
  }
}

TEST(Define, FunctionDefinitions) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
    const char* result;
  };
  // A call becomes the body in brackets, with each argument in brackets. A self-call in the body
  // is not expanded again, so X*F(X-1) expands only once. A call with the wrong argument count, or
  // with no closing bracket, stays as written, and whitespace is allowed between the name and its
  // bracket.
  const Case cases[] = {
      {"f(2,3)+f(1,1)", "f(x,y)", "x*y+1", "((2)*(3)+1)+((1)*(1)+1)"},
      {"F(F(1))", "F(X)", "X*2", "((((1)*2))*2)"},
      {"F(1,2)+F", "F(X)", "X", "F(1,2)+F"},
      {"F (1)", "F(X)", "X", "((1))"},
      {"F\t\r\n(1)", " F ( X ) ", "X", "((1))"},
      {"F(3)", "F(X)", "X*F(X-1)", "((3)*F((3)-1))"},
      {"F(G(1,2),3)+FF(1)", "F(A,B)", "A-B", "((G(1,2))-(3))+FF(1)"},
      {"F(1", "F(X)", "X", "F(1"},
      {"TCmSYS_DefineFPName_TempFName(2)", "tcmsys_definefpname_tempfname(x)",
       "x+tcmsys_definefpname_tempfname(x)", "((2)+TCMSYS_DEFINEFPNAME_TEMPFNAME((2)))"},
      {"AXA(1)+A(1)", "A(X)", "X*X", "AXA(1)+((1)*(1))"},
  };
  for (const Case& tc : cases) {
    Stored s(tc.text);
    ASSERT_TRUE(s.c.Define(tc.key, tc.value)) << tc.key;
    EXPECT_EQ(s.c.GetText(), tc.result) << tc.text;
  }
}

// Digits and underscore are name characters, so the k in "k1k" and "k_1" is not replaced.
// ReplaceWord returns true even when nothing changes.
TEST(Define, ReplaceWordTakesWholeWordsInAnyCase) {
  const std::pair<std::string, std::string> rows[] = {
      {"k*(k)", "KK*(KK)"}, {"kk+k", "KK+KK"}, {"k_1+K", "K_1+KK"}, {"k1k", "K1K"}};
  for (const auto& [before, after] : rows) {
    std::string text = before;
    EXPECT_TRUE(TCompileTestAccess::ReplaceWord(text, "k", "kk"));
    EXPECT_EQ(text, after) << before;
  }
}

TEST(DefineConst, WritesTheComputedValue) {
  Stored s("k*r");
  ASSERT_TRUE(s.c.DefineConst("k", "2*pi"));
  // The value is written in brackets with 15 significant digits: 2*pi gives 6.28318530717959, and
  // 1/2 is written as 0.5.
  EXPECT_EQ(s.c.GetText(), "(6.28318530717959)*R");

  Stored t("K");
  ASSERT_TRUE(t.c.DefineConst("K", "1/3"));
  EXPECT_EQ(t.c.GetText(), "(0.333333333333333)");
}

TEST(DefineConst, RefusesVariablesFailuresAndFaults) {
  // Refused values: a variable (E, x), a syntax error, a run-time fault, a list and an overflowing
  // product. In each case the text and the error code stay as before.
  for (const char* value : {"E", "x+1", "1+", "1/0", "0-1/0", "sqrt(0-1)", "2,3", "1E308*10"}) {
    Stored s("k+1");
    EXPECT_FALSE(s.c.DefineConst("k", value)) << value;
    EXPECT_EQ(s.c.GetText(), "k+1") << value;
    EXPECT_EQ(s.c.GetErrorCode(), TCompile::kErrorNone) << value;
  }
  Stored s("k+1");
  EXPECT_FALSE(s.c.DefineConst("k 2", "1"));
}

TEST(DefineConst, ChainedDefinitionsSeeEachOthersText) {
  Stored s("area(r)+half");
  ASSERT_TRUE(s.c.DefineConst("tau", "2*pi"));  // no tau in the text yet: nothing replaced
  ASSERT_TRUE(s.c.Define("area(x)", "pi*sq(x)"));
  ASSERT_TRUE(s.c.Define("sq(x)", "x*x"));
  ASSERT_TRUE(s.c.DefineConst("half", "1/2"));
  // Each definition applies to the text as the earlier ones left it. sq(x) is expanded inside the
  // body that area(x) placed there, and tau, absent from the text, changes nothing.
  EXPECT_EQ(s.c.GetText(), "(PI*(((R))*((R))))+(0.5)");
}

TEST(DefineConst, ChainedDefinitionsRunWithTheirParameter) {
  TCompile c;
  ASSERT_TRUE(c.SetText("area(r)+half", "r", false));
  ASSERT_TRUE(c.Define("area(x)", "pi*sq(x)"));
  ASSERT_TRUE(c.Define("sq(x)", "x*x"));
  ASSERT_TRUE(c.DefineConst("half", "1/2"));
  ASSERT_TRUE(c.Compile()) << c.GetErrorCode();
  const double r = 3.0;
  c.SetFunctionParameter(&r);
  const quorvel::TGuardedResult run = quorvel::GuardedRun(c);
  ASSERT_TRUE(run.Ok());
  // With r=3 the text gives pi*3*3+0.5.
  EXPECT_NEAR(static_cast<double>(run.Value), std::numbers::pi * 9.0 + 0.5, 1e-12);
}

TEST(ExteriorArray, ReadsElementsByRoundedIndex) {
  PTCmxFloat arr = AllocateBindable(3);
  ASSERT_NE(arr, nullptr);
  arr[0] = 10;
  arr[1] = 20;
  arr[2] = 30;
  const std::pair<const char*, double> cases[] = {
      {"Arr(1)", 20}, {"Arr(1.4)", 20}, {"Arr(0)", 10}, {"arr(2)+ARR(0)", 40}, {"Arr(Arr(0)/10)", 20}};
  for (const auto& [text, value] : cases) {
    TCompile c;
    ASSERT_TRUE(c.SetText(text, "", false));
    ASSERT_TRUE(c.SetExteriorArrayParameter("Arr", arr)) << text;
    EXPECT_EQ(Evaluate(c), value) << text << " -> " << c.GetText();
  }
  FreeBindable(arr);
}

// A text that never reaches the array comes back only upper case; one that
// names it or its address (a whole word, any case) is rewritten, and a name
// the binding cannot define is refused with the text kept.
TEST(ExteriorArray, BindingRewritesOnlyTextsThatReachTheArray) {
  PTCmxFloat arr = AllocateBindable(2);
  ASSERT_NE(arr, nullptr);
  const std::pair<const char*, const char*> untouched[] = {
      {"1+2", "1+2"}, {"x*arrx+arr_2", "X*ARRX+ARR_2"}, {"sin(ans)", "SIN(ANS)"}, {"", "0.0"}};
  for (const auto& [text, expected] : untouched) {
    TCompile c;
    ASSERT_TRUE(c.SetText(text, "", false));
    ASSERT_TRUE(c.SetExteriorArrayParameter("Arr", arr)) << text;
    EXPECT_EQ(c.GetText(), expected);
  }
  for (const char* text : {"arr(1)+2", "2*tcmsys_arrayaddress_arr"}) {
    TCompile c;
    ASSERT_TRUE(c.SetText(text, "", false));
    ASSERT_TRUE(c.SetExteriorArrayParameter("Arr", arr)) << text;
    // Both an array call and the address name are rewritten into other code.
    EXPECT_EQ(c.GetText().find("TCMSYS_ARRAYADDRESS"), std::string::npos) << c.GetText();
    EXPECT_EQ(c.GetText().find("ARR("), std::string::npos) << c.GetText();
  }
  for (const char* name : {"Index", "2Arr", "A r"}) {
    TCompile c;
    ASSERT_TRUE(c.SetText("1+x", "", false));
    EXPECT_FALSE(c.SetExteriorArrayParameter(name, arr)) << name;
    EXPECT_EQ(c.GetText(), "1+x") << name;
  }
  FreeBindable(arr);
}

TEST(ExteriorArray, UnreachableArraysAreRefused) {
  double onTheStack[3] = {1, 2, 3};
  TCompile c;
  ASSERT_TRUE(c.SetText("Arr(1)", "", false));
  // A stack array not obtained from AllocateBindable and nullptr are both refused, and the text is
  // kept.
  EXPECT_FALSE(c.SetExteriorArrayParameter("Arr", onTheStack));
  EXPECT_FALSE(c.SetExteriorArrayParameter("Arr", nullptr));
  EXPECT_EQ(c.GetText(), "Arr(1)");
}

namespace {

// The next occurrence of Word in Text at or after From, in any letter case,
// standing as a whole name.
std::size_t WholeWordAt(std::string Text, std::string Word, std::size_t From) {
  auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  for (std::string* s : {&Text, &Word})
    for (char& c : *s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Both strings are upper-cased first, so the match ignores case. After a match inside a longer
  // name, the search moves on by one character.
  for (std::size_t p = Text.find(Word, From); p != std::string::npos; p = Text.find(Word, p + 1)) {
    const std::size_t after = p + Word.size();
    if ((p == 0 || !nameChar(Text[p - 1])) && (after == Text.size() || !nameChar(Text[after]))) return p;
  }
  return std::string::npos;
}

// Function definition as written step by step: body placeholders, then each
// call expanded in place with the search resuming at the call's position.
std::string DefineByPasses(std::string text, const std::string& name, const std::vector<std::string>& params,
                           const std::string& value) {
  // Self-calls in the body are renamed to this name so the expansion loop never expands them. They
  // are renamed back at the end.
  const std::string recursion = "TCmSYS_DefineFPName_TempFName";
  auto placeholder = [](std::size_t i) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "TCmSYS_DefineFPName_%03zu", i);
    return std::string(buffer);
  };
  std::string body = value;
  A::ReplaceWord(body, name, recursion);
  // Parameter i becomes a three-digit numbered placeholder, so parameter names cannot clash with
  // argument text.
  for (std::size_t i = 0; i < params.size(); ++i) A::ReplaceWord(body, params[i], placeholder(i));
  A::ReplaceWord(text, "X_", "X_");  // upper-cases the text
  std::vector<std::size_t> at;
  std::size_t from = 0;
  for (std::size_t p = WholeWordAt(text, name, 0); p != std::string::npos;
       p = WholeWordAt(text, name, from)) {
    // at receives positions where at[i] and at[i+1] enclose argument i and at.back() is the
    // closing bracket. A name not followed by a well-formed call with the declared count is
    // skipped.
    if (!A::ParseCallArguments(text, p, name.size(), params.size(), at)) {
      from = p + name.size();
      continue;
    }
    std::string expansion = body;
    for (std::size_t i = 0; i < params.size(); ++i)
      A::ReplaceWord(expansion, placeholder(i), '(' + text.substr(at[i] + 1, at[i + 1] - at[i] - 1) + ')');
    // The call is replaced from its name to its closing bracket. The search resumes at p, so calls
    // inside the arguments, now inside the expansion, are expanded as well: F(F(1)) expands the
    // outer call, then the inner one.
    text.replace(p, at.back() - p + 1, '(' + expansion + ')');
    from = p;
  }
  A::ReplaceWord(text, recursion, name);
  return text;
}

}  // namespace

TEST(Define, OneWalkMatchesCallByCallExpansion) {
  std::mt19937 random(7);
  const char* pieces[] = {"F(", "F(", "F (", "F", "(", ")", ")", ",", "X", "1", " ", "G(", "FF(", "+"};
  const std::pair<const char*, const char*> definitions[] = {
      {"F(A)", "A*F(A)"}, {"F(A)", "A+A"}, {"F(A,B)", "B-A"}, {"F(A,B)", "F(B,A)+1"}, {"F(A,B,C)", "C"}};
  int expanded = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    // Each text joins 1 to 12 random pieces, drawn from a generator with the fixed seed 7, so runs
    // repeat.
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    const auto& [key, value] = definitions[random() % std::size(definitions)];
    std::vector<std::string> params;
    // The parameters are the single letters after "F(" up to ')', with commas skipped, so "F(A,B)"
    // gives A and B.
    for (const char* p = key + 2; *p != ')'; ++p)
      if (*p != ',') params.emplace_back(1, *p);
    TCompile c;
    ASSERT_TRUE(c.SetText(text, "", false));
    const std::string stored = c.GetText();  // blank text is stored as 0.0
    ASSERT_TRUE(c.Define(key, value));
    ASSERT_EQ(c.GetText(), DefineByPasses(stored, "F", params, value))
        << text << " with " << key << "=" << value;
    // Counts texts in which "((" appears only after Define, meaning at least one call was
    // expanded.
    expanded += c.GetText().find("((") != std::string::npos && text.find("((") == std::string::npos;
  }
  EXPECT_GT(expanded, 1000);  // the texts hold real calls, not only near misses
}

TEST(Define, TextNamingPlaceholdersIsExpandedCallByCall) {
  Stored s("F(TCmSYS_DefineFPName_001,2)");
  ASSERT_TRUE(s.c.Define("F(A,B)", "A*B"));
  EXPECT_EQ(s.c.GetText(), DefineByPasses("F(TCmSYS_DefineFPName_001,2)", "F", {"A", "B"}, "A*B"));
  // A becomes placeholder 000 and B becomes 001. Substituting (TCmSYS_DefineFPName_001) for 000
  // brings a 001 into the body, and that one is then replaced by (2) like B, giving (((2))*(2)).
  EXPECT_EQ(s.c.GetText(), "(((2))*(2))");
}

TEST(Define, DeepNestedCallsExpandInOneWalk) {
  std::string text;
  const int depth = 10000;  // about 600 kB expanded, within the bound of a defined text
  for (int i = 0; i < depth; ++i) text += "Arr(";
  text += "0";
  text.append(depth, ')');
  PTCmxFloat arr = AllocateBindable(1);
  ASSERT_NE(arr, nullptr);
  TCompile c;
  ASSERT_TRUE(c.SetText(text, "", false));
  ASSERT_TRUE(c.SetExteriorArrayParameter("Arr", arr));
  const std::string out = c.GetText();
  EXPECT_EQ(out.find("ARR("), std::string::npos);
  std::size_t loads = 0;
  for (std::size_t p = out.find("TCMSYS_FLD_VALUE"); p != std::string::npos;
       p = out.find("TCMSYS_FLD_VALUE", p + 1))
    ++loads;
  // Each of the 10000 Arr calls becomes exactly one element load.
  EXPECT_EQ(loads, static_cast<std::size_t>(depth));
  FreeBindable(arr);
}

TEST(Define, ATextThatWouldGrowPastTheBoundIsRefusedAndKept) {
  // Nested calls of a body that uses its argument twice: 2^30 copies of "1".
  std::string nested;
  for (int i = 0; i < 30; ++i) nested += "F(";
  nested += "1" + std::string(30, ')');
  Stored calls(nested);
  // Thirty nested calls of A+A would give 2^30 copies, past the bound, so Define fails and keeps
  // the text.
  EXPECT_FALSE(calls.c.Define("F(A)", "A+A"));
  EXPECT_EQ(calls.c.GetText(), nested);

  // Definitions that expand into each other, one Define at a time: each
  // doubles the text until one would pass the bound.
  Stored chain("K0");
  int defined = 0;
  for (; defined < 40; ++defined) {
    const std::string before = chain.c.GetText();
    const std::string name = 'K' + std::to_string(defined), next = 'K' + std::to_string(defined + 1);
    // Each definition Ki = Ki+1+Ki+1 doubles the text. The first refused step leaves the text
    // unchanged and ends the loop, and that must happen after more than 10 and fewer than 40
    // steps.
    if (!chain.c.Define(name, next + '+' + next)) {
      EXPECT_EQ(chain.c.GetText(), before);
      break;
    }
  }
  EXPECT_GT(defined, 10);
  EXPECT_LT(defined, 40);
  EXPECT_LE(chain.c.GetText().size(), TCompile::kMaxDefinedText);
}

TEST(Define, AStopRequestLeavesTheTextUnchanged) {
  std::atomic<bool> stop{true};
  Stored s("F(2)+K");
  // The stop flag is already set, so both calls fail and leave the text. After the flag is cleared
  // they succeed, and F(2)+K gives 2*2+3 = 7.
  s.c.SetStopRequest(&stop);
  EXPECT_FALSE(s.c.Define("F(A)", "A*A"));
  EXPECT_FALSE(s.c.DefineConst("K", "3"));
  EXPECT_EQ(s.c.GetText(), "F(2)+K");
  stop = false;
  EXPECT_TRUE(s.c.Define("F(A)", "A*A"));
  EXPECT_TRUE(s.c.DefineConst("K", "3"));
  EXPECT_EQ(Evaluate(s.c), 7.0L);
}
