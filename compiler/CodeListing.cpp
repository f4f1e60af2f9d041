/*
 * Turns a routine's machine code into a listing. DecodeRoutine walks the bytes one instruction at
 * a time with DecodeInstruction and keeps each instruction's offset, raw bytes and text.
 * ListRoutine prints that listing as one line per instruction: the hex offset, the bytes padded to
 * a column, and the text.
 */
#include "quorvel/CodeListing.h"

#include <cstdio>

namespace quorvel {

std::vector<TListedInstruction> DecodeRoutine(const std::vector<std::uint8_t>& Code) {
  std::vector<TListedInstruction> listing;
  std::size_t at = 0;
  while (at < Code.size()) {
    TListedInstruction item;
    item.Offset = static_cast<int>(at);
    item.Instruction = DecodeInstruction(std::span(Code).subspan(at), static_cast<std::uint32_t>(at));
    std::size_t length = item.Instruction.Length;
    // A length of zero means the bytes did not decode. The first byte is listed as db and the walk
    // moves on by one, so the loop always advances.
    if (length == 0) {
      char text[16];
      std::snprintf(text, sizeof text, "db 0x%02X", Code[at]);
      item.Text = text;
      length = 1;
    } else {
      item.Text = InstructionText(item.Instruction);
    }
    item.Bytes.assign(Code.begin() + static_cast<std::ptrdiff_t>(at),
                      Code.begin() + static_cast<std::ptrdiff_t>(at + length));
    listing.push_back(std::move(item));
    at += length;
  }
  return listing;
}

std::string ListRoutine(const std::vector<std::uint8_t>& Code) {
  std::string text;
  for (const TListedInstruction& item : DecodeRoutine(Code)) {
    char line[32];
    std::snprintf(line, sizeof line, "%04X  ", static_cast<unsigned>(item.Offset));
    text += line;
    std::string bytes;
    for (const std::uint8_t b : item.Bytes) {
      std::snprintf(line, sizeof line, "%02X ", b);
      bytes += line;
    }
    // Pads the bytes to 21 characters, seven "XX " groups, so the text lines up. A two-byte
    // instruction's 6 characters become 21, and longer instructions push their text right.
    bytes.resize(bytes.size() < 21 ? 21 : bytes.size(), ' ');
    text += bytes + " " + item.Text + "\n";
  }
  return text;
}

}  // namespace quorvel
