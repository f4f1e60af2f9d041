// The settings file "options.ini": one section, "option", read and written
// key by key.
//
// The file is loaded into memory at the first read or write; reads are
// answered from memory; every write rewrites the whole file at once (into a
// temporary file that is then renamed over the old one, so an abrupt end
// never leaves a half-written file).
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

  const std::string& Path() const { return path_; }
  // A plain existence test of the file on disk.
  bool FileExists() const;

  // The text of Key in section "option"; "" when absent. Section and key
  // names match ignoring ASCII case; blanks around a value are not part of
  // it. A file that exists but cannot be read leaves the reason in
  // LastError and is tried again at the next use; until then only values
  // written meanwhile are known.
  std::string Read(const std::string& Key);
  // Stores Key and rewrites the file. False (with the reason in LastError)
  // when the file cannot be written, when an existing file could not be read
  // (rewriting it would lose its other keys), or when Key or Value holds a
  // line break or Key holds "=" or is empty; the value is kept in memory
  // unless it was refused for its text.
  bool Write(const std::string& Key, const std::string& Value);
  // "<path>: <the system's reason>" of the last failure; "" when none.
  const std::string& LastError() const { return lastError_; }

  // Key as a whole decimal number; nullopt when absent or not an integer.
  std::optional<int> ReadInteger(const std::string& Key);
  // A switch: "0" means on, anything else (also absent) off.
  bool ReadSwitch(const std::string& Key);
  // Stores a switch the same way: "0" for on, "1" for off.
  bool WriteSwitch(const std::string& Key, bool On);

 private:
  bool LoadOnce();
  bool Save();
  std::string* Find(const std::string& Key);

  std::string path_;
  bool loaded_ = false;
  std::vector<std::pair<std::string, std::string>> values_;  // section "option", in file order
  std::string otherText_;  // everything outside section "option", kept verbatim
  std::string lastError_;
};

}  // namespace quorvel
