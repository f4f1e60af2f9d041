// The settings file "options.ini": one section, "option", read and written
// key by key.
//
// The file is loaded into memory at the first read or write; reads are
// answered from memory; every write rewrites the whole file at once (into a
// temporary file that is then renamed over the old one, so an abrupt end
// never leaves a half-written file).
#pragma once

#include <map>
#include <optional>
#include <string>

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

  // The text of Key in section "option"; "" when absent.
  std::string Read(const std::string& Key);
  // Stores Key and rewrites the file. False (with the reason in LastError)
  // when the file cannot be written; the value is kept in memory either way.
  bool Write(const std::string& Key, const std::string& Value);
  const std::string& LastError() const { return lastError_; }

  // Key as a whole decimal number; nullopt when absent or not an integer.
  std::optional<int> ReadInteger(const std::string& Key);
  // A switch: "0" means on, anything else (also absent) off.
  bool ReadSwitch(const std::string& Key);

 private:
  void LoadOnce();

  std::string path_;
  bool loaded_ = false;
  std::map<std::string, std::string> values_;  // section "option"
  std::string otherText_;                      // other sections, kept verbatim
  std::string lastError_;
};

}  // namespace quorvel
