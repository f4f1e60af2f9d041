// The built-in functions, one row each. Everything the stages know of a
// function is in its row: the function list, the driver's priority classes,
// the folds and the dispatch of operator application all read the table, so
// adding a function takes its code template and its row.
#pragma once

#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "codegen/Folds.h"
#include "quorvel/TCompile.h"

// How the compile driver binds a function token. The four binary classes,
// loosest first, stand between a left and a right operand (an integral part
// binds as additive once it waits); a one-operand function, "@BRACKET"
// among them, opens a group that its "@)" closes.
enum TPriorityClass : int { kComparison, kAdditive, kIntegral, kMultiplicative, kLogicPower, kOneOperand };

// A function's value from constant operands, computed at compile time in
// x87 extended precision (Folds.h); faults are left in the fold's flags.
struct TFoldRule {
  quorvel::fold::LD (*One)(quorvel::fold::LD) = nullptr;
  quorvel::fold::LD (*Two)(quorvel::fold::LD Left, quorvel::fold::LD Right) = nullptr;
};

struct TCompile::TBuiltIn {
  std::string_view Name;  // as the table adds it: "@ArcSin"
  TCodeTemplate Template;
  TPriorityClass Class;
  TFoldRule Fold;         // none: never folded
  bool Internal = false;  // an operator's token or a name the compiler writes for itself
  constexpr int OperandCount() const { return Class == kOneOperand ? 1 : 2; }
};

// The rows, and what is derived from them once per process.
struct TCompile::TBuiltInTable {
  std::span<const TBuiltIn> Rows;
  TFunctionList Entries[std::extent_v<decltype(FunctionList)>];  // the list every object starts with
  std::unordered_map<std::string_view, int> Index;               // row by upper-case name
  std::vector<TBuiltInFunction> Listed;                          // what GetBuiltInFunctions hands out
};
