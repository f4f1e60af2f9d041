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
#include <vector>

#include "../TCompile.h"
#include "TextRules.h"

namespace {

using quorvel::text::IsNameChar;

constexpr int kErrorIntegral = 12;
constexpr int kErrorIf = 18;
// Integrals nest at most this deep: the code generator keeps working storage
// for levels 0 to 255 only and refuses deeper ones with the same error. The
// bound also bounds the recursion of the rewriting.
constexpr int kIntegralLevels = 256;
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

// Whether Text holds Name at Pos, letter case ignored.
bool SameNameAt(const std::string& Text, std::size_t Pos, const std::string& Name) {
  for (std::size_t k = 0; k < Name.size(); ++k)
    if (quorvel::text::UpperChar(Text[Pos + k]) != quorvel::text::UpperChar(Name[k])) return false;
  return true;
}

bool IsIfNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool IsIfGap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first "IF" in [First, Last) that starts a name and is followed by a gap
// or '('. Its neighbours are read in Input itself: a part's first character
// follows '(' or ',' or ')' both there and in the rewritten text, and its last
// is followed by ',' or ')' (or the end) in both.
std::size_t FindIfForm(const std::string& Input, std::size_t First, std::size_t Last) {
  for (std::size_t at = Input.find("IF", First); at != npos && at + 1 < Last; at = Input.find("IF", at + 2)) {
    const bool startsName = at == 0 || !IsIfNameChar(Input[at - 1]);
    const std::size_t after = at + 2;
    const bool followed = after < Input.size() && (IsIfGap(Input[after]) || Input[after] == '(');
    if (startsName && followed) return at;
  }
  return npos;
}

// Each '(' of Text[0, End): its matching ')' (npos when unmatched) and the
// commas directly inside it.
struct TBrackets {
  std::vector<std::size_t> Close;
  std::vector<std::vector<std::size_t>> Commas;
};

TBrackets MapBrackets(const std::string& Text, std::size_t End) {
  TBrackets map;
  map.Close.assign(End, npos);
  map.Commas.resize(End);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < End; ++i) {
    if (Text[i] == '(') {
      open.push_back(i);
    } else if (Text[i] == ')' && !open.empty()) {
      map.Close[open.back()] = i;
      open.pop_back();
    } else if (Text[i] == ',' && !open.empty() && map.Commas[open.back()].size() < 2) {
      map.Commas[open.back()].push_back(i);
    }
  }
  return map;
}

}  // namespace

// Rewrites the first integral at a time; the search resumes where the last
// rewrite began, since no integral starts before it.
bool TCompile::TranslateIntegral(std::string& Output, std::string& Input) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = FindIntegral(Input, from);
    if (open == npos) {
      Output = std::move(Input);
      return true;
    }
    if (T_SYS_FF_ConstN >= kIntegralLevels) {
      ErrorCode = kErrorIntegral;
      return false;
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
    // A nested integral failed: the stage's outcome is decided, and going on
    // would rescan the nested text that stayed unrewritten.
    if (ErrorCode != 0) return false;
    std::string form;
    form.reserve(close - open + rewritten.size() + 64);
    form.append("((").append(Input, open + 1, c1 - open - 1).append(")TCmSYS_FF_0_").append(d);
    form.append("(").append(Input, c1 + 1, c2 - c1 - 1).append(")TCmSYS_FF_1_").append(d);
    form.append("(").append(steps).append(")TCmSYS_FF_2_").append(d);
    form.append("(").append(rewritten).append("))");
    from = open - 2;
    Input.replace(from, close - from + 1, form);
  }
}

// Renames whole identifiers equal to Variable (ignoring case) inside the
// bracketed integrand, then rewrites the integrals it holds one level deeper.
std::string TCompile::ReplaceIntegralVariable(const std::string& Integrand, const std::string& Variable) {
  const std::string name = "TCMSYS_CONST_FF_X_" + std::to_string(T_SYS_FF_ConstN);
  ++T_SYS_FF_ConstN;
  std::string renamed;
  renamed.reserve(Integrand.size() + 2);
  renamed += '(';
  for (std::size_t i = 0; i < Integrand.size();) {
    const std::size_t e = ScanIdentifier(Integrand, i);
    if (e == npos) {
      renamed += Integrand[i++];
      continue;
    }
    const std::size_t length = e - i + 1;
    if (length == Variable.size() && SameNameAt(Integrand, i, Variable))
      renamed += name;
    else
      renamed.append(Integrand, i, length);
    i = e + 1;
  }
  renamed += ')';
  std::string nested;
  const bool ok = TranslateIntegral(nested, renamed);
  --T_SYS_FF_ConstN;
  return ok ? nested : renamed;
}

// The first IF form from the search position is rewritten and the search
// resumes at its start, so nested forms are rewritten after the form that
// holds them. Every form moves its three parts whole, and whether a part
// holds a form, and where that form's brackets and commas are, does not
// depend on where the part moves; so the same text is written here in one
// walk, parts queued in their new order and each scanned once.
bool TCompile::TranslateIf(std::string& Output, std::string& Input) {
  const std::size_t end = TextEnd(Input);
  const TBrackets brackets = MapBrackets(Input, end);
  struct TPiece {
    std::size_t First, Last;  // a part [First, Last) of Input to rewrite
    const char* Literal;      // or text written as it is
  };
  std::vector<TPiece> pending{{0, end, nullptr}};
  std::string out;
  out.reserve(Input.size() + Input.size() / 2);
  while (!pending.empty()) {
    const TPiece piece = pending.back();
    pending.pop_back();
    if (piece.Literal != nullptr) {
      out += piece.Literal;
      continue;
    }
    const std::size_t at = FindIfForm(Input, piece.First, piece.Last);
    if (at == npos) {
      out.append(Input, piece.First, piece.Last - piece.First);
      continue;
    }
    std::size_t open = at + 2;
    while (open < end && IsIfGap(Input[open])) ++open;
    const bool hasBracket = open < end && Input[open] == '(';
    const std::size_t close = hasBracket ? brackets.Close[open] : npos;
    if (close == npos || brackets.Commas[open].size() < 2) {
      ErrorCode = kErrorIf;
      return false;
    }
    const std::size_t c1 = brackets.Commas[open][0];
    out.append(Input, piece.First, at - piece.First);
    pending.push_back({close + 1, piece.Last, nullptr});
    pending.push_back({0, 0, ")"});
    pending.push_back({open + 1, c1, nullptr});
    pending.push_back({0, 0, "),"});
    pending.push_back({c1 + 1, close, nullptr});
    pending.push_back({0, 0, "TCmSYS_IF_1(TCmSYS_IF_0("});
  }
  out.append(Input, end, npos);
  Output = std::move(out);
  return true;
}
