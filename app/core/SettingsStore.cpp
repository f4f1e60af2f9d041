/*
 * Keeps section "option" of options.ini as key/value pairs in file order, and everything outside
 * that section as verbatim text before and after it. Reload parses the file, and Save puts it back
 * together with a freshly written "[option]" block between the two texts. A write first goes into
 * unsaved_; Reload then rereads the file and lays unsaved_ over it, and Save replaces the file.
 * unsaved_ is emptied only after a successful save, so a value whose write failed goes out with
 * the next write. Reads are answered from memory once LoadOnce has loaded the file.
 */
#include "SettingsStore.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "SafeFile.h"
#include "UserDirectories.h"
#include "Utf8.h"

namespace quorvel {

namespace {

// ASCII-only comparison; bytes of other UTF-8 characters must match exactly.
bool SameIgnoringCase(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

std::string Trim(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t\r") - first + 1);
}

// The file's text as UTF-8: a leading byte-order mark selects UTF-8 or
// UTF-16 (either byte order); without one the bytes are taken as UTF-8.
std::string DecodeText(const std::string& Bytes) {
  // rfind at position 0 tests only whether Bytes begins with Mark.
  const auto starts = [&](const char* Mark) { return Bytes.rfind(Mark, 0) == 0; };
  if (starts("\xEF\xBB\xBF")) return Bytes.substr(3);
  const bool little = starts("\xFF\xFE");
  if (!little && !starts("\xFE\xFF")) return Bytes;
  std::string text;
  char32_t high = 0;
  // Steps over the two-byte mark in pairs; an odd trailing byte is ignored.
  for (std::size_t i = 2; i + 1 < Bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(Bytes[i]), b1 = static_cast<unsigned char>(Bytes[i + 1]);
    const char32_t unit = little ? (b1 << 8 | b0) : (b0 << 8 | b1);
    // A high surrogate is held until the next unit. For example D83D followed by DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (unit >= 0xD800 && unit < 0xDC00) {
      high = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      // A low surrogate without a high one before it is dropped.
      if (high != 0) AppendUtf8(text, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
    } else {
      // A high surrogate followed by anything but a low one is dropped, and the unit itself is
      // kept.
      AppendUtf8(text, unit);
      high = 0;
    }
  }
  return text;
}

}  // namespace

TSettingsStore::TSettingsStore(std::string Path) : path_(std::move(Path)) {}

std::string TSettingsStore::DefaultPath() { return UserDirectory(TUserDirectory::Config) + "/options.ini"; }

bool TSettingsStore::FileExists() const { return ::access(path_.c_str(), F_OK) == 0; }

bool TSettingsStore::LoadOnce() { return loaded_ || Reload(); }

// The file as it is now, with the values written here that it does not
// hold yet.
bool TSettingsStore::Reload() {
  // A Missing file is not a failure: it yields no bytes, so the store loads empty and a later
  // write creates the file.
  const TFileBytes file = ReadWholeFile(path_, kMaxFileBytes);
  // On failure the previously loaded values and texts stay as they were.
  if (file.Status == TFileBytes::TStatus::Failed) {
    lastError_ = path_ + ": " + file.Reason;
    return false;
  }
  values_.clear();
  textBefore_.clear();
  textAfter_.clear();
  std::istringstream lines(DecodeText(file.Bytes));
  bool inOption = false;
  // Lines go to textBefore_ until the option header is seen and to textAfter_ from then on,
  // headers of other sections included.
  std::string* other = &textBefore_;
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
      // A second "[option]" header adds its keys to the same values_ list, and Save writes a
      // single section.
      inOption = SameIgnoringCase(Trim(trimmed.substr(1, trimmed.size() - 2)), "option");
      if (inOption) {
        other = &textAfter_;
        continue;
      }
    }
    const auto equals = line.find('=');
    // Inside the section, only key=value lines that do not start with ';' are kept; other lines of
    // the section are not stored and are gone after the next Save. trimmed is non-empty here
    // because the line holds '='.
    if (inOption && equals != std::string::npos && trimmed.front() != ';') {
      values_.emplace_back(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    } else if (!inOption) {
      other->append(line).append("\n");
    }
  }
  // Values written here but not yet saved override what the file holds, so they stay visible after
  // every reload.
  for (const auto& [key, value] : unsaved_) Put(values_, key, value);
  return loaded_ = true;
}

std::string* TSettingsStore::Find(TValues& Values, const std::string& Key) {
  for (auto& [key, value] : Values) {
    // Keys are matched ignoring ASCII case; when the file holds a key twice, the first one is read
    // and changed.
    if (SameIgnoringCase(key, Key)) return &value;
  }
  return nullptr;
}

void TSettingsStore::Put(TValues& Values, const std::string& Key, const std::string& Value) {
  if (std::string* old = Find(Values, Key))
    *old = Value;
  else
    Values.emplace_back(Key, Value);
}

std::string TSettingsStore::Read(const std::string& Key) {
  LoadOnce();
  const std::string* value = Find(values_, Key);
  return value != nullptr ? *value : std::string();
}

bool TSettingsStore::Write(const std::string& Key, const std::string& Value) {
  // The key is trimmed before it is checked, so " " is refused as empty; the value is trimmed when
  // stored.
  const std::string key = Trim(Key);
  if (key.empty() || key.find_first_of("=\r\n") != std::string::npos ||
      Value.find_first_of("\r\n") != std::string::npos) {
    lastError_ = path_ + ": the key \"" + Key + "\" or its value cannot be stored in the file";
    return false;
  }
  // The value goes into unsaved_ before the reload, so Reload itself lays it over the fresh file
  // contents.
  Put(unsaved_, key, Trim(Value));
  const bool loaded = Reload();
  // When the file cannot be read, the value is still put into memory so that Read returns it;
  // false is returned and unsaved_ keeps it for the next write.
  if (!loaded) Put(values_, key, Trim(Value));
  if (!loaded || !Save()) return false;
  unsaved_.clear();
  return true;
}

bool TSettingsStore::Remove(const std::string& Key) {
  const auto matches = [&](const auto& Entry) { return SameIgnoringCase(Entry.first, Key); };
  // Dropped from unsaved_ as well, or a pending write would bring the key back at the next reload.
  std::erase_if(unsaved_, matches);
  if (!Reload()) return false;
  std::erase_if(values_, matches);
  return Save();
}

bool TSettingsStore::Save() {
  // The section header is always written, even when no values are left.
  std::string text = textBefore_ + "[option]\n";
  for (const auto& [key, value] : values_) text += key + "=" + value + "\n";
  text += textAfter_;
  if (const std::string reason = ReplaceWholeFile(path_, text); !reason.empty()) {
    lastError_ = path_ + ": " + reason;
    return false;
  }
  lastError_.clear();
  return true;
}

std::optional<int> TSettingsStore::ReadInteger(const std::string& Key) {
  const std::string text = Read(Key);
  if (text.empty()) return std::nullopt;
  // errno is cleared so that ERANGE can only come from this strtol call.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Only signs and digits are allowed, so " 5", "0x10" and "12.5" are refused; "+-5" passes this
  // test but strtol stops at once, and the *end test refuses it. "007" reads as 7.
  const bool digitsOnly = text.find_first_not_of("+-0123456789") == std::string::npos;
  // The INT32 limits matter where long is 64 bits: "3000000000" fits a long but is refused here.
  if (!digitsOnly || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    return std::nullopt;
  return static_cast<int>(value);
}

// Absent reads as "", so an absent switch is off.
bool TSettingsStore::ReadSwitch(const std::string& Key) { return Read(Key) == "0"; }

bool TSettingsStore::WriteSwitch(const std::string& Key, bool On) { return Write(Key, On ? "0" : "1"); }

}  // namespace quorvel
