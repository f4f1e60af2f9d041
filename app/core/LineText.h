// A typed worksheet line read the way the compiler will read it.
//
// The worksheet keeps what was typed; the compiler is given the forgiving
// reading of it. Full-width forms that a Chinese input method types
// (（）＋－＊／＾，． and the full-width digits and letters) and × ÷ become
// their ASCII forms, and the names the built-in help lists become the
// functions they name: sign → SGN, sh → SINH, ch → COSH, th → TANH,
// cth → COTH, and heaviside(x) → ((SGN(x)+1)/2), which is 0 below 0, 0.5 at
// 0 and 1 above. A name is rewritten only as a whole name (any case) called
// with "(": SHX and CHI stay variables, and so does a lone "sh".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

class TForgivingReading {
 public:
  TForgivingReading() = default;
  TForgivingReading(std::string Text, std::vector<std::size_t> TypedOffsets);

  // What the compiler is given.
  const std::string& Text() const { return text_; }
  // The byte offset in the typed line of the character that byte Offset of
  // Text() came from; Text().size() (or beyond) gives the typed line's size.
  std::size_t TypedOffset(std::size_t Offset) const;

 private:
  std::string text_;
  // One entry per byte of text_ and one for its end; empty when text_ is the
  // typed line itself.
  std::vector<std::size_t> typedOffsets_;
};

TForgivingReading ReadForgivingly(const std::string& Typed);

// Whether the line names RND, RAND or RANDOM (any case) as a whole word, as
// the compiler will read it.
bool UsesRandomFunction(const std::string& Typed);

// False when the line can read nothing of the worksheet around it: it holds
// none of the texts ANS, ARR and TCMSYS (any case), through which ANS and
// the "Arr" block are reached. True does not mean that it does.
bool MayReadWorksheet(const std::string& Typed);
bool MayReadWorksheet(const TForgivingReading& Reading);

}  // namespace quorvel
