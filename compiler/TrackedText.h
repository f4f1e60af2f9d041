// The texts the rewriting stages write. A stage reads its input as a string
// and writes its output through the functions below, into one of two kinds
// of text:
//
//   std::string    the compile: the functions only append, at no cost;
//   TTrackedText   placing an error: each character written also records
//                  its origin, the input position it was copied from or
//                  stands for (the 'M' of a MOD that became '%', the comma
//                  of a call whose brackets the argument lists rewrote).
//
// Advance chains the stages: after it, a tracked text's origins point into
// the first text of the run, so a position found in any stage's input leads
// back to the character the user typed.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorvel::text {

// The origin of text that stands for no input character: a sentinel run, a
// default the compiler supplies.
inline constexpr std::size_t kNoOrigin = std::string::npos;

struct TTrackedText {
  std::string Text;
  std::vector<std::size_t> Origins;  // one per character of Text
};

template <class TText>
inline constexpr bool kTracked = std::is_same_v<TText, TTrackedText>;

// The origins of a text of Length characters that are their own positions.
inline std::vector<std::size_t> OwnPositions(std::size_t Length) {
  std::vector<std::size_t> origins(Length);
  for (std::size_t i = 0; i < Length; ++i) origins[i] = i;
  return origins;
}

// A text whose origins are its own positions: the first text of a run.
inline TTrackedText TrackedFrom(std::string Text) {
  std::vector<std::size_t> origins = OwnPositions(Text.size());
  return {std::move(Text), std::move(origins)};
}

inline std::string& TextOf(std::string& Text) { return Text; }
inline std::string& TextOf(TTrackedText& Text) { return Text.Text; }

// c, copied from input position From or standing for it.
inline void Put(std::string& Out, char c, std::size_t /*From*/) { Out += c; }
inline void Put(TTrackedText& Out, char c, std::size_t From) {
  Out.Text += c;
  Out.Origins.push_back(From);
}

// Input[First, First + Count), copied; Count may run past the end.
inline void Copy(std::string& Out, const std::string& Input, std::size_t First, std::size_t Count) {
  Out.append(Input, First, Count);
}
inline void Copy(TTrackedText& Out, const std::string& Input, std::size_t First, std::size_t Count) {
  Count = std::min(Count, Input.size() - First);
  Out.Text.append(Input, First, Count);
  for (std::size_t k = 0; k < Count; ++k) Out.Origins.push_back(First + k);
}

// Text the stage writes in place of input position StandsFor (kNoOrigin:
// of none).
inline void Insert(std::string& Out, std::string_view Inserted, std::size_t /*StandsFor*/) {
  Out += Inserted;
}
inline void Insert(TTrackedText& Out, std::string_view Inserted, std::size_t StandsFor) {
  Out.Text += Inserted;
  Out.Origins.insert(Out.Origins.end(), Inserted.size(), StandsFor);
}

// Takes back the last Count characters written.
inline void Drop(std::string& Out, std::size_t Count) { Out.resize(Out.size() - Count); }
inline void Drop(TTrackedText& Out, std::size_t Count) {
  Out.Text.resize(Out.Text.size() - Count);
  Out.Origins.resize(Out.Origins.size() - Count);
}

// Text becomes Next, a stage's output over it; Next's origins, positions in
// Text, become Text's own origins.
inline void Advance(std::string& Text, std::string& Next) { Text.swap(Next); }
inline void Advance(TTrackedText& Text, TTrackedText& Next) {
  for (std::size_t& origin : Next.Origins)
    if (origin != kNoOrigin) origin = Text.Origins[origin];
  std::swap(Text, Next);
}

}  // namespace quorvel::text
