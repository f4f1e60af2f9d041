// Parameters: the named values and hidden constants that a routine reads
// through absolute addresses, and the owner's ways to reach them.
//
// Every entry owns an 8-byte slot in ExeParameter (CIndex = 8 x its index),
// even when bound to an owner's variable; CAddress says where the routine
// actually reads.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "TextRules.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::text::IsGap;
using quorvel::text::IsNameChar;
using quorvel::text::Upper;

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
// ExeParameter grows while fewer than this many bytes would stay free.
constexpr int kExeParameterReserve = 65;
constexpr int kSlotBytes = sizeof(TCmxFloat);

// The name as entries store it: upper case with a leading '&'.
std::string ParameterKey(const std::string& Name) {
  std::string key = Upper(Name);
  if (key.empty() || key[0] != '&') key.insert(key.begin(), '&');
  return key;
}

// The value a name starts with, and whether it is a predefined constant.
// The comparison is with the name as given, so only upper-case spellings of
// the predefined names get their values.
double InitialValue(const std::string& AmpName, bool& IsConst) {
  IsConst = AmpName == "&PI" || AmpName == "&TRUE" || AmpName == "&FALSE";
  if (AmpName == "&PI") return kPi;
  if (AmpName == "&TRUE") return 1.0;
  if (AmpName == "&E") return kE;
  return 0.0;
}

}  // namespace

namespace {

// Names differ mostly at their ends ("&TCMSYS_CONST_1", "&TCMSYS_CONST_2"):
// a long one is hashed by its length and its first and last eight bytes.
std::size_t HashName(std::string_view Key) {
  std::uint64_t h = Key.size() * 0x9E3779B97F4A7C15ULL;
  if (Key.size() >= 8) {
    std::uint64_t first = 0, last = 0;
    std::memcpy(&first, Key.data(), 8);
    std::memcpy(&last, Key.data() + Key.size() - 8, 8);
    h ^= first * 0xC2B2AE3D27D4EB4FULL;
    h ^= last * 0x165667B19E3779F9ULL;
  } else {
    for (char c : Key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  // Every bit of the words reaches the low bits the table uses.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

constexpr std::size_t kFirstParameterSlots = 64;

}  // namespace

// The index holds the first entry of each name: names are unique but for a
// literal's hidden constant, which may be named like a parameter that the
// text wrote itself ("TCMSYS_CONST_1+1"), and lookups find the first.
int TCompile::FindParameterEntry(std::string_view Key) const {
  if (ParameterSlots.empty()) return -1;
  const std::size_t mask = ParameterSlots.size() - 1;
  for (std::size_t at = HashName(Key) & mask;; at = (at + 1) & mask) {
    const int entry = ParameterSlots[at];
    if (entry < 0) return -1;
    if (ParameterList[static_cast<std::size_t>(entry)].CName == Key) return entry;
  }
}

// Indexes the entry just appended unless an earlier one has its name. The
// table is kept at most half full, so a search always meets a free slot.
void TCompile::IndexParameterEntry(int Entry) {
  const std::string& name = ParameterList[static_cast<std::size_t>(Entry)].CName;
  if (FindParameterEntry(name) >= 0) return;
  if (2 * (ParameterSlotsUsed + 1) > static_cast<int>(ParameterSlots.size())) {
    ParameterSlots.assign(std::max(kFirstParameterSlots, 2 * ParameterSlots.size()), -1);
    ParameterSlotsUsed = 0;
    for (int i = 0; i < Entry; ++i) IndexParameterEntry(i);
  }
  const std::size_t mask = ParameterSlots.size() - 1;
  std::size_t at = HashName(name) & mask;
  while (ParameterSlots[at] >= 0) at = (at + 1) & mask;
  ParameterSlots[at] = Entry;
  ++ParameterSlotsUsed;
}

void TCompile::ForgetParameterIndex() {
  std::fill(ParameterSlots.begin(), ParameterSlots.end(), -1);
  ParameterSlotsUsed = 0;
}

int TCompile::IndexOfParameter(const std::string& Name) {
  if (Name.empty()) return -1;
  // Operands from the front end are keys already; only other spellings need
  // a key built.
  const bool isKey =
      Name[0] == '&' && std::none_of(Name.begin(), Name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return isKey ? FindParameterEntry(Name) : FindParameterEntry(ParameterKey(Name));
}

int TCompile::FindConstParameter(const std::string& Name) {
  const int index = IndexOfParameter(Name);
  if (index < 0 || !ParameterList[static_cast<std::size_t>(index)].IsConst) return -1;
  return index;
}

// Makes room for one more entry. Slots move when ExeParameter grows, so the
// entries that read their own slot are re-pointed; exterior ones stay put.
void TCompile::ReserveParameterEntry() {
  const auto length = static_cast<int>(ExeParameter.Length());
  if (PExeParameter >= length - kExeParameterReserve) {
    const std::size_t grown = length == 0 ? quorvel::kInitialArrayLength : ExeParameter.Length() * 2;
    if (!ExeParameter.SetLength(grown)) throw std::bad_alloc();
    for (int i = 0; i < PParameterList; ++i) {
      TParameterList& entry = ParameterList[static_cast<std::size_t>(i)];
      if (!entry.IsExterior)
        entry.CAddress = reinterpret_cast<PTCmxFloat>(ExeParameter.WriteData() + entry.CIndex);
    }
  }
  quorvel::GrowForAppend(ParameterList, static_cast<std::size_t>(PParameterList));
}

// Appends an entry with its own slot holding Value; returns its index.
int TCompile::AppendParameterEntry(const std::string& CName, double Value, bool IsConst) {
  ReserveParameterEntry();
  const int n = PParameterList;
  TParameterList& entry = ParameterList[static_cast<std::size_t>(n)];
  entry.CName = CName;
  entry.CIndex = PExeParameter;
  entry.CAddress = reinterpret_cast<PTCmxFloat>(ExeParameter.WriteData() + PExeParameter);
  entry.IsConst = IsConst;
  entry.IsExterior = false;
  std::memcpy(entry.CAddress, &Value, sizeof Value);
  IndexParameterEntry(n);
  PExeParameter += kSlotBytes;
  ++PParameterList;
  return n;
}

int TCompile::AddParameter(const std::string& Name) {
  if (Name.empty()) return -1;
  std::string given;
  given.reserve(Name.size() + 1);
  if (Name[0] != '&') given += '&';
  given += Name;
  const std::string key = Upper(given);
  if (FindParameterEntry(key) >= 0) return -1;
  bool isConst = false;
  const double value = InitialValue(given, isConst);
  return AppendParameterEntry(key, value, isConst);
}

void TCompile::AddConstParameter(std::string& Name, double dValue) {
  Name = "&TCMSYS_CONST_" + std::to_string(PParameterList);
  AppendParameterEntry(Name, dValue, true);
}

// Blanks are space, TAB, LF and CR; a name is a letter or '_' followed by
// letters, digits and '_'; names are separated by commas, and one trailing
// comma is allowed. A name listed twice is refused: the positional operations
// address the first FFunctionPlistCount entries, which must all exist.
bool TCompile::ParseParameterList(const std::string& Text) {
  FFunctionPlistCount = 0;
  PParameterList = 0;
  PExeParameter = 0;
  ForgetParameterIndex();
  const std::string text = Upper(Text);
  bool expectingName = true;
  bool accepted = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsGap(c)) {
      ++i;
    } else if (expectingName && ((c >= 'A' && c <= 'Z') || c == '_')) {
      std::size_t end = i;
      while (end < text.size() && IsNameChar(text[end])) ++end;
      ++FFunctionPlistCount;
      if (AddParameter(text.substr(i, end - i)) < 0) {
        accepted = false;
        break;
      }
      i = end;
      expectingName = false;
    } else if (!expectingName && c == ',') {
      ++i;
      expectingName = true;
    } else {
      accepted = false;
      break;
    }
  }
  FFunctionPListIsSet = accepted;
  if (!accepted) {
    FFunctionPlistCount = 0;
    PParameterList = 0;
    PExeParameter = 0;
    ForgetParameterIndex();
  }
  return accepted;
}

bool TCompile::IfHaveParameter(const std::string& PName) {
  try {
    return IndexOfParameter(PName) >= 0;
  } catch (...) {
    return false;
  }
}

bool TCompile::IfHaveParameter(double dValue, std::string& CName) {
  try {
    for (int i = 0; i < PParameterList; ++i) {
      const TParameterList& entry = ParameterList[static_cast<std::size_t>(i)];
      if (entry.IsConst && *entry.CAddress == dValue) {
        CName = entry.CName;
        return true;
      }
    }
  } catch (...) {
  }
  return false;
}

PTCmxFloat TCompile::GetParameterAddress(const std::string& PName) {
  try {
    const int index = IndexOfParameter(PName);
    return index < 0 ? nullptr : ParameterList[static_cast<std::size_t>(index)].CAddress;
  } catch (...) {
    return nullptr;
  }
}

bool TCompile::SetParameter(const std::string& PName, double dValue) {
  const PTCmxFloat address = GetParameterAddress(PName);
  if (address == nullptr) return false;
  *address = dValue;
  return true;
}

void TCompile::SetParameter(PTCmxFloat PAddress, double dValue) {
  if (PAddress != nullptr) *PAddress = dValue;
}

double TCompile::GetParameterValue(const std::string& PName) {
  const PTCmxFloat address = GetParameterAddress(PName);
  return address == nullptr ? 0.0 : *address;
}

// The routine reads a bound variable through a 4-byte absolute address, so
// an address it cannot hold (or no address) is refused and nothing is bound.
bool TCompile::SetExteriorParameter(const std::string& PName, PTCmxFloat PAddress) {
  if (RndSeed == nullptr || PAddress == nullptr) return false;
  if (!quorvel::lowmem::IsAddressable(PAddress, sizeof(TCmxFloat))) return false;
  try {
    int index = IndexOfParameter(PName);
    if (index < 0) index = AddParameter(PName);
    if (index < 0) return false;
    TParameterList& entry = ParameterList[static_cast<std::size_t>(index)];
    entry.CAddress = PAddress;
    entry.IsExterior = true;
    entry.IsConst = false;
    return true;
  } catch (...) {
    return false;
  }
}

bool TCompile::SetExteriorParameter(const std::vector<std::string>& PNames,
                                    const std::vector<PTCmxFloat>& PAddresses) {
  for (std::size_t i = 0; i < PNames.size(); ++i) {
    if (i >= PAddresses.size()) return false;
    if (!SetExteriorParameter(PNames[i], PAddresses[i])) return false;
  }
  return true;
}

int TCompile::GetUserParameterCount() {
  int count = 0;
  for (int i = 0; i < PParameterList; ++i)
    if (!ParameterList[static_cast<std::size_t>(i)].IsConst) ++count;
  return count;
}

bool TCompile::IfHaveUnDefineParameter() { return GetUserParameterCount() != FFunctionPlistCount; }

std::vector<std::pair<std::string, PTCmxFloat>> TCompile::GetUserParameterList() {
  std::vector<std::pair<std::string, PTCmxFloat>> list;
  try {
    for (int i = 0; i < PParameterList; ++i) {
      const TParameterList& entry = ParameterList[static_cast<std::size_t>(i)];
      if (!entry.IsConst) list.emplace_back(entry.CName, entry.CAddress);
    }
  } catch (...) {
    list.clear();
  }
  return list;
}

std::vector<TParameterList> TCompile::GetParameterList() {
  std::vector<TParameterList> list;
  try {
    for (int i = 0; i < PParameterList; ++i) list.push_back(ParameterList[static_cast<std::size_t>(i)]);
  } catch (...) {
    list.clear();
  }
  return list;
}
