// Readable, stable names for the rows of a parameterised test: the row's
// number and its text with every character a test name cannot hold written
// as "_" (GoogleTest would otherwise name a row by its raw bytes, which hold
// pointers and change from build to build).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

inline std::string CaseName(std::size_t Index, std::string_view Text) {
  std::string name;
  if (Index < 10) name += '0';
  name += std::to_string(Index);
  name += '_';
  for (const char c : Text.substr(0, 24)) {
    const bool plain =
        std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80;
    name += plain ? c : '_';
  }
  return name;
}

// The name generator for rows whose text is the member Field.
template <auto Field>
struct NamedBy {
  template <typename TCase>
  std::string operator()(const ::testing::TestParamInfo<TCase>& Info) const {
    return CaseName(Info.index, Info.param.*Field);
  }
};
