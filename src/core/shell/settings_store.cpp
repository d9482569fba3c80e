/*
 * Implements the settings interface twice: an in-memory store of typed values in sorted maps, and
 * an INI-file store that keeps every value as text and converts it on each read. The INI store
 * parses the whole file in its constructor, records lines it cannot read in problems_, and holds
 * keys and names in first-seen order. All writes stay in memory until flush() rewrites the whole
 * file atomically, so nothing reaches the disk without that call.
 */
#include "shell/settings_store.h"

#include "shell/format_mask.h"
#include "shell/temp_files.h"
#include "shell/text_file.h"

namespace orvik {

// --- in memory ---

bool MemorySettingsStore::keyExists(const std::string& key) const { return keys_.count(key) > 0; }

bool MemorySettingsStore::createKey(const std::string& key) {
  // operator[] adds an empty name map only when the key is absent; existing values are kept.
  keys_[key];
  return true;
}

const MemorySettingsStore::StoredValue* MemorySettingsStore::find(const std::string& key,
                                                                  const std::string& name) const {
  auto k = keys_.find(key);
  if (k == keys_.end()) return nullptr;
  auto v = k->second.find(name);
  return v == k->second.end() ? nullptr : &v->second;
}

std::optional<bool> MemorySettingsStore::readBool(const std::string& key, const std::string& name) const {
  const StoredValue* v = find(key, name);
  if (!v || !std::holds_alternative<int>(*v)) return std::nullopt;
  // Any stored Integer reads as a Boolean (nonzero is true); a String value gives nothing.
  return std::get<int>(*v) != 0;
}

std::optional<int> MemorySettingsStore::readInteger(const std::string& key, const std::string& name) const {
  const StoredValue* v = find(key, name);
  if (!v || !std::holds_alternative<int>(*v)) return std::nullopt;
  return std::get<int>(*v);
}

std::optional<std::string> MemorySettingsStore::readString(const std::string& key,
                                                           const std::string& name) const {
  const StoredValue* v = find(key, name);
  if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
  return std::get<std::string>(*v);
}

bool MemorySettingsStore::writeBool(const std::string& key, const std::string& name, bool v) {
  // Booleans are stored as Integer 0/1, so readInteger returns 0 or 1 for them.
  keys_[key][name] = v ? 1 : 0;
  return true;
}

bool MemorySettingsStore::writeInteger(const std::string& key, const std::string& name, int v) {
  keys_[key][name] = v;
  return true;
}

bool MemorySettingsStore::writeString(const std::string& key, const std::string& name, const std::string& v) {
  keys_[key][name] = v;
  return true;
}

// --- INI file ---

namespace {

// Backslash is doubled so that each escape stays unambiguous: a text holding a TAB is written as a
// backslash followed by "t", while a real backslash followed by "t" is written with two
// backslashes. Other characters, including "=" and ";", pass unchanged.
std::string escapeValue(const std::string& v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Inverse of escapeValue. A trailing lone backslash or an escape other than \\, \t, \n and \r
// yields nothing, which makes the constructor report the line as unreadable.
std::optional<std::string> unescapeValue(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\') {
      out += v[i];
      continue;
    }
    if (++i >= v.size()) return std::nullopt;
    switch (v[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string trimmed(const std::string& s) {
  // Only spaces and TABs are trimmed; other control characters stay.
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::string path) : path_(std::move(path)) {
  const auto bytes = readBinaryFile(path_);
  // An absent file is not a problem: the store starts empty. An undecodable file records one
  // problem and loads no keys at all.
  if (!bytes) return;  // no file yet: no keys
  std::vector<std::string> lines;
  try {
    lines = splitLines(decodeText(*bytes, path_).text);
  } catch (const TextFileError& e) {
    problems_.push_back(e.what());
    return;
  }
  // -1 means no valid section yet; data lines met then are reported and dropped.
  int section = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = trimmed(lines[i]);
    // Line numbers in problem messages start at 1.
    const std::string where = path_ + ":" + std::to_string(i + 1) + ": ";
    // Comments are recognized only when ";" or "#" is the first non-blank character.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        problems_.push_back(where + "节名缺少 ]");
        // After a broken header its lines are reported instead of being filed under the previous
        // section.
        section = -1;
        continue;
      }
      const std::string key = line.substr(1, line.size() - 2);
      // createKey adds the section only when new, so a repeated header reopens the earlier section
      // and its lines merge into it.
      createKey(key);
      for (std::size_t s = 0; s < sections_.size(); ++s)
        if (sections_[s].first == key) section = static_cast<int>(s);
      continue;
    }
    const auto eq = lines[i].find('=');
    if (eq == std::string::npos || section < 0) {
      problems_.push_back(where + (section < 0 ? "数据不在任何节中" : "缺少 ="));
      continue;
    }
    // The name is trimmed, but the search for "=" and the value use the untrimmed line.
    const std::string name = trimmed(lines[i].substr(0, eq));
    // The value is taken as written: a separator may be a single blank.
    const auto value = unescapeValue(lines[i].substr(eq + 1));
    if (name.empty() || !value) {
      problems_.push_back(where + "数据无法读取");
      continue;
    }
    // A name repeated within a section overwrites the earlier value, because writeString replaces
    // an existing name.
    writeString(sections_[static_cast<std::size_t>(section)].first, name, *value);
  }
}

const std::string* IniSettingsStore::find(const std::string& key, const std::string& name) const {
  // Linear search with exact, case-sensitive comparison of key and name.
  for (const auto& [k, values] : sections_) {
    if (k != key) continue;
    for (const auto& [n, v] : values)
      if (n == name) return &v;
  }
  return nullptr;
}

bool IniSettingsStore::keyExists(const std::string& key) const {
  for (const auto& s : sections_)
    if (s.first == key) return true;
  return false;
}

bool IniSettingsStore::createKey(const std::string& key) {
  if (!keyExists(key)) sections_.emplace_back(key, std::vector<std::pair<std::string, std::string>>{});
  return true;
}

std::optional<bool> IniSettingsStore::readBool(const std::string& key, const std::string& name) const {
  const std::string* v = find(key, name);
  if (!v) return std::nullopt;
  // Only "true", "1", "false" and "0" are accepted after trimming; "True" or "yes" read as
  // missing.
  const std::string t = trimmed(*v);
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0") return false;
  return std::nullopt;
}

std::optional<int> IniSettingsStore::readInteger(const std::string& key, const std::string& name) const {
  const std::string* v = find(key, name);
  if (!v) return std::nullopt;
  const auto i = parseInteger(*v);
  // Values outside the 32-bit range count as missing rather than being cut down.
  if (!i || *i < INT32_MIN || *i > INT32_MAX) return std::nullopt;
  return static_cast<int>(*i);
}

std::optional<std::string> IniSettingsStore::readString(const std::string& key,
                                                        const std::string& name) const {
  const std::string* v = find(key, name);
  if (!v) return std::nullopt;
  return *v;
}

bool IniSettingsStore::writeBool(const std::string& key, const std::string& name, bool v) {
  return writeString(key, name, v ? "true" : "false");
}

bool IniSettingsStore::writeInteger(const std::string& key, const std::string& name, int v) {
  return writeString(key, name, std::to_string(v));
}

bool IniSettingsStore::writeString(const std::string& key, const std::string& name, const std::string& v) {
  // Ensures the section exists, so the loop below always finds it and appends a new name at its
  // end.
  createKey(key);
  for (auto& [k, values] : sections_) {
    if (k != key) continue;
    for (auto& [n, old] : values)
      if (n == name) {
        old = v;
        return true;
      }
    values.emplace_back(name, v);
  }
  return true;
}

// Sections are separated by a blank line; empty sections are still written as headers. Comments
// and the lines listed in problems_ are not kept.
bool IniSettingsStore::flush() {
  std::string out;
  for (const auto& [key, values] : sections_) {
    if (!out.empty()) out += '\n';
    out += "[" + key + "]\n";
    for (const auto& [n, v] : values) out += n + "=" + escapeValue(v) + "\n";
  }
  return writeFileAtomic(path_, out);
}

}  // namespace orvik
