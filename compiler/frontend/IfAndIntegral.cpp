// The If and integral stages: forms that are not plain calls are rewritten,
// as text, into chains of system functions that are.
//
//   IF(c,a,b)       -> TCmSYS_IF_1(TCmSYS_IF_0(a,b),c)
//   FF(a,b,x,[n,]f) -> ((a)TCmSYS_FF_0_D(b)TCmSYS_FF_1_D(n)TCmSYS_FF_2_D((f')))
//
// D is the integral's nesting depth as four digits; f' is the integrand with
// x renamed to the depth's variable TCMSYS_CONST_FF_X_<depth> and its own
// integrals rewritten one level deeper. n defaults to 1000 steps.
#include <cstdio>

#include "../TCompile.h"
#include "TextRules.h"

namespace {

using quorvel::text::IsNameChar;
using quorvel::text::SameName;

constexpr int kErrorIntegral = 12;
constexpr int kErrorIf = 18;
constexpr std::size_t npos = std::string::npos;

// The end of the text for every scanner: its first '#', or its length.
std::size_t TextEnd(const std::string& Text) { return std::min(Text.find('#'), Text.size()); }

// From Start, the first position where more ')' than '(' have been met: the
// parenthesis that closes the one opened just before Start.
std::size_t MatchingClose(const std::string& Text, std::size_t Start, std::size_t End) {
  long count = 0;
  for (std::size_t i = Start; i < End; ++i) {
    if (Text[i] == '(') --count;
    if (Text[i] == ')' && ++count == 1) return i;
  }
  return npos;
}

// The first ',' in [Start, End) that is not inside parentheses.
std::size_t TopLevelComma(const std::string& Text, std::size_t Start, std::size_t End) {
  long count = 0;
  for (std::size_t i = Start; i < End; ++i) {
    if (Text[i] == '(') --count;
    if (Text[i] == ')') ++count;
    if (Text[i] == ',' && count == 0) return i;
  }
  return npos;
}

std::string Between(const std::string& Text, std::size_t Left, std::size_t Right) {
  return Text.substr(Left + 1, Right - Left - 1);
}

// "FF(" in either case whose first F starts a name; the position of its '('.
std::size_t FindIntegral(const std::string& Text, std::size_t From) {
  const std::size_t end = TextEnd(Text);
  for (std::size_t i = From; i + 2 < end; ++i) {
    const bool isF = (Text[i] == 'F' || Text[i] == 'f') && (Text[i + 1] == 'F' || Text[i + 1] == 'f');
    if (isF && Text[i + 2] == '(' && (i == 0 || !IsNameChar(Text[i - 1]))) return i + 2;
  }
  return npos;
}

std::string DepthDigits(int Depth) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", Depth);
  return digits;
}

bool IsIfNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool IsIfGap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Rewrites the first integral at a time; the search resumes where the last
// rewrite began, since no integral starts before it.
bool TCompile::TranslateIntegral(std::string& Output, std::string& Input) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = FindIntegral(Input, from);
    if (open == npos) {
      Output = Input;
      return true;
    }
    const std::size_t end = TextEnd(Input);
    const std::size_t close = MatchingClose(Input, open + 1, end);
    const std::size_t c1 = close == npos ? npos : TopLevelComma(Input, open + 1, close);
    const std::size_t c2 = c1 == npos ? npos : TopLevelComma(Input, c1 + 1, close);
    const std::size_t c3 = c2 == npos ? npos : TopLevelComma(Input, c2 + 1, close);
    if (c3 == npos) {
      ErrorCode = kErrorIntegral;
      return false;
    }
    const std::string variable = Between(Input, c2, c3);
    if (variable.empty() || ScanIdentifier(variable, 0) != variable.size() - 1) {
      ErrorCode = kErrorIntegral;
      return false;
    }
    const std::size_t c4 = TopLevelComma(Input, c3 + 1, close);
    const std::string steps = c4 == npos ? std::string("1000") : Between(Input, c3, c4);
    const std::string integrand = c4 == npos ? Between(Input, c3, close) : Between(Input, c4, close);
    const std::string d = DepthDigits(T_SYS_FF_ConstN);
    const std::string rewritten = ReplaceIntegralVariable(integrand, variable);
    const std::string form = "((" + Between(Input, open, c1) + ")TCmSYS_FF_0_" + d + "(" +
                             Between(Input, c1, c2) + ")TCmSYS_FF_1_" + d + "(" + steps + ")TCmSYS_FF_2_" +
                             d + "(" + rewritten + "))";
    from = open - 2;
    Input.replace(from, close - from + 1, form);
  }
}

// Renames whole identifiers equal to Variable (ignoring case) inside the
// bracketed integrand, then rewrites the integrals it holds one level deeper.
std::string TCompile::ReplaceIntegralVariable(const std::string& Integrand, const std::string& Variable) {
  const std::string name = "TCMSYS_CONST_FF_X_" + std::to_string(T_SYS_FF_ConstN);
  ++T_SYS_FF_ConstN;
  std::string s = "(" + Integrand + ")";
  std::size_t i = 1;
  while (i + 1 < s.size()) {
    const std::size_t e = ScanIdentifier(s, i);
    if (e == npos) {
      ++i;
    } else if (SameName(s.substr(i, e - i + 1), Variable)) {
      s.replace(i, e - i + 1, name);
      i += name.size();
    } else {
      i = e + 1;
    }
  }
  std::string nested;
  const bool ok = TranslateIntegral(nested, s);
  --T_SYS_FF_ConstN;
  return ok ? nested : s;
}

bool TCompile::TranslateIf(std::string& Output, std::string& Input) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = TextEnd(Input);
    const std::size_t at = from < end ? Input.find("IF", from) : npos;
    if (at == npos || at + 1 >= end) {
      Output = Input;
      return true;
    }
    const std::size_t after = at + 2;
    const bool startsName = at == 0 || !IsIfNameChar(Input[at - 1]);
    const bool followed = after < Input.size() && (IsIfGap(Input[after]) || Input[after] == '(');
    if (!startsName || !followed) {
      from = after;
      continue;
    }
    std::size_t open = after;
    while (open < end && IsIfGap(Input[open])) ++open;
    const std::size_t close = open < end && Input[open] == '(' ? MatchingClose(Input, open + 1, end) : npos;
    const std::size_t c1 = close == npos ? npos : TopLevelComma(Input, open + 1, close);
    const std::size_t c2 = c1 == npos ? npos : TopLevelComma(Input, c1 + 1, close);
    if (c2 == npos) {
      ErrorCode = kErrorIf;
      return false;
    }
    const std::string form =
        "TCmSYS_IF_1(TCmSYS_IF_0(" + Between(Input, c1, close) + ")," + Between(Input, open, c1) + ")";
    Input.replace(at, close - at + 1, form);
    from = at;
  }
}
