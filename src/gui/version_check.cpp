/*
 * Fetches a version page once per start call and, when the body parses into a notice, emits
 * newerVersion with its label, hint, address and tag. A blank or invalid address sends no request.
 * A failed request or an unparsable page emits nothing. The network manager is a child of this
 * object.
 */
#include "gui/version_check.h"

#include <QNetworkReply>
#include <QUrl>

namespace orvik::gui {

VersionCheck::VersionCheck(QObject* parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {}

void VersionCheck::start(const QString& address) {
  const QUrl url(address.trimmed());
  if (address.trimmed().isEmpty() || !url.isValid()) return;
  QNetworkReply* reply = net_->get(QNetworkRequest(url));
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    // Scheduling the deletion first frees the reply on every path below, including the early error
    // and no-notice returns.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) return;  // a failed check shows nothing
    const QByteArray page = reply->readAll();
    const auto notice =
        parseVersionPage(std::string_view(page.constData(), static_cast<std::size_t>(page.size())));
    if (!notice) return;
    emit newerVersion(QString::fromStdString(notice->label), QString::fromStdString(notice->hint),
                      QString::fromStdString(notice->address), notice->tag);
  });
}

}  // namespace orvik::gui
