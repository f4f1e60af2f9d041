// The settings file "options.ini": one section, "option", read and written
// key by key.
//
// The file is loaded into memory at the first read; reads are answered from
// memory. Every write reads the file afresh, changes its one key and
// replaces the whole file at once, so that two windows (or a window and a
// hand edit) never drop each other's keys and an abrupt end never leaves a
// half-written file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class TSettingsStore {
 public:
  // The store of the file at Path (not touched until first use).
  explicit TSettingsStore(std::string Path);

  // $XDG_CONFIG_HOME/quorvel/options.ini, or ~/.config/quorvel/options.ini;
  // the directory is created when missing.
  static std::string DefaultPath();
  // Larger files are not read (nor replaced).
  static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

  const std::string& Path() const { return path_; }
  // A plain existence test of the file on disk.
  bool FileExists() const;
  // Loads the file unless it is loaded; false (with the reason in
  // LastError) when it exists but cannot be read.
  bool Load() { return LoadOnce(); }

  // The text of Key in section "option"; "" when absent. Section and key
  // names match ignoring ASCII case; blanks around a value are not part of
  // it. A file that exists but cannot be read (or is not a regular file, or
  // is larger than kMaxFileBytes) leaves the reason in LastError and is
  // tried again at the next use; until then only values written meanwhile
  // are known.
  std::string Read(const std::string& Key);
  // Reads the file afresh, stores Key in it and rewrites it. False (with
  // the reason in LastError) when the file cannot be written, when an
  // existing file could not be read (rewriting it would lose its other
  // keys), or when Key or Value holds a line break or Key holds "=" or is
  // empty. A value that was not refused for its text is kept in memory and
  // goes into the file with the next write that succeeds.
  bool Write(const std::string& Key, const std::string& Value);
  // Reads the file afresh, drops Key from it and rewrites it; false (with
  // the reason in LastError) when the file cannot be read or written.
  bool Remove(const std::string& Key);
  // "<path>: <the system's reason>" of the last failure; "" when none.
  const std::string& LastError() const { return lastError_; }

  // Key as a whole decimal number; nullopt when absent or not an integer.
  std::optional<int> ReadInteger(const std::string& Key);
  // A switch: "0" means on, anything else (also absent) off.
  bool ReadSwitch(const std::string& Key);
  // Stores a switch the same way: "0" for on, "1" for off.
  bool WriteSwitch(const std::string& Key, bool On);

 private:
  using TValues = std::vector<std::pair<std::string, std::string>>;

  bool LoadOnce();
  bool Reload();
  bool Save();
  static std::string* Find(TValues& Values, const std::string& Key);
  static void Put(TValues& Values, const std::string& Key, const std::string& Value);

  std::string path_;
  bool loaded_ = false;
  TValues values_;  // section "option", in file order
  // Everything before and after section "option", kept verbatim.
  std::string textBefore_;
  std::string textAfter_;
  TValues unsaved_;  // written here, not yet in the file
  std::string lastError_;
};

}  // namespace quorvel
