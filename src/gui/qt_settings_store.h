// The per-user settings store of the desktop program: QSettings("tessan", "orvik") with the key
// paths and value names the program uses everywhere ("\Software\tessan\orvik\options", …).
#pragma once

#include <QSettings>
#include <memory>

#include "shell/settings_store.h"

namespace orvik::gui {

class QtSettingsStore : public SettingsStore {
 public:
  QtSettingsStore();
  // A store on a given INI file (tests).
  explicit QtSettingsStore(const QString& iniFile);

  bool keyExists(const std::string& key) const override;
  bool createKey(const std::string& key) override;
  std::optional<bool> readBool(const std::string& key, const std::string& name) const override;
  std::optional<int> readInteger(const std::string& key, const std::string& name) const override;
  std::optional<std::string> readString(const std::string& key, const std::string& name) const override;
  bool writeBool(const std::string& key, const std::string& name, bool v) override;
  bool writeInteger(const std::string& key, const std::string& name, int v) override;
  bool writeString(const std::string& key, const std::string& name, const std::string& v) override;
  bool flush() override;

  QSettings& settings() { return *settings_; }

 private:
  // "\Software\tessan\orvik\options" → "options"; deeper keys keep their "/"-separated path.
  static QString group(const std::string& key);
  QString path(const std::string& key, const std::string& name) const;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace orvik::gui
