#include "LineKind.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quorvel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t Digits(const std::string& Text, std::size_t From) {
  std::size_t p = From;
  while (p < Text.size() && IsDigit(Text[p])) ++p;
  return p - From;
}

// Whether Text is a number as FormatGeneral or FormatFixed writes one:
// [-]digits[<separator>digits][E[-]digits], a whole part without leading
// zeros (one digit before an exponent), "INF", "-INF" or "NAN".
bool InNumberForm(const std::string& Text, char Separator) {
  if (Text == "INF" || Text == "-INF" || Text == "NAN") return true;
  const std::size_t first = Text.starts_with('-') ? 1 : 0;
  const std::size_t whole = Digits(Text, first);
  if (whole == 0 || (whole > 1 && Text[first] == '0')) return false;
  std::size_t p = first + whole;
  if (p < Text.size() && Text[p] == Separator) {
    const std::size_t fraction = Digits(Text, p + 1);
    if (fraction == 0) return false;
    p += 1 + fraction;
  }
  if (p < Text.size() && Text[p] == 'E') {
    std::size_t q = p + 1;
    if (q < Text.size() && Text[q] == '-') ++q;
    const std::size_t exponent = Digits(Text, q);
    // d[.ddd]E[-]x: one digit other than 0 before the point, no leading
    // zeros in the exponent.
    if (whole != 1 || Text[first] == '0' || exponent == 0 || Text[q] == '0') return false;
    p = q + exponent;
  }
  return p == Text.size();
}

double ReadNumber(std::string Text, char Separator) {
  if (Text == "INF") return std::numeric_limits<double>::infinity();
  if (Text == "-INF") return -std::numeric_limits<double>::infinity();
  if (Text == "NAN") return std::numeric_limits<double>::quiet_NaN();
  std::replace(Text.begin(), Text.end(), Separator, '.');
  double value = 0.0;
  // Out of a double's range, from_chars leaves value at 0: a written result
  // that large or small is not one a double held.
  std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return value;
}

// Whether the "=" at Equals ends an expression, as the "=" Enter writes
// before a result does. "<=", ">=" and "==" end none, and neither does the
// ":=" of a definition (typed with a full-width colon too).
bool EndsExpression(const std::string& Line, std::size_t Equals) {
  if (Equals == 0) return false;
  const char before = Line[Equals - 1];
  if (before == '<' || before == '>' || before == '=' || before == ':') return false;
  constexpr std::string_view kFullWidthColon = "\xEF\xBC\x9A";  // ：
  return !std::string_view(Line).substr(0, Equals).ends_with(kFullWidthColon);
}

}  // namespace

bool IsExpressionLine(std::string_view Line) { return !Line.empty() && Line.front() != ';'; }

TClassifiedLine ClassifyLine(const std::string& Line, char Separator) {
  TClassifiedLine line;
  if (Line.empty()) return line;
  if (!IsExpressionLine(Line)) {
    line.Kind = TLineKind::Note;
    return line;
  }
  line.Kind = TLineKind::Expression;
  const std::size_t equals = Line.rfind('=');
  if (equals == std::string::npos || !EndsExpression(Line, equals)) return line;
  std::string text = Line.substr(equals + 1);
  if (!InNumberForm(text, Separator)) return line;
  line.Kind = TLineKind::Result;
  line.Written.ExpressionBytes = equals;
  line.Written.Value = ReadNumber(text, Separator);
  line.Written.Text = std::move(text);
  return line;
}

std::optional<TWrittenResult> FindWrittenResult(const std::string& Line, char Separator) {
  TClassifiedLine line = ClassifyLine(Line, Separator);
  if (line.Kind != TLineKind::Result) return std::nullopt;
  return std::move(line.Written);
}

}  // namespace quorvel
