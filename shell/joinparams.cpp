/*
 * Turns key=value text into a map and decides whether that map asks for something. Both parsers
 * feed one loop that splits, logs and stores the pieces, and the two tests read only the map.
 */
#include "shell/joinparams.h"

#include "shell/loginjoin.h"

#include <QDebug>

bool split_pair(const QString& text, QString* key, QString* value)
{
    const QStringList parts = text.split('=', Qt::KeepEmptyParts);
    // "pwd=" keeps its empty second part and passes; "a=b=c" gives three parts and is refused with
    // key and value untouched.
    if (parts.size() != 2)
        return false;
    *key = parts.at(0);
    *value = parts.at(1);
    return true;
}

QString pair_log_line(int index, const QString& piece, const QString& key, const QString& value)
{
    // The raw piece contains the value too, so the line leaves out both for these keys.
    const bool secret = key == QLatin1String("pwd") || key == QLatin1String("sessionId");
    QString line = QStringLiteral("args %1 :").arg(index);
    if (!secret)
        line += QLatin1Char(' ') + piece;
    line += QStringLiteral(" key: ") + key + QStringLiteral(" value:");
    if (!secret)
        line += QLatin1Char(' ') + value;
    return line;
}

JoinMeetingParams parse_pairs(const QStringList& pieces, int firstIndex)
{
    JoinMeetingParams map;
    for (int i = 0; i < pieces.size(); ++i) {
        QString key, value;
        if (!split_pair(pieces.at(i), &key, &value))
            continue;
        qDebug().noquote() << pair_log_line(firstIndex + i, pieces.at(i), key, value);
        map[key] = value;
    }
    return map;
}

JoinMeetingParams parse_command_line(const QStringList& arguments)
{
    return parse_pairs(arguments.mid(1), 1);
}

JoinMeetingParams parse_join_message(const QString& message)
{
    return parse_pairs(message.split('&', Qt::KeepEmptyParts), 0);
}

bool is_actionable_join_request(const JoinMeetingParams& params)
{
    if (params.value(QStringLiteral("uninstall")) == QLatin1String("true"))
        return true;
    if (!params.value(QStringLiteral("sessionId")).isEmpty())
        return true;
    // "123-4567-8901" has 13 characters but 11 digits once the dashes are gone, so the length is
    // measured after removing them.
    QString digits = params.value(QStringLiteral("id")).trimmed();
    digits.remove(QLatin1Char('-'));
    return digits.size() <= kRoomIdMaxDigits && is_room_id_valid(digits);
}

const char kShowRequestMessage[] = "show=true";

bool is_show_request(const JoinMeetingParams& params)
{
    return params.value(QStringLiteral("show")) == QLatin1String("true");
}
