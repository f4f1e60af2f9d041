// The last two front-end stages: argument lists become infix forms, and the
// text becomes the token stream that the compile driver reads.
//
// Stream grammar: operand tokens "&NAME" (literals as "&TCMSYS_CONST_<i>"),
// function tokens "@NAME", "@BRACKET" for a '(' that no one-operand function
// absorbed, "@)" for every ')'; no separators; ended by a run of '#'.
#include <charconv>
#include <vector>

#include "TextRules.h"
#include "TrackedText.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::text::Copy;
using quorvel::text::Drop;
using quorvel::text::Insert;
using quorvel::text::IsDigit;
using quorvel::text::IsNameChar;
using quorvel::text::IsNameStart;
using quorvel::text::kTracked;
using quorvel::text::MapBrackets;
using quorvel::text::Put;
using quorvel::text::TBracketMap;
using quorvel::text::TextOf;

// Whether the literal is too small for a double (rather than too large): the
// decimal exponent of its leading nonzero digit is negative.
bool IsUnderflow(const char* First, const char* Last) {
  long integerDigits = 0;
  long leadingZeros = 0;
  bool seenPoint = false;
  bool seenNonzero = false;
  const char* p = First;
  for (; p != Last && (IsDigit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      seenPoint = true;
      continue;
    }
    if (!seenPoint) ++integerDigits;
    if (!seenNonzero && *p == '0') ++leadingZeros;
    if (*p != '0') seenNonzero = true;
  }
  long exponent = 0;
  if (p != Last) {  // 'E', an optional sign and digits
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    for (; p != Last; ++p)
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return integerDigits - leadingZeros - 1 + exponent < 0;
}

// Converts a literal that ScanNumber accepted, always with '.' as the
// decimal point. A value too small for a double becomes 0; one too large
// cannot be converted (false).
bool ConvertLiteral(const char* First, const char* Last, double& Value) {
  const auto [ptr, ec] = std::from_chars(First, Last, Value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range && IsUnderflow(First, Last)) {
    Value = 0.0;
    return true;
  }
  return ec == std::errc{} && ptr == Last;
}

}  // namespace

std::size_t TCompile::ScanIdentifier(const std::string& Text, std::size_t Start) {
  if (Start >= Text.size() || !IsNameStart(Text[Start])) return std::string::npos;
  std::size_t end = Start;
  while (end + 1 < Text.size() && IsNameChar(Text[end + 1])) ++end;
  return end;
}

// digits [ '.' digits* ] | '.' digits+ , then optionally E [+|-] digits+.
// Reads as far as the grammar allows and never backs off: "1.5E" and "2EX"
// are malformed, not a literal followed by a name.
std::size_t TCompile::ScanNumber(const std::string& Text, std::size_t Start) {
  const std::size_t n = Text.size();
  auto digitsFrom = [&](std::size_t p) {
    while (p < n && IsDigit(Text[p])) ++p;
    return p;
  };
  std::size_t p = Start;
  if (p < n && IsDigit(Text[p])) {
    p = digitsFrom(p);
    if (p < n && Text[p] == '.') p = digitsFrom(p + 1);
  } else if (p < n && Text[p] == '.') {
    const std::size_t after = digitsFrom(p + 1);
    if (after == p + 1) return std::string::npos;
    p = after;
  } else {
    return std::string::npos;
  }
  if (p < n && (Text[p] == 'E' || Text[p] == 'e')) {
    ++p;
    if (p < n && (Text[p] == '+' || Text[p] == '-')) ++p;
    const std::size_t after = digitsFrom(p);
    if (after == p) return std::string::npos;
    p = after;
  }
  return p - 1;
}

// N(a,rest) becomes ((a)N(rest)) until no comma is left, so that F(a,b,c)
// reads ((a)((b)F(c))). Rewriting one comma at a time and rescanning from the
// start is quadratic; this pass writes the same result in one walk:
// a call with k > 1 arguments opens with "((", each comma but the last
// becomes ")((", the last one ")N(", and the close ")" plus k-1 more. The
// brackets written stand for the name, the commas and the ')' they replace.
template <class TOutput>
bool TCompile::TranslateArgumentLists(TOutput& Output, const std::string& Input) {
  const std::size_t end = std::min(Input.find('#'), Input.size());
  const TBracketMap map = MapBrackets(Input, end);
  if (map.TopLevelComma != std::string::npos) {
    FailAt(kErrorFunctionFormat, kInputArgumentLists, map.TopLevelComma);
    return false;
  }
  struct TCall {
    std::size_t NameStart;   // where the name is in Input
    std::size_t NameLength;  // 0 for a group without commas
    std::size_t Commas;      // commas directly inside the call
    std::size_t CommasLeft;  // of those, not yet met
  };
  std::vector<TCall> calls;  // the matched '(' not yet closed
  TOutput out;
  TextOf(out).reserve(Input.size() + Input.size() / 2);
  for (std::size_t i = 0; i < end; ++i) {
    const char c = Input[i];
    if (c == '(') {
      const std::size_t commas = map.Commas(i).size();
      if (commas == 0) {
        if (map.Close[i] != std::string::npos) calls.push_back({i, 0, 0, 0});
        Put(out, c, i);
        continue;
      }
      std::size_t nameStart = i;
      // A call's name may begin with a digit here, as in the text it is taken from.
      while (nameStart > 0 && IsNameChar(Input[nameStart - 1])) --nameStart;
      if (nameStart == i || map.Close[i] == std::string::npos) {
        FailAt(kErrorFunctionFormat, kInputArgumentLists, i);
        return false;
      }
      // The name was copied unchanged just before this point; it moves.
      Drop(out, i - nameStart);
      calls.push_back({nameStart, i - nameStart, commas, commas});
      Put(out, '(', nameStart);
      Put(out, '(', i);
    } else if (c == ',') {
      TCall& call = calls.back();
      if (--call.CommasLeft > 0) {
        Insert(out, ")((", i);
      } else {
        Put(out, ')', i);
        Copy(out, Input, call.NameStart, call.NameLength);
        Put(out, '(', i);
      }
    } else if (c == ')' && !calls.empty()) {
      for (std::size_t k = 0; k <= calls.back().Commas; ++k) Put(out, ')', i);
      calls.pop_back();
    } else {
      Put(out, c, i);
    }
  }
  Copy(out, Input, end, std::string::npos);
  Output = std::move(out);
  return true;
}

namespace {

// The function token of an operator character, or nullptr.
const char* OperatorToken(char c) {
  switch (c) {
    case '%':
      return "@Mod";
    case '*':
      return "@Mul";
    case '+':
      return "@Add";
    case '-':
      return "@Sub";
    case '/':
      return "@Div";
    case '\\':
      return "@DivE";
    case '^':
      return "@Power";
    case '(':
      return "@Bracket";
    case ')':
      return "@)";
    default:
      return nullptr;
  }
}

}  // namespace

// One walk from the left; each operand, operator, function name and bracket
// becomes one token. Names that are not functions and every literal are
// registered as parameters on the way (and stay registered on failure).
template <class TOutput>
bool TCompile::TranslateToTokens(TOutput& Output, const std::string& Input) {
  Output = TOutput();
  try {
    TranslateTokensFrom(Output, Input);
  } catch (...) {
    ErrorCode = kErrorUnknown;  // a failure of the stage itself, not of the text
  }
  return ErrorCode == 0;
}

// Each turn writes one token, for the characters from p on.
template <class TOutput>
void TCompile::TranslateTokensFrom(TOutput& Output, const std::string& Input) {
  std::size_t p = 0;
  while (ErrorCode == 0 && p < Input.size() && Input[p] != '#') {
    CheckStopRequest();
    const char c = Input[p];
    const char next = p + 1 < Input.size() ? Input[p + 1] : '\0';
    if (IsDigit(c) || c == '.') {
      const std::size_t e = ScanNumber(Input, p);
      if (e == std::string::npos) {
        FailAt(kErrorConstant, kInputTokens, p);
        break;
      }
      double value = 0.0;
      if (!ConvertLiteral(Input.data() + p, Input.data() + e + 1, value)) {
        FailAt(kErrorUnknownCharacter, kInputTokens, p);
        break;
      }
      if constexpr (kTracked<TOutput>) {
        Put(Output, '&', p);
      } else {
        std::string name;
        AddConstParameter(name, value);
        Output += name;
      }
      p = e + 1;
    } else if (IsNameStart(c)) {
      const std::size_t e = ScanIdentifier(Input, p);
      if (e == std::string::npos) {
        FailAt(kErrorIdentifier, kInputTokens, p);
        break;
      }
      const std::string name = Input.substr(p, e - p + 1);
      const int function = FindFunction(name);
      if (function >= 0) {
        Put(Output, '@', p);
        Insert(Output, name, p);
        const bool absorbsBracket =
            e + 1 < Input.size() && Input[e + 1] == '(' && FunctionList[function].FCCount == 1;
        p = absorbsBracket ? e + 2 : e + 1;
      } else {
        if constexpr (!kTracked<TOutput>) AddParameter(name);
        Put(Output, '&', p);
        Insert(Output, name, p);
        p = e + 1;
      }
    } else if (c == '<') {
      Insert(Output,
             next == '>'   ? "@TCmSYS_BooleanNE"
             : next == '=' ? "@TCmSYS_BooleanLE"
                           : "@TCmSYS_BooleanLT",
             p);
      p += (next == '>' || next == '=') ? 2 : 1;
    } else if (c == '>') {
      Insert(Output, next == '=' ? "@TCmSYS_BooleanGE" : "@TCmSYS_BooleanGT", p);
      p += next == '=' ? 2 : 1;
    } else if (c == '=') {
      Insert(Output, "@TCmSYS_BooleanEQ", p);
      ++p;
    } else if (const char* token = OperatorToken(c)) {
      Insert(Output, token, p);
      ++p;
    } else {
      FailAt(kErrorUnknownCharacter, kInputTokens, p);
    }
  }
}

// Only a comma makes a call that the stage rewrites or refuses; the brackets
// of the rest it copies.
bool quorvel::text::MayHoldArgumentList(const std::string& Text) {
  const std::size_t end = std::min(Text.find('#'), Text.size());
  return Text.find(',') < end;
}

template bool TCompile::TranslateArgumentLists(std::string&, const std::string&);
template bool TCompile::TranslateArgumentLists(quorvel::text::TTrackedText&, const std::string&);
template bool TCompile::TranslateToTokens(std::string&, const std::string&);
template bool TCompile::TranslateToTokens(quorvel::text::TTrackedText&, const std::string&);
