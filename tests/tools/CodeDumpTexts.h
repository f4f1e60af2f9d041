// The expressions and option sets of quorvel-codedump: a large, fixed set
// of texts (hand-picked corners and generated ones, one in eight damaged)
// and the 48 ways of compiling each. Shared by the dump and by the tests
// that run every routine of the set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace quorvel::codedump {

inline constexpr std::size_t kArrayCount = 64;

// A small generator of its own, so that the set is the same with every
// standard library.
class TRandom {
 public:
  explicit TRandom(std::uint64_t Seed) : state_(Seed) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::size_t Below(std::size_t Count) { return Next() % Count; }
  template <class T, std::size_t N>
  const T& Pick(const T (&Items)[N]) {
    return Items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

inline const char* const kUnary[] = {
    "Bracket", "Sqr",     "Sqr3",
    "Sqr4",    "Sqrt",    "Rev",
    "Sin",     "Cos",     "Tan",
    "tg",      "ArcSin",  "ArcCos",
    "ArcTan",  "Arctg",   "Ln",
    "Log",     "Log10",   "Log2",
    "Abs",     "Floor",   "Int",
    "Trunc",   "Round",   "Ceil",
    "Sgn",     "Exp",     "Ctg",
    "Cot",     "Sec",     "Csc",
    "SinH",    "CosH",    "TanH",
    "tgH",     "ArcCosH", "ArcSinH",
    "ArcTanH", "ArctgH",  "SecH",
    "CscH",    "CtgH",    "CotH",
    "ArcSec",  "ArcCsc",  "ArcCtg",
    "ArcCot",  "ArcSecH", "ASecH",
    "ArcCscH", "ACscH",   "ArcCotH",
    "ACotH",   "RND",     "Rand",
    "Random",  "NOT",     "TCmSYS_Fld_Value",
    "ArcCtgH", "sin",     "SIN",
    "sQrT",
};
inline const char* const kBinaryCalls[] = {
    "Add",
    "Sub",
    "Mul",
    "Div",
    "DivE",
    "Mod",
    "Power",
    "IntPower",
    "Max",
    "Min",
    "ArcTan2",
    "Arctg2",
    "Hypot",
    "SqrAdd",
    "AND",
    "OR",
    "XOR",
    "max",
    "hypot",
    "TCmSYS_BooleanEQ",
    "TCmSYS_BooleanLE",
    "TCmSYS_Fstp_Value",
};
inline const char* const kOperators[] = {"+", "-",  "*",  "/", "\\", "%", "^", "=", "<>", "<",
                                         ">", "<=", ">=", "+", "-",  "*", "/", "+", "*",  "-"};
inline const char* const kInfixWords[] = {")AND(", ")OR(", ")XOR(", ")MAX(", ")MIN(", ")POWER("};
inline const char* const kNames[] = {"x",     "y",   "z", "a", "PI", "E",  "TRUE",
                                     "FALSE", "abc", "X", "e", "pi", "_t1"};
inline const char* const kLiterals[] = {"0",     "1",     "2",          "3",      "0.5",  "1e3", "2.5",
                                        ".5",    "3.",    "10",         "1000",   "1E-3", "7",   "0.1",
                                        "1e18",  "65536", "1e308",      "0.0",    "100",  "4",   "1e-9",
                                        "12.25", "-1",    "2147483648", "1E-300", "0.25"};
inline const char* const kNoise[] = {"(", ")", ",", "+", "*", "=", " ", "x",
                                     "1", "#", ";", "@", "&", "!", "E"};

class TExpressionMaker {
 public:
  explicit TExpressionMaker(std::uint64_t Seed) : random_(Seed) {}

  std::string Make() {
    integrals_ = 0;
    std::string text = Expression(0);
    // One in eight is damaged, so that the error paths are in the set too.
    if (random_.Below(8) == 0 && !text.empty()) {
      const std::size_t at = random_.Below(text.size());
      if (random_.Below(2) == 0)
        text.erase(at, 1);
      else
        text.insert(at, random_.Pick(kNoise));
    }
    return text;
  }

 private:
  // Every part is drawn in its own statement or braced list, which fix the
  // order of the draws: the operands of "+" are not sequenced, and another
  // compiler would make another set.
  static std::string Joined(std::initializer_list<std::string> Parts) {
    std::string text;
    for (const std::string& part : Parts) text += part;
    return text;
  }

  std::string Expression(int Depth) {
    std::string text;
    if (random_.Below(8) == 0) text.push_back(random_.Below(2) == 0 ? '-' : '+');
    text += Term(Depth);
    const std::size_t more = Depth > 2 ? 0 : random_.Below(3);
    for (std::size_t i = 0; i < more; ++i) {
      if (random_.Below(10) == 0) {
        const std::string word = random_.Pick(kInfixWords);
        text = Joined({"(", text, word, Term(Depth + 1), ")"});
      } else {
        const std::string op = random_.Pick(kOperators);
        text += op;
        text += Term(Depth + 1);
      }
    }
    return text;
  }

  std::string Term(int Depth) {
    const std::size_t choice = Depth > 3 ? random_.Below(2) : random_.Below(13);
    switch (choice) {
      case 0:
        return random_.Pick(kLiterals);
      case 1:
        return random_.Pick(kNames);
      case 2:
      case 3:
        return Joined({random_.Pick(kUnary), "(", Expression(Depth + 1), ")"});
      case 4:
        return Joined(
            {random_.Pick(kBinaryCalls), "(", Expression(Depth + 1), ",", Expression(Depth + 1), ")"});
      case 5:
        return Joined({"(", Expression(Depth + 1), ")"});
      case 6:
        return Joined({"(-", Term(Depth + 1), ")"});
      case 7:
        return Joined(
            {"IF(", Expression(Depth + 1), ",", Expression(Depth + 1), ",", Expression(Depth + 1), ")"});
      case 8:
        if (integrals_ < 2) {
          ++integrals_;
          return Joined({"FF(", Term(Depth + 1), ",", Term(Depth + 1), ",", random_.Below(2) == 0 ? "x" : "t",
                         ",", random_.Below(2) == 0 ? "" : Joined({random_.Pick(kLiterals), ","}),
                         Expression(Depth + 1), ")"});
        }
        return random_.Pick(kNames);
      case 9:
        return Joined({"Arr(", Expression(Depth + 1), ")"});
      case 10:
        return Joined({"(+", Term(Depth + 1), ")"});
      case 11:
        return random_.Pick(kNames);
      default:
        return random_.Pick(kLiterals);
    }
  }

  TRandom random_;
  int integrals_ = 0;
};

// Hand-picked texts: the worked examples and the corners the generator
// rarely reaches.
inline const char* const kFixedTexts[] = {
    "2*x+sin(3)",
    "x+2*3",
    "2+sin(3)",
    "a+b",
    "",
    "   ",
    "1+2*3",
    "1<2+3",
    "2^3^2",
    "8-3-2",
    "1=2=0",
    "A*(B)AND(C)",
    "(A)AND(B)*C",
    "sin(x)+2*max(1,y)",
    "a<=b",
    "MAX(MIN(1,2),3)",
    "F(a,b,c)",
    "1,2",
    "(1,2)",
    "SIN X",
    "2X",
    "a==b",
    "1E400",
    "FF(0,1,x,x*x)",
    "FF(0,1,x,4,x*x)",
    "FF(0,1,y,10,FF(0,y,x,10,x))",
    "IF(1,2,3)",
    "IF(x<0,-x,x^2)",
    "RND(10)",
    "Arr(1)+Arr(x)",
    "(5)TCmSYS_Fstp_Value(8)",
    "0/0",
    "1/0",
    "-0/0",
    "0\\0",
    "x/0",
    "TCMSYS_CONST_1+1",
    "TCmSYS_IF_0(2,3)+1",
    "arcsinh(-1e10)",
    "2^1e30",
    "x^-3",
    "x^0.5",
    "(=3)",
    "(2)AND-3",
    "sin()",
    "1+",
    "; a note",
    "1+2 ; note",
    "{1+2}",
    "[1+2]",
};

struct TOptionSet {
  bool Note, Div, Stack, Const;
  int Binding;  // 0 none, 1 "Arr" bound and memory confined, 2 "x,y" with y exterior
};

// The texts of the dump, in its order.
inline std::vector<std::string> Texts() {
  std::vector<std::string> texts(std::begin(kFixedTexts), std::end(kFixedTexts));
  TExpressionMaker maker(20261216);
  for (int i = 0; i < 6000; ++i) texts.push_back(maker.Make());
  return texts;
}

// The 48 option sets, in the dump's order.
inline std::vector<TOptionSet> OptionSets() {
  std::vector<TOptionSet> sets;
  for (int bits = 0; bits < 16; ++bits)
    for (int binding = 0; binding < 3; ++binding)
      sets.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, binding});
  return sets;
}

}  // namespace quorvel::codedump
