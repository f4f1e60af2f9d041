/*
 * Three UTF-8 helpers on plain byte strings. FirstInvalidUtf8Byte walks the text sequence by
 * sequence, checking each lead byte, its continuation bytes and the decoded value. Utf16Length
 * counts code units from lead bytes alone, assuming valid input. AppendUtf8 encodes one code point
 * without checking it.
 */
#include "Utf8.h"

namespace quorvel {

std::optional<std::size_t> FirstInvalidUtf8Byte(std::string_view Text) {
  std::size_t i = 0;
  while (i < Text.size()) {
    const auto c = static_cast<unsigned char>(Text[i]);
    // Sequence length from the lead byte; a continuation byte (0x80 to 0xBF) or a byte from 0xF8
    // up in lead position gets 0 and is invalid.
    const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = length != 0 && i + length <= Text.size();
    for (int k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(Text[i + k]) & 0xC0) == 0x80;
    if (valid && length > 1) {
      // Keeps the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07 for
      // four.
      char32_t code = c & (0x7F >> length);
      for (int k = 1; k < length; ++k) code = code << 6 | (Text[i + k] & 0x3F);
      static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      // Refuses overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80, so the index
      // of C0 is returned.
      valid = code >= kSmallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000);
    }
    if (!valid) return i;
    i += static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

int Utf16Length(std::string_view Text) {
  int units = 0;
  for (const char byte : Text) {
    const auto c = static_cast<unsigned char>(byte);
    // Each byte that is not a continuation byte starts a sequence (one unit); a four-byte lead
    // adds the second unit of the surrogate pair.
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;
  }
  return units;
}

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

}  // namespace quorvel
