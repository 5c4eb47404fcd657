// Request URLs of the web service: site URL + path + percent-encoded query.
#pragma once

#include <QPair>
#include <QString>
#include <QUrl>
#include <QVector>

using QueryItems = QVector<QPair<QString, QString>>;

// The site URL without one trailing "/" or "\".
QString trim_site_url(const QString& site);

// site (trimmed) + path, then "?" and the items joined by "&" in order, each name
// and value percent-encoded so that no value can add or change a parameter. No
// items: no "?" either.
QUrl build_request_url(const QString& site, const QString& path, const QueryItems& items);

// The MD5 digest of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
QString md5_hex(const QString& text);
