/*
 * Turns the values handed in into texts, lists, addresses and choices, and keeps no state between
 * calls, so no order of calls is needed. Class records are sorted for display by one function,
 * while held_room_ids draws from them the rooms that is_held_room_recording_folder matches folder
 * names against. room_road and join_flags settle how a request for a room goes on and with which
 * options.
 */
#include "home/homerules.h"

#include "shell/apputils.h"
#include "shell/loginjoin.h"

#include <QLocale>
#include <QTextCodec>
#include <QUrlQuery>

#include <algorithm>

QString shown_user_name(const QString& name)
{
    // Without the codec the local 8-bit form is counted instead. Eight Chinese characters make 16
    // bytes in GB18030, so they are cut to seven (14 bytes) and the dots.
    QTextCodec* codec = QTextCodec::codecForName("GB18030");
    const int bytes = codec ? codec->fromUnicode(name).size() : name.toLocal8Bit().size();
    if (bytes < 15)
        return name;
    return limit_text_bytes(name, 14) + QStringLiteral("...");
}

QVector<InviteMeetingInfo> sorted_classes(QVector<InviteMeetingInfo> classes)
{
    // The stable sort keeps classes with the same start in the order received. Text order equals
    // time order as long as the numbers have the same count of digits.
    std::stable_sort(classes.begin(), classes.end(), [](const InviteMeetingInfo& a, const InviteMeetingInfo& b) {
        return a.start_time < b.start_time;
    });
    return classes;
}

QDateTime class_time(const QString& seconds)
{
    bool ok = false;
    const qulonglong value = seconds.toULongLong(&ok, 10);
    return QDateTime::fromSecsSinceEpoch(ok ? qint64(value) : 0, Qt::LocalTime);
}

QString class_date_text(const QDateTime& start, const QDate& today)
{
    const QLocale chinese = ui_locale();
    const QString format = QStringLiteral("yyyy.MM.dd dddd");
    const QString date = chinese.toString(start.date(), format);
    if (date == chinese.toString(today, format))
        return QString::fromUtf8("今天");
    return date;
}

QString class_time_text(const QDateTime& start, const QDateTime& end)
{
    // Chinese puts the half of the day before the time.
    const QLocale chinese = ui_locale();
    const QString format = QStringLiteral("APhh:mm");
    return chinese.toString(start.time(), format) + QString::fromUtf8(" 到 ") + chinese.toString(end.time(), format);
}

bool is_room_recording_folder(const QString& folderName, const QString& roomId)
{
    // An empty id would make the prefix "MIX__", which belongs to no room.
    if (roomId.isEmpty())
        return false;
    for (const char* kind : {"MIX_", "SCR_"}) {
        // The closing underscore keeps room 12 from claiming "MIX_123_a".
        if (folderName.startsWith(QLatin1String(kind) + roomId + QLatin1Char('_')))
            return true;
    }
    return false;
}

QStringList held_room_ids(const QString& ownRoomId, const QVector<InviteMeetingInfo>& classes,
                          const QString& userId)
{
    QStringList rooms;
    if (!ownRoomId.isEmpty())
        rooms << ownRoomId;
    for (const InviteMeetingInfo& info : classes) {
        // An empty user id would equal an empty owner id, so it claims no class.
        if (!userId.isEmpty() && info.owner_id == userId && !info.room_id.isEmpty() && !rooms.contains(info.room_id))
            rooms << info.room_id;
    }
    return rooms;
}

bool is_held_room_recording_folder(const QString& folderName, const QStringList& rooms)
{
    for (const QString& room : rooms) {
        if (is_room_recording_folder(folderName, room))
            return true;
    }
    return false;
}

int stored_choice(int stored, int shownIndex)
{
    return shownIndex < 0 ? stored : shownIndex;
}

QUrl admin_page_url(const QString& site, const QString& sessionId)
{
    QUrl url(site + QStringLiteral("/my_admin"), QUrl::TolerantMode);
    QUrlQuery query;
    // Encoded beforehand, so that "&" or "+" stays inside the value: "a+b" goes in as "a%2Bb".
    query.addQueryItem(QStringLiteral("sso"), QString::fromLatin1(QUrl::toPercentEncoding(sessionId)));
    url.setQuery(query);
    return url;
}

RoomRoad room_road(bool inMeeting, bool engineTooOld)
{
    // Tested first: an open meeting is brought forward even when the engine is too old.
    if (inMeeting)
        return RoomRoad::ActivateMeeting;
    return engineTooOld ? RoomRoad::Relogin : RoomRoad::RequestParams;
}

JoinFlags join_flags(bool directJoin, const ParamInfo& params, bool pageCamera, bool pageMicrophone,
                     bool pageConfirmLeave)
{
    JoinFlags flags;
    flags.camera = directJoin ? params.is_host_video_on : pageCamera;
    flags.microphone = directJoin ? params.is_host_audio_on : pageMicrophone;
    flags.confirmLeave = pageConfirmLeave;
    return flags;
}
