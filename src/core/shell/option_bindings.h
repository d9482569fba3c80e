// Ties the fields of a window's options struct to the value names they are stored under in the
// user settings, so that one list per window drives setting by name, listing, loading and saving.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_helpers.h"
#include "shell/settings_store.h"

namespace orvik {

template <class O>
struct OptionBinding {
  const char* name;
  char kind;  // 'i' Integer, 'b' Boolean, 'f' number kept as text, 's' text
  std::function<bool(O&, std::string_view)> set;
  std::function<std::string(const O&)> get;
};

template <class O>
OptionBinding<O> intOption(const char* name, int O::*f, int lo, int hi) {
  return {name, 'i',
          [f, lo, hi](O& o, std::string_view v) {
            auto x = parseInt(v);
            if (!x || *x < lo || *x > hi) return false;
            o.*f = static_cast<int>(*x);
            return true;
          },
          [f](const O& o) { return std::to_string(o.*f); }};
}

template <class O>
OptionBinding<O> boolOption(const char* name, bool O::*f) {
  return {name, 'b',
          [f](O& o, std::string_view v) {
            std::string t = upperCase(trim(v));
            if (t == "1" || t == "TRUE") {
              o.*f = true;
            } else if (t == "0" || t == "FALSE") {
              o.*f = false;
            } else {
              return false;
            }
            return true;
          },
          [f](const O& o) { return std::string(o.*f ? "1" : "0"); }};
}

template <class O>
OptionBinding<O> floatOption(const char* name, double O::*f, bool positive) {
  return {name, 'f',
          [f, positive](O& o, std::string_view v) {
            auto x = parseFloat(v);
            if (!x || (positive && *x <= 0)) return false;
            o.*f = *x;
            return true;
          },
          [f](const O& o) { return fmtFloatShort(o.*f); }};
}

template <class O>
OptionBinding<O> textOption(const char* name, std::string O::*f) {
  return {name, 's',
          [f](O& o, std::string_view v) {
            o.*f = std::string(v);
            return true;
          },
          [f](const O& o) { return o.*f; }};
}

template <class O>
bool setBoundOption(const std::vector<OptionBinding<O>>& bindings, O& o, std::string_view name,
                    std::string_view value, std::string* error) {
  for (const OptionBinding<O>& b : bindings) {
    if (!sameText(b.name, name)) continue;
    if (b.set(o, value)) return true;
    if (error) *error = "选项 " + std::string(name) + " 的值无效: " + std::string(value);
    return false;
  }
  if (error) *error = "未知选项: " + std::string(name);
  return false;
}

template <class O>
std::vector<std::pair<std::string, std::string>> boundOptionValues(
    const std::vector<OptionBinding<O>>& bindings, const O& o) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const OptionBinding<O>& b : bindings) out.emplace_back(b.name, b.get(o));
  return out;
}

// Reads the stored values into o and returns how many did not fit (they are ignored). With
// stopAtMissing the first missing value ends reading, as a window written by an older version
// stores fewer values; otherwise missing values just keep their default.
template <class O>
int loadBoundOptions(const std::vector<OptionBinding<O>>& bindings, const SettingsStore& store,
                     const std::string& key, O& o, bool stopAtMissing = false) {
  int ignored = 0;
  for (const OptionBinding<O>& b : bindings) {
    std::optional<std::string> text;
    if (b.kind == 'i') {
      if (auto v = store.readInteger(key, b.name)) text = std::to_string(*v);
    } else if (b.kind == 'b') {
      if (auto v = store.readBool(key, b.name)) text = *v ? "1" : "0";
    } else {
      text = store.readString(key, b.name);
    }
    if (!text) {
      if (stopAtMissing) break;
      continue;
    }
    if (!b.set(o, *text)) ++ignored;
  }
  return ignored;
}

// Writes every value; false when the store refused a write.
template <class O>
bool saveBoundOptions(const std::vector<OptionBinding<O>>& bindings, SettingsStore& store,
                      const std::string& key, const O& o) {
  bool ok = store.createKey(key);
  for (const OptionBinding<O>& b : bindings) {
    const std::string v = b.get(o);
    if (b.kind == 'i') {
      ok = store.writeInteger(key, b.name, static_cast<int>(*parseInt(v))) && ok;
    } else if (b.kind == 'b') {
      ok = store.writeBool(key, b.name, v == "1") && ok;
    } else {
      ok = store.writeString(key, b.name, v) && ok;
    }
  }
  return store.flush() && ok;
}

}  // namespace orvik
