/*
 * Tests two rewriting stages of the TCompile front end. The IF stage turns IF(c,a,b) into
 * TCmSYS_IF_1(TCmSYS_IF_0(a,b),c). The integral stage turns FF(lo,hi,var[,n],body) into a chain of
 * TCmSYS_FF_0, _1 and _2 names carrying a four-digit nesting suffix, and renames the variable per
 * level. Worked examples and token streams pin the output, and small reference rewriters that
 * handle one form per pass are compared with the real stages on thousands of random texts. Nesting
 * limits are probed, and compiled integrals are evaluated against midpoint-rule values; each
 * helper builds a fresh TCompile, so no state carries between calls.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <random>
#include <string>

#include "FrontendAccess.h"
#include "quorvel/GuardedRun.h"

using A = TCompileTestAccess;
using E = TCompile;

namespace {

// Picks which stage Rewrite runs.
enum class Stage { Integral, If };

// Normalises a text and runs one rewriting stage on it; the part before the
// first '#', or "error <code>".
std::string Rewrite(const std::string& raw, Stage stage) {
  // The stage runs on normalised text, upper-cased as the examples show, with eight '#' appended
  // as end padding. On success all eight must come back at the end of the output, and the integral
  // depth must be back at 0.
  TCompile c;
  std::string text = raw;
  if (!A::NormaliseText(c, text)) return "normalise error " + std::to_string(c.GetErrorCode());
  text += "########";
  std::string out;
  if (stage == Stage::Integral)
    A::TranslateIntegral(c, out, text);
  else
    A::TranslateIf(c, out, text);
  // The stage's return value is not used here; failure is read from the error code.
  if (c.GetErrorCode() != 0) return Failure(c.GetErrorCode());
  EXPECT_EQ(A::IntegralDepth(c), 0) << raw;
  EXPECT_EQ(out.substr(out.find('#')), "########") << raw;
  return out.substr(0, out.find('#'));
}

// Runs the full front end; code, when given, receives the error number whether it succeeds or not.
std::string Tokens(const std::string& raw, int* code = nullptr) {
  TCompile c;
  std::string text = raw;
  const bool ok = A::PrepareExeText(c, text);
  if (code != nullptr) *code = c.GetErrorCode();
  return ok ? text : Failure(c.GetErrorCode());
}

}  // namespace

TEST(IfRewriting, WorkedExamples) {
  // The condition moves from the first argument to the last. With more than three arguments the
  // extras stay inside TCmSYS_IF_0, so IF(1,2,3,4) gives TCmSYS_IF_0(2,3,4). A space between IF
  // and its bracket is accepted.
  EXPECT_EQ(Rewrite("If(x>0, x, -x)", Stage::If), "TCmSYS_IF_1(TCmSYS_IF_0(X,0-X),X>0)");
  EXPECT_EQ(Rewrite("IF(A,IF(B,1,2),3)", Stage::If),
            "TCmSYS_IF_1(TCmSYS_IF_0(TCmSYS_IF_1(TCmSYS_IF_0(1,2),B),3),A)");
  EXPECT_EQ(Rewrite("IF(1,2,3,4)", Stage::If), "TCmSYS_IF_1(TCmSYS_IF_0(2,3,4),1)");
  EXPECT_EQ(Rewrite("1+IF(IF(A,B,C),D,E)", Stage::If),
            "1+TCmSYS_IF_1(TCmSYS_IF_0(D,E),TCmSYS_IF_1(TCmSYS_IF_0(B,C),A))");
  EXPECT_EQ(Rewrite("IF (1,2,3)", Stage::If), "TCmSYS_IF_1(TCmSYS_IF_0(2,3),1)");
}

TEST(IfRewriting, WhatIsNotAnIfForm) {
  // IF counts only as a whole name followed by its bracket: DIFF, IFX, XIFIF and DIF stay as
  // written, and IF+1 or a trailing IF is left alone.
  const std::pair<const char*, const char*> cases[] = {
      {"DIFF(1,2)", "DIFF(1,2)"},       {"IFX+1", "IFX+1"},           {"IF+1", "IF+1"},
      {"XIFIF(1,2,3)", "XIFIF(1,2,3)"}, {"DIF(1,2,3)", "DIF(1,2,3)"}, {"X+IF", "X+IF"}};
  for (const auto& [text, unchanged] : cases) EXPECT_EQ(Rewrite(text, Stage::If), unchanged) << text;
  // An ordinary name that happens to be IF.
  EXPECT_EQ(Tokens("IF+1"), "&IF@ADD&TCMSYS_CONST_1#######");
}

TEST(IfRewriting, MalformedIfIsError18) {
  // The cases are two arguments, no bracket, one argument, and a comma hidden in inner brackets so
  // that only two top-level arguments remain.
  EXPECT_EQ(Rewrite("IF(1,2)", Stage::If), Failure(E::kErrorIfFormat));
  EXPECT_EQ(Rewrite("IF X", Stage::If), Failure(E::kErrorIfFormat));
  EXPECT_EQ(Rewrite("IF (1)", Stage::If), Failure(E::kErrorIfFormat));
  EXPECT_EQ(Rewrite("2*IF((1,2),3)", Stage::If), Failure(E::kErrorIfFormat));
}

TEST(IfRewriting, TokenStreamOfTheWorkedExample) {
  // Operands appear as &-tokens and functions and operators as @-tokens in prefix order, with @)
  // closing each bracket; literal numbers become numbered TCMSYS_CONST names.
  EXPECT_EQ(Tokens("If(x>0, x, -x)"),
            "@BRACKET@BRACKET@BRACKET@BRACKET&X@)@TCMSYS_IF_0@BRACKET&TCMSYS_CONST_1@SUB&X@)@)@)"
            "@TCMSYS_IF_1@BRACKET&X@TCMSYS_BOOLEANGT&TCMSYS_CONST_2@)@)#######");
}

TEST(IntegralRewriting, WorkedExamples) {
  // Four arguments use 1000 steps, and a fifth argument gives the count (100 here). The variable
  // becomes TCMSYS_CONST_FF_X_0. A nested integral gets suffix 0001 and variable X_1, while the
  // outer X in its upper bound becomes X_0.
  EXPECT_EQ(Rewrite("ff(0, 1, x, x*x)", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000((TCMSYS_CONST_FF_X_0*TCMSYS_CONST_"
            "FF_X_0)))");
  EXPECT_EQ(Rewrite("FF(0,PI,T,100,SIN(T))", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(PI)TCmSYS_FF_1_0000(100)TCmSYS_FF_2_0000((SIN(TCMSYS_CONST_FF_X_0))))");
  EXPECT_EQ(Rewrite("FF(0,1,X,FF(0,X,Y,X*Y))", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000(("
            "((0)TCmSYS_FF_0_0001(TCMSYS_CONST_FF_X_0)TCmSYS_FF_1_0001(1000)TCmSYS_FF_2_0001("
            "(TCMSYS_CONST_FF_X_0*TCMSYS_CONST_FF_X_1))))))");
}

TEST(IntegralRewriting, SideBySideIntegralsShareDepthZero) {
  // The depth returns to zero after each integral, so side-by-side integrals both use 0000 and
  // X_0.
  EXPECT_EQ(Rewrite("FF(0,1,X,X)+FF(1,2,Y,Y)", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000((TCMSYS_CONST_FF_X_0)))+"
            "((1)TCmSYS_FF_0_0000(2)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000((TCMSYS_CONST_FF_X_0)))");
}

TEST(IntegralRewriting, OnlyWholeNamesOfTheVariableAreRenamed) {
  // XX and X1 keep their names because renaming matches whole identifiers only.
  EXPECT_EQ(Rewrite("FF(0,1,X,MAX(X,0)+XX+X1)", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000("
            "(MAX(TCMSYS_CONST_FF_X_0,0)+XX+X1)))");
  // The integrand's commas inside parentheses do not count.
  EXPECT_EQ(Rewrite("FF(0,1,X,IF(X>0.5,1,0))", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000("
            "(IF(TCMSYS_CONST_FF_X_0>0.5,1,0))))");
}

TEST(IntegralRewriting, MalformedIntegralIsError12) {
  // The cases are too few arguments, a variable that is not one name (X+1, 2 or empty), and a
  // malformed nested integral; through PrepareExeText the same failure also lands in the error
  // code.
  for (const char* text : {"FF(0,1,X)", "FF(0,1,X+1,X)", "FF(0,1,2,X)", "FF(0,1,,X)", "FF(0,1,X,FF(0,1,Y))"})
    EXPECT_EQ(Rewrite(text, Stage::Integral), Failure(E::kErrorIntegralFormat)) << text;
  int code = 0;
  EXPECT_EQ(Tokens("1+FF(0,1,X,FF(1,2))", &code), Failure(E::kErrorIntegralFormat));
  EXPECT_EQ(code, E::kErrorIntegralFormat);
}

TEST(IntegralRewriting, WhatIsNotAnIntegral) {
  // FF inside a longer name, or without a following bracket, is left as written.
  EXPECT_EQ(Rewrite("DIFF(1,2)", Stage::Integral), "DIFF(1,2)");
  EXPECT_EQ(Rewrite("FF+1", Stage::Integral), "FF+1");
  EXPECT_EQ(Rewrite("FFX(0,1,X,X)", Stage::Integral), "FFX(0,1,X,X)");
  EXPECT_EQ(Rewrite("XFF(0,1,X,X)", Stage::Integral), "XFF(0,1,X,X)");
  EXPECT_EQ(Rewrite("ff (1)", Stage::Integral),
            Failure(E::kErrorIntegralFormat));  // the space goes before the bracket
}

TEST(IntegralRewriting, TokenStreamUsesSuffixedNames) {
  // Each FF name keeps its level suffix in the token stream, which FindFunction maps back to the
  // base entry.
  EXPECT_EQ(Tokens("FF(0,1,T,T)"),
            "@BRACKET@BRACKET&TCMSYS_CONST_0@)@TCMSYS_FF_0_0000@BRACKET&TCMSYS_CONST_1@)@TCMSYS_FF_1_0000"
            "@BRACKET&TCMSYS_CONST_2@)@TCMSYS_FF_2_0000@BRACKET@BRACKET&TCMSYS_CONST_FF_X_0@)@)@)#######");
}

namespace {

// The If stage rewriting one form at a time and resuming the search at the
// start of what it wrote; the If error when a form is malformed.
std::string IfByPasses(std::string text) {
  auto isNameChar = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'; };
  auto isGap = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  // closeFrom counts ')' as +1 and '(' as -1 and stops where the count first reaches 1, which is
  // the bracket closing the one already open; for A,(B,C),D) it passes the inner pair and returns
  // the last index.
  auto closeFrom = [&](std::size_t from) {
    for (long count = 0; from < text.size(); ++from) {
      count += text[from] == ')' ? 1 : text[from] == '(' ? -1 : 0;
      if (count == 1) return from;
    }
    return std::string::npos;
  };
  // commaIn returns the first comma outside inner brackets in [from, to), or npos.
  auto commaIn = [&](std::size_t from, std::size_t to) {
    for (long count = 0; from < to; ++from) {
      count += text[from] == ')' ? 1 : text[from] == '(' ? -1 : 0;
      if (text[from] == ',' && count == 0) return from;
    }
    return std::string::npos;
  };
  std::size_t search = 0;
  for (;;) {
    const std::size_t at = text.find("IF", search);
    if (at == std::string::npos) return text;
    const std::size_t after = at + 2;
    // A match preceded by a name character, at the very end, or followed by neither a gap nor '('
    // belongs to something else. Because '_' counts as a name character, the IF inside TCmSYS_IF_1
    // written by an earlier pass is skipped.
    if ((at > 0 && isNameChar(text[at - 1])) || after >= text.size() ||
        !(isGap(text[after]) || text[after] == '(')) {
      search = after;
      continue;
    }
    std::size_t open = after;
    while (open < text.size() && isGap(text[open])) ++open;
    if (open >= text.size() || text[open] != '(') return Failure(E::kErrorIfFormat);
    const std::size_t close = closeFrom(open + 1);
    const std::size_t c1 = close == std::string::npos ? close : commaIn(open + 1, close);
    const std::size_t c2 = c1 == std::string::npos ? c1 : commaIn(c1 + 1, close);
    // Fewer than two top-level commas, or no closing bracket, refuses the whole text; commas after
    // the second stay with the then-and-else part.
    if (c2 == std::string::npos) return Failure(E::kErrorIfFormat);
    text = text.substr(0, at) + "TCmSYS_IF_1(TCmSYS_IF_0(" + text.substr(c1 + 1, close - c1 - 1) + ")," +
           text.substr(open + 1, c1 - open - 1) + ")" + text.substr(close + 1);
    // Resuming at the start of what was written lets the next pass find IF forms that were moved
    // into it, such as those in the condition.
    search = at;
  }
}

// Runs TranslateIf alone on text that is not normalised, padded with seven '#', and keeps what
// precedes the first '#'.
std::string IfStage(const std::string& text) {
  TCompile c;
  std::string in = text + "#######";
  std::string out;
  if (!A::TranslateIf(c, out, in)) return Failure(c.GetErrorCode());
  return out.substr(0, out.find('#'));
}

}  // namespace

// Random expressions made of IF forms (some malformed) and other texts.
std::string RandomIfText(std::mt19937& random, int depth) {
  auto sub = [&] { return RandomIfText(random, depth + 1); };
  // Depth 0 draws only compound cases 4 to 10, so the text is never a bare leaf; from depth 3 on,
  // only leaves 0 to 3 are drawn, which ends the recursion. Case 6 has too few arguments, and
  // cases 2, 3 and 9 put IF where it is not a form.
  switch (depth > 2 ? random() % 4 : depth == 0 ? 4 + random() % 7 : random() % 11) {
    case 0:
      return "X";
    case 1:
      return "1";
    case 2:
      return "IF";
    case 3:
      return "XIF";
    case 4:
      return "IF(" + sub() + "," + sub() + "," + sub() + ")";
    case 5:
      return "IF (" + sub() + "," + sub() + "," + sub() + "," + sub() + ")";
    case 6:
      return "IF(" + sub() + "," + sub() + ")";
    case 7:
      return "(" + sub() + ")+" + sub();
    case 8:
      return "F(" + sub() + "," + sub() + ")";
    case 9:
      return "_IF(" + sub() + "," + sub() + "," + sub() + ")";
    default:
      return "IF(" + sub() + ",(" + sub() + "," + sub() + ")," + sub() + ")";
  }
}

TEST(IfRewriting, MatchesTheFormByFormRewriting) {
  // A fixed seed makes a failing text repeat from run to run.
  std::mt19937 random(1216);
  int rewritten = 0;
  int refused = 0;
  for (int n = 0; n < 5000; ++n) {
    std::string text = RandomIfText(random, 0);
    // The text is never empty, since depth 0 yields a compound, so the modulo is defined; dropping
    // one character unbalances brackets or breaks names.
    if (random() % 8 == 0) text.erase(random() % text.size(), 1);  // now and then unbalanced
    const std::string result = IfStage(text);
    ASSERT_EQ(result, IfByPasses(text)) << text;
    rewritten += result.find("TCmSYS_IF_1") != std::string::npos;
    refused += result == Failure(E::kErrorIfFormat);
  }
  // The texts exercise both outcomes, not only one of them.
  EXPECT_GT(rewritten, 1000) << refused;
  EXPECT_GT(refused, 1000) << rewritten;
}

namespace {

// For example, NestedIntegrals(2) gives FF(0,1,X,FF(0,1,X,X)).
std::string NestedIntegrals(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "FF(0,1,X,";
  text += "X";
  text.append(static_cast<std::size_t>(levels), ')');
  return text;
}

}  // namespace

TEST(IntegralRewriting, NestingStopsAtTheCodeGeneratorsLevels) {
  int code = -1;
  // 256 levels take suffixes 0000 to 0255 and succeed, while a 257th level is refused with the
  // integral error.
  const std::string deepest = Tokens(NestedIntegrals(256), &code);
  EXPECT_EQ(code, E::kErrorNone);
  EXPECT_NE(deepest.find("@TCMSYS_FF_2_0255"), std::string::npos);
  EXPECT_EQ(deepest.find("@TCMSYS_FF_2_0256"), std::string::npos);
  EXPECT_EQ(Tokens(NestedIntegrals(257), &code), Failure(E::kErrorIntegralFormat));
  // Far deeper nesting fails the same way instead of exhausting the stack.
  EXPECT_EQ(Tokens(NestedIntegrals(5000), &code), Failure(E::kErrorIntegralFormat));
}

TEST(IfRewriting, DeepNestingIsRewrittenInOneWalk) {
  std::string text;
  const int levels = 10000;
  for (int i = 0; i < levels; ++i) text += "IF(1,2,";
  text += "3";
  text.append(levels, ')');
  const std::string out = IfStage(text);
  // rfind at position 0 tests that the output starts with the outermost rewrite. No remaining IF(
  // means no level was left unrewritten, since the written names have '_' after IF.
  ASSERT_EQ(out.rfind("TCmSYS_IF_1(TCmSYS_IF_0(2,", 0), 0u);
  EXPECT_EQ(out.find("IF("), std::string::npos);
}

namespace {

// The integral stage rewriting the first integral at a time: its integrand
// renamed and rewritten one level deeper first, then the search resumes at
// the start of what it wrote. Nesting stops at 256 levels.
struct IntegralByPasses {
  // depth is the current integral nesting and supplies both the four-digit suffix and the renamed
  // variable; failed stays set and makes each pending Translate return.
  int depth = 0;
  bool failed = false;

  // Lower-case letters count because this reference works on text that is not normalised, where ff
  // and x occur.
  static bool isNameChar(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
  }
  static bool same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }
  static std::size_t closeFrom(const std::string& t, std::size_t from) {
    for (long count = 0; from < t.size(); ++from) {
      count += t[from] == ')' ? 1 : t[from] == '(' ? -1 : 0;
      if (count == 1) return from;
    }
    return std::string::npos;
  }
  static std::size_t commaIn(const std::string& t, std::size_t from, std::size_t to) {
    for (long count = 0; from < to; ++from) {
      count += t[from] == ')' ? 1 : t[from] == '(' ? -1 : 0;
      if (t[from] == ',' && count == 0) return from;
    }
    return std::string::npos;
  }

  // Wraps the body in brackets so that scanning runs from index 1 to size - 2, replaces
  // identifiers equal to x in any case with TCMSYS_CONST_FF_X_<depth>, then translates one level
  // deeper. At depth 0 with x = X, the body X*Y becomes (TCMSYS_CONST_FF_X_0*Y).
  std::string Rename(const std::string& f, const std::string& x) {
    const std::string name = "TCMSYS_CONST_FF_X_" + std::to_string(depth);
    ++depth;
    std::string s = "(" + f + ")";
    for (std::size_t i = 1; i + 1 < s.size();) {
      // ScanIdentifier gives the last index of the name starting at i, or npos when none starts
      // there.
      const std::size_t e = A::ScanIdentifier(s, i);
      if (e == std::string::npos) {
        ++i;
      } else if (same(s.substr(i, e - i + 1), x)) {
        s.replace(i, e - i + 1, name);
        i += name.size();
      } else {
        i = e + 1;
      }
    }
    // depth was raised after the name was taken, so integrals in the body get the next suffix and
    // variable; lowering it afterwards lets side-by-side integrals reuse this level.
    s = Translate(s);
    --depth;
    return s;
  }

  std::string Translate(std::string t) {
    for (;;) {
      if (failed) return t;
      std::size_t open = std::string::npos;
      // Finds the first FF( in any letter case that is not preceded by a name character; a gap
      // before the bracket is not matched.
      for (std::size_t i = 0; i + 2 < t.size(); ++i)
        if ((t[i] == 'F' || t[i] == 'f') && (t[i + 1] == 'F' || t[i + 1] == 'f') && t[i + 2] == '(' &&
            (i == 0 || !isNameChar(t[i - 1]))) {
          open = i + 2;
          break;
        }
      if (open == std::string::npos) return t;
      const std::size_t close = closeFrom(t, open + 1);
      const std::size_t c1 = close == std::string::npos ? close : commaIn(t, open + 1, close);
      const std::size_t c2 = c1 == std::string::npos ? c1 : commaIn(t, c1 + 1, close);
      const std::size_t c3 = c2 == std::string::npos ? c2 : commaIn(t, c2 + 1, close);
      // Fewer than four top-level arguments, no closing bracket, or a 257th level marks failure.
      if (c3 == std::string::npos || depth >= 256) {
        failed = true;
        return t;
      }
      const std::string x = t.substr(c2 + 1, c3 - c2 - 1);
      // The variable slot must be exactly one identifier, so an empty slot, 2 or X+1 fails.
      if (x.empty() || A::ScanIdentifier(x, 0) != x.size() - 1) {
        failed = true;
        return t;
      }
      // An optional fifth argument is the step count, 1000 otherwise. The body runs from after the
      // third or fourth comma to the closing bracket, so any further commas stay in it.
      const std::size_t c4 = commaIn(t, c3 + 1, close);
      const std::string n = c4 == std::string::npos ? "1000" : t.substr(c3 + 1, c4 - c3 - 1);
      const std::size_t f = (c4 == std::string::npos ? c3 : c4) + 1;
      char d[16];
      std::snprintf(d, sizeof d, "%04d", depth);
      const std::string body = Rename(t.substr(f, close - f), x);
      // The written text starts with (( and its names contain FF_ rather than FF(, so the restart
      // from the beginning skips it, and the body already translated by Rename is not visited
      // again.
      t = t.substr(0, open - 2) + "((" + t.substr(open + 1, c1 - open - 1) + ")TCmSYS_FF_0_" + d + "(" +
          t.substr(c1 + 1, c2 - c1 - 1) + ")TCmSYS_FF_1_" + d + "(" + n + ")TCmSYS_FF_2_" + d + "(" + body +
          "))" + t.substr(close + 1);
    }
  }
};

// Runs TranslateIntegral alone on raw text padded with eight '#', judges failure by the error
// code, and checks that the depth is balanced after success.
std::string IntegralStage(const std::string& text) {
  TCompile c;
  std::string in = text + "########";
  std::string out;
  A::TranslateIntegral(c, out, in);
  if (c.GetErrorCode() != 0) return Failure(c.GetErrorCode());
  EXPECT_EQ(A::IntegralDepth(c), 0);
  return out.substr(0, out.find('#'));
}

std::string RandomIntegralText(std::mt19937& random, int depth) {
  auto sub = [&] { return RandomIntegralText(random, depth + 1); };
  // The names include lower case, a plain FF, and TCMSYS_CONST_FF_X_0, which collides with a
  // renamed variable.
  const char* names[] = {"X", "Y", "FF", "x", "T1", "TCMSYS_CONST_FF_X_0", "ff"};
  auto name = [&] { return std::string(names[random() % std::size(names)]); };
  // Depth 0 draws compound cases 3 to 8, and beyond depth 3 only leaves are drawn. Case 5 has
  // three arguments, case 7 puts FF inside a longer name, and the default nests an integral whose
  // bounds use names the outer rename reaches.
  switch (depth > 3 ? random() % 3 : depth == 0 ? 3 + random() % 6 : random() % 9) {
    case 0:
      return name();
    case 1:
      return "2" + name();
    case 2:
      return "MAX(" + name() + ",1)";
    case 3:
      return "FF(" + sub() + "," + sub() + "," + name() + "," + sub() + ")";
    case 4:
      return "ff(" + sub() + "," + sub() + "," + name() + "," + sub() + "," + sub() + ")";
    case 5:
      return "FF(" + sub() + "," + sub() + "," + sub() + ")";
    case 6:
      return "(" + sub() + ")*" + sub();
    case 7:
      return "XFF(" + sub() + ",1,X,2)";
    default:
      return "FF(" + sub() + ",1," + name() + ",2" + name() + "+FF(0," + name() + "," + name() + "," + sub() +
             "))";
  }
}

}  // namespace

TEST(IntegralRewriting, MatchesTheIntegralByIntegralRewriting) {
  std::mt19937 random(2026);
  int rewritten = 0;
  int refused = 0;
  for (int n = 0; n < 5000; ++n) {
    std::string text = RandomIntegralText(random, 0);
    // This is the same occasional one-character deletion as in the IF comparison; the text is
    // non-empty because depth 0 is always compound.
    if (random() % 8 == 0) text.erase(random() % text.size(), 1);
    IntegralByPasses reference;
    const std::string expected = reference.Translate(text);
    const std::string result = IntegralStage(text);
    // Whenever the reference fails, the stage must report the integral error rather than partial
    // output.
    ASSERT_EQ(result, reference.failed ? Failure(E::kErrorIntegralFormat) : expected) << text;
    // Suffix 0001 in the output shows that a nested integral was rewritten.
    rewritten += result.find("TCmSYS_FF_2_0001") != std::string::npos;
    refused += reference.failed;
  }
  EXPECT_GT(rewritten, 500) << refused;
  EXPECT_GT(refused, 500) << rewritten;
}

TEST(IntegralRewriting, RewrittenIntegralsEvaluate) {
  auto evaluate = [](const char* text) {
    TCompile c;
    // GuardedRun executes the compiled object and returns its value with a fault code, which
    // RunFaultName turns into text.
    EXPECT_TRUE(c.SetText(text, "", true)) << text << " error " << c.GetErrorCode();
    const quorvel::TGuardedResult run = quorvel::GuardedRun(c);
    EXPECT_TRUE(run.Ok()) << text << ": " << quorvel::RunFaultName(run.Fault);
    return run.Value;
  };
  // The midpoint rule with n steps: for x*x on [0,1] it gives 1/3 - 1/(12 n^2);
  // for sin on [0,pi] it gives (pi/n) / sin(pi/(2n)).
  EXPECT_NEAR(static_cast<double>(evaluate("ff(0, 1, x, x*x)")), 1.0 / 3 - 1.0 / 12e6, 1e-12);
  // For the first check n = 1000, so 1/(12 n^2) is 1/12e6; pi is taken as long double for the sine
  // reference.
  const long double pi = std::numbers::pi_v<long double>;
  EXPECT_NEAR(static_cast<double>(evaluate("FF(0,PI,T,100,SIN(T))")),
              static_cast<double>(pi / 100 / std::sin(pi / 200)), 1e-12);
  // Inner integrand linear in Y: exact; outer x^3/2 by the midpoint rule,
  // 1/8 - (h^2/24) * (3/2) with h = 1/1000.
  EXPECT_NEAR(static_cast<double>(evaluate("FF(0,1,X,FF(0,X,Y,X*Y))")), 1.0 / 8 - 1.0 / 16e6, 1e-12);
  // Midpoints (k + 0.5)/1000 exceed 0.5 exactly for k = 500 to 999, so 500 steps of width 1/1000
  // give 0.5.
  EXPECT_NEAR(static_cast<double>(evaluate("FF(0,1,X,IF(X>0.5,1,0))")), 0.5, 1e-12);
}
