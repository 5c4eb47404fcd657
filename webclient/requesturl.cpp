/*
 * Builds request URLs, hashes text and tags requests with a type number that can be read back
 * later.
 */
#include "webclient/requesturl.h"

#include "webclient/httprequesttype.h"

#include <QCryptographicHash>
#include <QNetworkRequest>

QString trim_site_url(const QString& site)
{
    // Takes off one separator at most: "a//" becomes "a/".
    if (site.endsWith(QLatin1Char('/')) || site.endsWith(QLatin1Char('\\')))
        return site.left(site.size() - 1);
    return site;
}

QUrl build_request_url(const QString& site, const QString& path, const QueryItems& items)
{
    QUrl url(trim_site_url(site) + path, QUrl::TolerantMode);
    if (items.isEmpty())
        return url;
    QByteArray query;
    for (const auto& item : items) {
        if (!query.isEmpty())
            query += '&';
        // Encoding each part before joining keeps separators inside values apart from real ones:
        // "a&b=c" is sent as "a%26b%3Dc".
        query += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString md5_hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void set_request_type_tag(QNetworkRequest* request, int type)
{
    // The type serves as both attribute number and value; request_type_tag searches by the number.
    request->setAttribute(QNetworkRequest::Attribute(type), type);
}

int request_type_tag(const QNetworkRequest& request)
{
    // The lowest tagged number wins; 0 means no tag between First and Last.
    for (int n = HttpRequestType::First; n <= HttpRequestType::Last; ++n) {
        const QVariant tag = request.attribute(QNetworkRequest::Attribute(n));
        if (tag.isValid())
            return n;
    }
    return 0;
}
