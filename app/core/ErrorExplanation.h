// Why the compiler refused a line, in the line's own words.
//
// The compiler's message says where it stopped reading ("operator or
// operand missing", "Unknown character"); for the slips newcomers make most
// this says what is wrong: a name called like a function that is none, and
// two operands with no operator between them. The window's status pane and
// quorvel-cli show it beside the compiler's message.
#pragma once

#include <string>
#include <string_view>

#include "Language.h"
#include "WorksheetNames.h"

namespace quorvel {

// The explanations for Typed (the text that was compiled), joined by "; ",
// in the order their places come in the line; "" when none fits. Names
// defined in Scope (the worksheet's functions above the line) are functions.
std::string ExplainCompileError(const std::string& Typed, const TNameScope& Scope, TLanguage Language);

// The function of the language or of Scope whose name is one slip away from
// Name (a letter wrong, missing, added, or two swapped; two slips for names
// of six letters or more; the commonest slip first), spelled in Name's case when Name is all lower or
// all upper case; "" when none is, or Name has fewer than three letters.
std::string NearestFunction(std::string_view Name, const TNameScope& Scope);

}  // namespace quorvel
