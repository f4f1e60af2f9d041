#include "quorvel/NumberForms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel {

namespace {

// A finite nonzero magnitude as 0.d1 d2 ... dn x 10^Exponent with d1 != 0.
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
};

// Adds one unit in the last place of a string of decimal digits; true when
// the carry ran out of the front (all nines).
bool IncrementDigits(std::string& Digits) {
  for (auto it = Digits.rbegin(); it != Digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  return true;
}

// Rounds All (at least Significant + 1 digits of a magnitude, the first one
// nonzero, times 10^Exponent) to Significant digits, a 5 in the next digit
// rounding up.
TDecimal RoundDigits(const std::string& All, int Exponent, int Significant) {
  TDecimal decimal{All.substr(0, Significant), Exponent};
  if (All[Significant] >= '5' && IncrementDigits(decimal.Digits)) {
    decimal.Digits.insert(decimal.Digits.begin(), '1');
    decimal.Digits.pop_back();
    ++decimal.Exponent;
  }
  return decimal;
}

// The digits and exponent of Magnitude as printf's "%.*Le" writes it with
// Precision digits after the point (its rounding: to nearest, ties to even).
void PrintedDigits(long double Magnitude, int Precision, std::string& All, int& Exponent) {
  char buffer[160];  // up to 18 + 100 digits, the point and the exponent
  std::snprintf(buffer, sizeof buffer, "%.*Le", Precision, Magnitude);
  All.clear();
  const char* p = buffer;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') All += *p;
  }
  int scientific = 0;
  if (*p == 'e') std::sscanf(p + 1, "%d", &scientific);
  Exponent = scientific + 1;
}

// The magnitude of Value rounded to Significant digits, a 5 in the next
// digit rounding up. Only the digits are read, so the locale's decimal
// point does not matter.
TDecimal ToDecimal(long double Value, int Significant) {
  const long double magnitude = std::fabs(Value);
  // A whole number below 2^64 converts exactly: most results and every
  // address are one.
  if (magnitude < 0x1p64L && magnitude == std::trunc(magnitude)) {
    std::string all = std::to_string(static_cast<unsigned long long>(magnitude));
    const int exponent = static_cast<int>(all.size());
    if (exponent <= Significant) return {all + std::string(Significant - all.size(), '0'), exponent};
    return RoundDigits(all, exponent, Significant);
  }
  // printf's digits are exact, but it rounds its last one to even. With four
  // guard digits that rounding can reach the digit that decides only by a
  // carry through the three after it, which leaves them 000; then the digits
  // are asked for again with 100 guard digits, so that the tie is decided by
  // the value and not by printf's rounding.
  std::string all;
  int exponent = 0;
  PrintedDigits(magnitude, Significant - 1 + 4, all, exponent);
  if (all.compare(Significant + 1, 3, "000") == 0)
    PrintedDigits(magnitude, Significant - 1 + 100, all, exponent);
  return RoundDigits(all, exponent, Significant);
}

void DropTrailingZeros(std::string& Digits) {
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
}

// d1[.d2...dn]E[-]x
std::string Scientific(const TDecimal& Decimal, char Separator) {
  std::string text(1, Decimal.Digits[0]);
  if (Decimal.Digits.size() > 1) {
    text += Separator;
    text.append(Decimal.Digits, 1);
  }
  text += 'E';
  text += std::to_string(Decimal.Exponent - 1);
  return text;
}

// The special values both forms share; empty for a finite value.
std::string NonFinite(long double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  return {};
}

}  // namespace

std::string FormatGeneral(long double Value, char Separator) {
  if (std::string special = NonFinite(Value); !special.empty()) return special;
  if (Value == 0) return "0";
  TDecimal decimal = ToDecimal(Value, 15);
  DropTrailingZeros(decimal.Digits);
  const std::string sign = Value < 0 ? "-" : "";
  const int e = decimal.Exponent;
  const std::string& d = decimal.Digits;
  if (e < -3 || e > 15) return sign + Scientific(decimal, Separator);
  if (e <= 0) return sign + "0" + Separator + std::string(-e, '0') + d;
  if (static_cast<int>(d.size()) <= e) return sign + d + std::string(e - d.size(), '0');
  return sign + d.substr(0, e) + Separator + d.substr(e);
}

std::string FormatFixed(long double Value, int Decimals, char Separator) {
  if (std::string special = NonFinite(Value); !special.empty()) return special;
  Decimals = std::clamp(Decimals, 1, 9);
  const TDecimal decimal = Value == 0 ? TDecimal{"0", 1} : ToDecimal(Value, 18);
  if (decimal.Exponent > 18) {
    TDecimal shortest = decimal;
    DropTrailingZeros(shortest.Digits);
    std::string text = Value < 0 ? "-" : "";
    return text.append(Scientific(shortest, Separator));
  }
  // Digits of |Value| from 10^(Exponent-1) down to 10^-Decimals, rounded at
  // the last one with a 5 or more after it rounding up (away from zero).
  const int e = decimal.Exponent;
  const int kept = e + Decimals;
  std::string digits;
  if (kept > 0) {
    digits = decimal.Digits.substr(0, std::min<std::size_t>(kept, decimal.Digits.size()));
    digits.resize(kept, '0');
  }
  const bool roundUp =
      kept >= 0 && kept < static_cast<int>(decimal.Digits.size()) && decimal.Digits[kept] >= '5';
  if (roundUp && (digits.empty() || IncrementDigits(digits))) digits.insert(digits.begin(), '1');
  // Left-pad so that at least one integer digit stands before the separator.
  const std::size_t width = static_cast<std::size_t>(Decimals) + 1;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  const std::size_t point = digits.size() - Decimals;
  std::string text = Value < 0 && !zero ? "-" : "";
  text.append(digits, 0, point).append(1, Separator).append(digits, point);
  return text;
}

}  // namespace quorvel
