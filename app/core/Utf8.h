// UTF-8 as the program's files and lines hold it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The index of the first byte that does not belong to well-formed UTF-8
// (overlong forms, surrogates and values beyond U+10FFFF are not), or
// nullopt when Text is UTF-8 throughout.
std::optional<std::size_t> FirstInvalidUtf8Byte(std::string_view Text);

// The length of UTF-8 Text in UTF-16 code units, as text widgets count
// columns: one per sequence, two for the four-byte ones.
int Utf16Length(std::string_view Text);

// Appends the UTF-8 form of the code point C, which must be one: below
// U+110000 and no surrogate.
void AppendUtf8(std::string& Out, char32_t C);

}  // namespace quorvel
