/*
 * Maps the program's backslash key paths and value names onto a QSettings object. group() turns a
 * key into a slash-separated group below the program's own root, path() adds the value name, and
 * every read and write goes through that path. A read returns nullopt when the value is absent,
 * and also when a bool or integer cannot be parsed from its text. A write reports only whether the
 * store is writable; flush() syncs and reports whether that worked.
 */
#include "gui/qt_settings_store.h"

#include <QRegularExpression>

namespace orvik::gui {

// The default store uses the platform's usual per-user location for the organisation and
// application names; the INI constructor keeps everything in one plain file instead.
QtSettingsStore::QtSettingsStore() : settings_(std::make_unique<QSettings>("tessan", "orvik")) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QString QtSettingsStore::group(const std::string& key) {
  QString k = QString::fromStdString(key);
  // Separators are unified first, so the case-insensitive prefix test below matches a key written
  // with either kind of slash.
  k.replace('\\', '/');
  const QString prefix = "/Software/tessan/orvik/";
  if (k.startsWith(prefix, Qt::CaseInsensitive)) k = k.mid(prefix.size());
  while (k.startsWith('/')) k.remove(0, 1);
  return k;
}

QString QtSettingsStore::path(const std::string& key, const std::string& name) const {
  return group(key) + "/" + QString::fromStdString(name);
}

bool QtSettingsStore::keyExists(const std::string& key) const {
  // A key exists once it has a value or its marker; QSettings has no empty groups of its own.
  const QString g = group(key);
  // The pattern ends with a slash, so a key "options" does not count a sibling group such as
  // "options2" as its own.
  return settings_->contains(g + "/.created") ||
         !settings_->allKeys()
              .filter(QRegularExpression("^" + QRegularExpression::escape(g) + "/"))
              .isEmpty();
}

bool QtSettingsStore::createKey(const std::string& key) {
  // The marker value lets keyExists see a key that has been created but holds no values yet.
  settings_->setValue(group(key) + "/.created", true);
  return settings_->isWritable();
}

std::optional<bool> QtSettingsStore::readBool(const std::string& key, const std::string& name) const {
  const QVariant v = settings_->value(path(key, name));
  if (!v.isValid()) return std::nullopt;
  // An INI file holds only text, so bools are compared as text. Any text other than true, false, 1
  // or 0 gives nullopt rather than false.
  const QString s = v.toString().trimmed().toLower();
  if (s == "true" || s == "1") return true;
  if (s == "false" || s == "0") return false;
  return std::nullopt;
}

std::optional<int> QtSettingsStore::readInteger(const std::string& key, const std::string& name) const {
  const QVariant v = settings_->value(path(key, name));
  if (!v.isValid()) return std::nullopt;
  bool ok = false;
  // Surrounding spaces are ignored: " 12 " gives 12, while "1.5" or "abc" give nullopt.
  const int i = v.toString().trimmed().toInt(&ok);
  return ok ? std::optional<int>(i) : std::nullopt;
}

std::optional<std::string> QtSettingsStore::readString(const std::string& key,
                                                       const std::string& name) const {
  const QVariant v = settings_->value(path(key, name));
  if (!v.isValid()) return std::nullopt;
  return v.toString().toStdString();
}

bool QtSettingsStore::writeBool(const std::string& key, const std::string& name, bool v) {
  // isWritable says whether the store accepts writes, not that this value has reached the disk;
  // only flush reports that.
  settings_->setValue(path(key, name), v);
  return settings_->isWritable();
}

bool QtSettingsStore::writeInteger(const std::string& key, const std::string& name, int v) {
  settings_->setValue(path(key, name), v);
  return settings_->isWritable();
}

bool QtSettingsStore::writeString(const std::string& key, const std::string& name, const std::string& v) {
  settings_->setValue(path(key, name), QString::fromStdString(v));
  return settings_->isWritable();
}

bool QtSettingsStore::flush() {
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

}  // namespace orvik::gui
