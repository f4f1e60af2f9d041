// The settings file made fit for use at the start, so that a fault in it
// is reported once and is gone at the next start.
//
// A file that cannot be used at all (unreadable, not a regular file, too
// large, not text, or text without the section "option") is kept aside as
// "options.ini.bad" and the store starts afresh. In a usable file the whole
// number settings are checked: a missing or invalid one is replaced by its
// default, one out of its range is clamped, a window geometry value that is
// not a whole number is dropped (the window then keeps its design geometry).
#pragma once

#include <string>
#include <vector>

namespace quorvel {

class TSettingsStore;

// A setting with its sensible range and the value that replaces it.
struct TIntegerSetting {
  const char* Key;
  int Lowest;
  int Highest;
  int Default;
};
// "font" 6 to 72 points (12), "precision" 0 to 9 decimals (0).
extern const TIntegerSetting kIntegerSettings[2];

struct TSettingRepair {
  enum class TKind {
    Missing,       // absent or empty: Written is the default
    NotAnInteger,  // Stored was not a whole number: Written is the default
    Clamped,       // Stored was outside Lowest..Highest: Written is the nearest end
    Dropped,       // a geometry value that was not a whole number: removed
  };
  TKind Kind;
  std::string Key;
  std::string Stored;
  std::string Written;
  int Lowest = 0;
  int Highest = 0;
};

struct TSettingsRepair {
  // The path the unusable file was kept under, and why it was unusable;
  // both "" when the file was usable (or absent).
  std::string SetAsideAs;
  std::string Why;
  std::vector<TSettingRepair> Repairs;
  // Why a repair could not be written; "" when all were.
  std::string WriteError;
};

// Moves an unusable settings file at Path aside; call before the store's
// first use. Fills SetAsideAs and Why, or returns false when the file is
// usable or absent. When it cannot be moved, Why says so and the file stays.
bool SetAsideUnusableSettings(const std::string& Path, TSettingsRepair* Repair);

// Checks and repairs the whole number settings in Store (which must hold
// a file's settings), adding what it did to Repair.
void RepairSettings(TSettingsStore& Store, TSettingsRepair* Repair);

}  // namespace quorvel
