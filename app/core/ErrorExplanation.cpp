#include "ErrorExplanation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "LineText.h"
#include "quorvel/TCompile.h"

namespace quorvel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }
bool IsGap(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Cased(std::string_view Text, char (*Case)(char)) {
  std::string cased(Text);
  std::transform(cased.begin(), cased.end(), cased.begin(), Case);
  return cased;
}

bool SameName(std::string_view A, std::string_view B) { return Cased(A, Upper) == Cased(B, Upper); }

// The function names the forgiving reading of a line adds to the compiler's.
constexpr std::array<std::string_view, 8> kReadingFunctions = {"IF", "FF", "sign", "sh",
                                                               "ch", "th", "cth",  "heaviside"};

bool IsScopeFunction(std::string_view Name, const TNameScope& Scope) {
  const std::string upper = Cased(Name, Upper);
  return std::any_of(Scope.Functions.begin(), Scope.Functions.end(),
                     [&](const TNameScope::TFunction& f) { return f.Name == upper; });
}

// A function written between its operands, "(a)MAX(b)", or MOD, which the
// compiler reads between gaps: a name beside an operand is no slip then.
bool IsInfixName(std::string_view Name) {
  if (SameName(Name, "MOD")) return true;
  for (const TCompile::TBuiltInFunction& function : TCompile::GetBuiltInFunctions())
    if (!function.Internal && function.OperandCount == 2 && SameName(function.Name, Name)) return true;
  return false;
}

bool IsFunctionName(std::string_view Name, const TNameScope& Scope) {
  for (const TCompile::TBuiltInFunction& function : TCompile::GetBuiltInFunctions())
    if (!function.Internal && SameName(function.Name, Name)) return true;
  return std::any_of(kReadingFunctions.begin(), kReadingFunctions.end(),
                     [&](std::string_view f) { return SameName(f, Name); }) ||
         IsScopeFunction(Name, Scope);
}

// Letters to change, add or drop, and neighbours to swap, to turn A into B
// (case ignored): the optimal string alignment distance.
std::size_t Slips(std::string_view A, std::string_view B) {
  const std::string a = Cased(A, Upper), b = Cased(B, Upper);
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// 0 when B is A with letters swapped, 1 when B is A with a doubled letter
// typed once, 2 otherwise.
int SlipKind(std::string_view A, std::string_view B) {
  std::string a = Cased(A, Upper), b = Cased(B, Upper);
  for (std::size_t i = 1; i < a.size(); ++i)
    if (a[i] == a[i - 1] && a.substr(0, i) + a.substr(i + 1) == b) return 1;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b ? 0 : 2;
}

enum class TTokenKind { Number, Name, Other };

struct TToken {
  TTokenKind Kind = TTokenKind::Other;
  std::size_t Begin = 0;
  std::size_t End = 0;
};

// The number, name or other character at Text[At], At not in a gap. A
// number is digits with at most one point, and an exponent: E, E+ or E-
// and its digits.
TToken TokenAt(const std::string& Text, std::size_t At) {
  TToken token{TTokenKind::Other, At, At + 1};
  std::size_t p = At;
  if (IsNameStart(Text[p])) {
    while (p < Text.size() && IsNameChar(Text[p])) ++p;
    return {TTokenKind::Name, At, p};
  }
  const bool number = IsDigit(Text[p]) || (Text[p] == '.' && p + 1 < Text.size() && IsDigit(Text[p + 1]));
  if (!number) return token;
  bool point = false;
  while (p < Text.size() && (IsDigit(Text[p]) || (Text[p] == '.' && !point))) point |= Text[p++] == '.';
  if (p < Text.size() && Upper(Text[p]) == 'E') {
    std::size_t q = p + 1;
    if (q < Text.size() && (Text[q] == '+' || Text[q] == '-')) ++q;
    // Without digits the exponent is the number's own malformed end ("1.5E"),
    // not a name after it.
    while (q < Text.size() && IsDigit(Text[q])) ++q;
    p = q;
  }
  return {TTokenKind::Number, At, p};
}

// Where a note ({...} or /*...*/) that begins at Text[At] ends (the text's
// end when it is not closed); At when none begins there.
std::size_t SkipNote(const std::string& Text, std::size_t At) {
  if (Text[At] == '{') {
    const std::size_t end = Text.find('}', At + 1);
    return end == std::string::npos ? Text.size() : end + 1;
  }
  if (Text.compare(At, 2, "/*") == 0) {
    const std::size_t end = Text.find("*/", At + 2);
    return end == std::string::npos ? Text.size() : end + 2;
  }
  return At;
}

std::string NotAFunction(const std::string& Name, const TNameScope& Scope, TLanguage Language) {
  if (const std::string nearest = NearestFunction(Name, Scope); !nearest.empty())
    return Fill(Say(Language, "%1 不是函数，是想写 %2 吗？", "%1 不是函數，是想寫 %2 嗎？",
                    "%1 is not a function; did you mean %2?"),
                Name, nearest);
  return Fill(Say(Language, "%1 不是函数；函数可在本行以上用 %1(x) := ... 定义",
                  "%1 不是函數；函數可在本行以上用 %1(x) := ... 定義",
                  "%1 is not a function; define it above this line as %1(x) := ..."),
              Name);
}

// Two operands side by side, First's text then Second's, as Pair shows them.
std::string NoOperator(TTokenKind First, TTokenKind Second, const std::string& Pair,
                       const std::string& Product, TLanguage Language) {
  if (First == TTokenKind::Number && Second == TTokenKind::Number)
    return Fill(Say(Language, "两个数之间缺少运算符：%1", "兩個數之間缺少運算子：%1",
                    "two numbers without an operator between them: %1"),
                Pair);
  if (First == TTokenKind::Number)
    return Fill(
        Say(Language, "数和名称之间缺少运算符：%1；相乘请写 %2", "數和名稱之間缺少運算子：%1；相乘請寫 %2",
            "a number and a name without an operator between them: %1; to multiply write %2"),
        Pair, Product);
  return Fill(Say(Language, "两个操作数之间缺少运算符：%1", "兩個運算元之間缺少運算子：%1",
                  "two operands without an operator between them: %1"),
              Pair);
}

}  // namespace

std::string NearestFunction(std::string_view Name, const TNameScope& Scope) {
  if (Name.size() < 3) return {};
  const std::size_t allowed = Name.size() >= 6 ? 2 : 1;
  std::vector<std::string> candidates;
  for (const TNameScope::TFunction& function : Scope.Functions)
    candidates.push_back(function.Head.substr(0, function.Head.find('(')));
  for (const TCompile::TBuiltInFunction& function : TCompile::GetBuiltInFunctions())
    if (!function.Internal) candidates.emplace_back(function.Name);
  candidates.insert(candidates.end(), kReadingFunctions.begin(), kReadingFunctions.end());

  // Fewest slips first; of those, the commonest slips: two letters swapped
  // ("sqtr" is sqrt, not sqr), then a letter typed twice ("sinn" is sin,
  // not sinh); then the first listed.
  std::optional<std::string> best;
  std::pair<std::size_t, int> bestRank{allowed + 1, 0};
  for (const std::string& candidate : candidates) {
    const std::pair<std::size_t, int> rank{Slips(Name, candidate), SlipKind(Name, candidate)};
    if (rank < bestRank) {
      bestRank = rank;
      best = candidate;
    }
  }
  if (!best) return {};
  const bool lower = std::none_of(Name.begin(), Name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool upper = std::none_of(Name.begin(), Name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (lower) return Cased(*best, Lower);
  if (upper) return Cased(*best, Upper);
  return *best;
}

std::string ExplainCompileError(const std::string& Typed, const TNameScope& Scope, TLanguage Language) {
  const std::string text = ReadForgivingly(Typed).Text();
  std::vector<std::string> said;
  const auto say = [&said](std::string Explanation) {
    if (std::find(said.begin(), said.end(), Explanation) == said.end())
      said.push_back(std::move(Explanation));
  };
  TToken previous;  // the token before, Other at the start and after a note
  for (std::size_t p = 0; p < text.size();) {
    if (IsGap(text[p])) {
      ++p;
      continue;
    }
    if (const std::size_t end = SkipNote(text, p); end != p) {
      previous = TToken();
      p = end;
      continue;
    }
    const TToken token = TokenAt(text, p);
    p = token.End;
    const std::string word = text.substr(token.Begin, token.End - token.Begin);
    if (token.Kind == TTokenKind::Name) {
      std::size_t q = p;
      while (q < text.size() && IsGap(text[q])) ++q;
      const bool called = q < text.size() && text[q] == '(';
      if (called && !IsReservedName(word) && !IsScopeFunction(word, Scope))
        say(NotAFunction(word, Scope, Language));
    }
    if (previous.Kind != TTokenKind::Other && token.Kind != TTokenKind::Other) {
      const std::string before = text.substr(previous.Begin, previous.End - previous.Begin);
      const bool slip = !(previous.Kind == TTokenKind::Name && IsFunctionName(before, Scope)) &&
                        !(previous.Kind == TTokenKind::Name && IsInfixName(before)) &&
                        !(token.Kind == TTokenKind::Name && IsInfixName(word));
      if (slip)
        say(NoOperator(previous.Kind, token.Kind, text.substr(previous.Begin, token.End - previous.Begin),
                       before + "*" + word, Language));
    }
    previous = token;
  }
  std::string joined;
  for (const std::string& explanation : said)
    joined += (joined.empty() ? "" : Say(Language, "；", "；", "; ")) + explanation;
  return joined;
}

}  // namespace quorvel
