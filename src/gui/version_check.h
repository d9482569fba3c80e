// The start-up look at the maker's version page, made only when an address is configured.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>

#include "shell/version_page.h"

namespace orvik::gui {

class VersionCheck : public QObject {
  Q_OBJECT
 public:
  explicit VersionCheck(QObject* parent = nullptr);
  // Downloads the page in the background; nothing happens for an empty address.
  void start(const QString& address);

 signals:
  void newerVersion(const QString& label, const QString& hint, const QString& address, int tag);

 private:
  QNetworkAccessManager* net_;
};

}  // namespace orvik::gui
