/*
 * Checks the settings file at the start in two steps. SetAsideUnusableSettings runs before the
 * store is first used: it reads the raw bytes under the store's size limit, judges whether they
 * can hold settings at all, and renames an unusable file to a free ".bad" name. RepairSettings
 * then works on a loaded store: it checks each entry of kIntegerSettings and the four window
 * geometry keys. It writes a default or clamped value, or removes the key, and records each change
 * in the caller's TSettingsRepair. Only the first failed write's error is kept.
 */
#include "SettingsRepair.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "SafeFile.h"
#include "SettingKeys.h"
#include "SettingsStore.h"
#include "Utf8.h"

namespace quorvel {
namespace {

// lstat rather than stat, so a name held by a symbolic link counts as taken even when the link
// points nowhere.
bool Exists(const std::string& Path) {
  struct stat info {};
  return ::lstat(Path.c_str(), &info) == 0;
}

// "options.ini.bad", or "options.ini.bad-N" when that is taken already.
std::string FreeBadName(const std::string& Path) {
  std::string name = Path + ".bad";
  // Counts up from 2: with "options.ini.bad" and "options.ini.bad-2" present, the result is
  // "options.ini.bad-3".
  for (int n = 2; Exists(name); ++n) name = Path + ".bad-" + std::to_string(n);
  return name;
}

// Looks for a header line "[option]", ignoring ASCII case and blanks inside and around the
// brackets, so "  [ Option ]\r" matches as well.
bool HasOptionSection(std::string_view Text) {
  // "<=" lets the last line be checked when the text does not end in a newline; when it does, one
  // empty final piece is looked at and skipped.
  for (std::size_t start = 0; start <= Text.size();) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view line = Text.substr(start, end - start);
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    if (first != std::string_view::npos) {
      line = line.substr(first, last - first + 1);
      if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        std::string name(line.substr(1, line.size() - 2));
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const auto from = name.find_first_not_of(" \t"), to = name.find_last_not_of(" \t");
        if (from != std::string::npos && name.substr(from, to - from + 1) == "option") return true;
      }
    }
    start = end + 1;
  }
  return false;
}

bool OnlyBlanks(std::string_view Text) { return Text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Why the file's bytes cannot be settings; "" when they can. UTF-16 files
// (with their mark) are the store's to read.
std::string UnusableText(const std::string& Bytes) {
  const std::string_view text(Bytes);
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return {};
  if (text.find('\0') != std::string_view::npos || FirstInvalidUtf8Byte(text)) return "it is not a text file";
  // An empty or blank-only file counts as usable: the store reads no values from it, and Save adds
  // the section at the first write.
  if (!OnlyBlanks(text) && !HasOptionSection(text)) return "it has no section [option]";
  return {};
}

std::string Number(int Value) { return std::to_string(Value); }

}  // namespace

const TIntegerSetting kIntegerSettings[2] = {
    {keys::kFont, 6, 72, 12},
    {keys::kPrecision, 0, 9, 0},
};

bool SetAsideUnusableSettings(const std::string& Path, TSettingsRepair* Repair) {
  // A file over the store's limit, or one that cannot be read, comes back as Failed; its Reason
  // becomes the cause, and the file is set aside like one that is not text.
  const TFileBytes file = ReadWholeFile(Path, TSettingsStore::kMaxFileBytes);
  if (file.Status == TFileBytes::TStatus::Missing) return false;
  std::string why = file.Status == TFileBytes::TStatus::Failed ? file.Reason : UnusableText(file.Bytes);
  if (why.empty()) return false;
  const std::string aside = FreeBadName(Path);
  // When the rename fails the file stays where it is and false is returned, but Why still names
  // both the cause and the failed rename for the report.
  if (::rename(Path.c_str(), aside.c_str()) != 0) {
    Repair->Why = why + "; it could not be renamed to " + aside + ": " + std::strerror(errno);
    return false;
  }
  Repair->SetAsideAs = aside;
  Repair->Why = why;
  return true;
}

void RepairSettings(TSettingsStore& Store, TSettingsRepair* Repair) {
  const auto write = [&](const std::string& Key, const std::string& Value) {
    if (!Store.Write(Key, Value) && Repair->WriteError.empty()) Repair->WriteError = Store.LastError();
  };
  for (const TIntegerSetting& setting : kIntegerSettings) {
    const std::string stored = Store.Read(setting.Key);
    const std::optional<int> value = Store.ReadInteger(setting.Key);
    // Starts as Missing with the default as Written; the branches below change Kind and Written
    // only when the stored text was not empty.
    TSettingRepair repair{TSettingRepair::TKind::Missing, setting.Key,    stored,
                          Number(setting.Default),        setting.Lowest, setting.Highest};
    // A valid value inside the range is left alone and not recorded.
    if (value && *value >= setting.Lowest && *value <= setting.Highest) continue;
    if (value) {
      repair.Kind = TSettingRepair::TKind::Clamped;
      // Clamps to the nearer end: a font of "100" is written as "72", a font of "3" as "6".
      repair.Written = Number(*value < setting.Lowest ? setting.Lowest : setting.Highest);
    } else if (!stored.empty()) {
      // Text that is there but not a whole number, such as "12pt", is replaced by the default;
      // absent or empty text stays Missing.
      repair.Kind = TSettingRepair::TKind::NotAnInteger;
    }
    write(setting.Key, repair.Written);
    Repair->Repairs.push_back(repair);
  }
  // Geometry values have no range: an absent key is left absent, a whole number is kept whatever
  // it is, and only non-numeric text is removed.
  for (const char* key : {keys::kWindowHeight, keys::kWindowWidth, keys::kWindowTop, keys::kWindowLeft}) {
    const std::string stored = Store.Read(key);
    if (stored.empty() || Store.ReadInteger(key)) continue;
    if (!Store.Remove(key) && Repair->WriteError.empty()) Repair->WriteError = Store.LastError();
    Repair->Repairs.push_back({TSettingRepair::TKind::Dropped, key, stored, std::string()});
  }
}

}  // namespace quorvel
