/*
 * Builds and parses the names that link the three parts of an integral and its integration
 * variable. Names are built from a level number, and parsing works at fixed character positions
 * after a ten-character prefix, with an optional leading '@' stripped first.
 */
#include "IntegralNames.h"

#include <cstdio>

#include "TextRules.h"

namespace quorvel::integral {

namespace {

constexpr std::string_view kPrefix = "TCMSYS_FF_";  // then the part digit, '_' and the level

std::string_view WithoutAt(std::string_view Name) {
  return !Name.empty() && Name[0] == '@' ? Name.substr(1) : Name;
}

bool StartsWithPrefix(std::string_view Name) {
  if (Name.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i)
    if (text::UpperChar(Name[i]) != kPrefix[i]) return false;
  return true;
}

}  // namespace

std::string PartName(int Part, int Level) {
  char name[32];
  std::snprintf(name, sizeof name, "TCmSYS_FF_%d_%04d", Part, Level);
  return name;
}

std::string VariableName(int Level) { return "TCMSYS_CONST_FF_X_" + std::to_string(Level); }

bool IsPartName(std::string_view Name) {
  // The name must be longer than the prefix; "@TCMSYS_FF_" passes because stripping its '@' leaves
  // exactly the prefix.
  if (Name.size() <= kPrefix.size()) return false;
  return StartsWithPrefix(Name) || (Name[0] == '@' && StartsWithPrefix(Name.substr(1)));
}

std::string TableName(std::string_view Name) {
  std::string table(1, '@');
  table += WithoutAt(Name).substr(0, kPrefix.size() + 1);
  return table;
}

int Level(std::string_view Name) {
  const std::string_view name = WithoutAt(Name);
  const std::size_t underscore = kPrefix.size() + 1;
  // The part digit sits at position 10 and '_' at 11, then four digits follow; "TCmSYS_FF_1_0003"
  // gives 3.
  if (name.size() < underscore + 5 || name[underscore] != '_') return -1;
  int level = 0;
  for (std::size_t i = underscore + 1; i < underscore + 5; ++i) {
    if (!text::IsDigit(name[i])) return -1;
    level = level * 10 + (name[i] - '0');
  }
  return level;
}

}  // namespace quorvel::integral
