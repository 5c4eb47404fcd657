/*
 * Updates one text member of a JSON file by parsing the whole content and writing it back in
 * place, and separately hands out avatar colours in rotation.
 */
#include "webclient/jsonfile.h"

#include "webclient/jsonfields.h"

#include <QFile>

void write_json_value(const QString& path, const QString& key, const QString& value)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    Json::Value root;
    if (!jsonfields::parse_root(QString::fromUtf8(file.readAll()), &root))
        return;
    if (!root.isObject() && !root.isNull())
        return;
    const QByteArray name = key.toUtf8();
    const QByteArray text = value.toUtf8();
    root[std::string(name.constData(), size_t(name.size()))] =
        Json::Value(text.constData(), text.constData() + text.size());
    const std::string styled = root.toStyledString();
    // Reading left the position at the end, so writing here without the seek would append a second
    // document.
    if (!file.seek(0))
        return;
    file.write(styled.data(), qint64(styled.size()));
    // Cuts off the old tail: when 100 bytes shrink to 80, the last 20 would otherwise follow the
    // new JSON.
    file.resize(qint64(styled.size()));
}

QString next_avatar_color()
{
    static const char* const colors[] = {"rgb(255,214,200)", "rgb(15,214,200)", "rgb(25,214,50)", "rgb(100,120,200)"};
    static int next = 0;
    // The fifth call finds next at 4 and starts over; the counter has no lock.
    if (next > 3)
        next = 0;
    return QString::fromLatin1(colors[next++]);
}
