// Per-user settings: typed values (Boolean, Integer, String) under key paths such as
// "\Software\tessan\orvik\options". The desktop program keeps them with QSettings; tests and the
// command line use the in-memory store or an INI file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvik {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual bool keyExists(const std::string& key) const = 0;
  // False when the key cannot be created (for example an unwritable file).
  virtual bool createKey(const std::string& key) = 0;
  // Nothing when the value is missing or not of that type.
  virtual std::optional<bool> readBool(const std::string& key, const std::string& name) const = 0;
  virtual std::optional<int> readInteger(const std::string& key, const std::string& name) const = 0;
  virtual std::optional<std::string> readString(const std::string& key, const std::string& name) const = 0;
  virtual bool writeBool(const std::string& key, const std::string& name, bool v) = 0;
  virtual bool writeInteger(const std::string& key, const std::string& name, int v) = 0;
  virtual bool writeString(const std::string& key, const std::string& name, const std::string& v) = 0;
  // Makes the writes lasting; false when that failed.
  virtual bool flush() { return true; }
};

// Values keep their type: reading an Integer as a String fails, as in the registry; a Boolean
// is stored as an Integer 0/1 and any Integer reads as a Boolean.
class MemorySettingsStore : public SettingsStore {
 public:
  using StoredValue = std::variant<int, std::string>;
  bool keyExists(const std::string& key) const override;
  bool createKey(const std::string& key) override;
  std::optional<bool> readBool(const std::string& key, const std::string& name) const override;
  std::optional<int> readInteger(const std::string& key, const std::string& name) const override;
  std::optional<std::string> readString(const std::string& key, const std::string& name) const override;
  bool writeBool(const std::string& key, const std::string& name, bool v) override;
  bool writeInteger(const std::string& key, const std::string& name, int v) override;
  bool writeString(const std::string& key, const std::string& name, const std::string& v) override;

  std::map<std::string, std::map<std::string, StoredValue>>& keys() { return keys_; }

 private:
  const StoredValue* find(const std::string& key, const std::string& name) const;
  std::map<std::string, std::map<std::string, StoredValue>> keys_;
};

// An INI file: one section per key path, "name=value" lines. Texts are escaped (\t, \n, \r, \\)
// so that a TAB separator survives. Booleans are written "true"/"false", Integers in decimal;
// a value that does not read as the asked type counts as missing. The file is read when the
// store is made and written (whole, via a temporary file) by flush().
class IniSettingsStore : public SettingsStore {
 public:
  explicit IniSettingsStore(std::string path);
  const std::string& path() const { return path_; }
  // Lines of the file that could not be read (file:line: reason); they are dropped on writing.
  const std::vector<std::string>& problems() const { return problems_; }

  bool keyExists(const std::string& key) const override;
  bool createKey(const std::string& key) override;
  std::optional<bool> readBool(const std::string& key, const std::string& name) const override;
  std::optional<int> readInteger(const std::string& key, const std::string& name) const override;
  std::optional<std::string> readString(const std::string& key, const std::string& name) const override;
  bool writeBool(const std::string& key, const std::string& name, bool v) override;
  bool writeInteger(const std::string& key, const std::string& name, int v) override;
  bool writeString(const std::string& key, const std::string& name, const std::string& v) override;
  bool flush() override;

 private:
  const std::string* find(const std::string& key, const std::string& name) const;
  std::string path_;
  std::vector<std::string> problems_;
  // Keys and names in the order first seen, so the file keeps its order.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections_;
};

}  // namespace orvik
