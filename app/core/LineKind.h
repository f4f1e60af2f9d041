// What a worksheet line is, as every part of the program reads it: the
// window's Enter, recalculation, preview and plot, and quorvel-cli.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

enum class TLineKind {
  Blank,       // empty: nothing is evaluated
  Note,        // ";" as the very first character: nothing is evaluated
  Expression,  // evaluated by Enter; it ends in no result
  Result,      // an expression followed by the result Enter wrote: "expression=result"
  // Definitions ("name := expression") are to become kinds of their own. Until
  // then such a line is an Expression, or a Result once Enter wrote one after
  // it; the "=" of ":=" never begins a written result.
};

// The result at the end of a Result line.
struct TWrittenResult {
  std::size_t ExpressionBytes = 0;  // the line's bytes before its "="
  std::string Text;                 // the result as written
  double Value = 0.0;               // read from Text
};

struct TClassifiedLine {
  TLineKind Kind = TLineKind::Blank;
  TWrittenResult Written;  // for Result
};

// The kind of Line. A result counts as written when it is in one of the
// program's two number forms with Separator, the decimal separator in use.
TClassifiedLine ClassifyLine(const std::string& Line, char Separator);

// Whether Line is evaluated at all (an Expression or a Result): empty lines
// and notes are not. Only its first character decides.
bool IsExpressionLine(std::string_view Line);

// The result Line ends in, if any (ClassifyLine's, for a Result line).
std::optional<TWrittenResult> FindWrittenResult(const std::string& Line, char Separator);

}  // namespace quorvel
