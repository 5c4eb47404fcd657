// The home window's rules as plain functions: the shown user name, the order and the
// texts of the class list, which folders are recordings of the rooms the user holds, the address
// of the administration page, the road a room request takes, the join options and
// what the settings page stores.
#pragma once

#include "webclient/replyrecords.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

// The name as the user label shows it: whole while its GB18030 form is shorter than
// 15 bytes, else cut to at most 14 bytes (whole characters) and "..." appended.
QString shown_user_name(const QString& name);

// The classes in list order: ascending by start time compared as text.
QVector<InviteMeetingInfo> sorted_classes(QVector<InviteMeetingInfo> classes);

// A start or end time of the service (Unix seconds as decimal text; a text that is
// no unsigned number reads as 0) in local time.
QDateTime class_time(const QString& seconds);
// "今天" for a start on today, else the date as "yyyy.MM.dd dddd" with the Chinese
// weekday name ("2030.03.04 星期一").
QString class_date_text(const QDateTime& start, const QDate& today);
// "APhh:mm 到 APhh:mm" on the 12-hour clock with the Chinese marks
// ("下午02:05 到 下午03:30"), whatever the system's locale is.
QString class_time_text(const QDateTime& start, const QDateTime& end);

// Whether a folder of the recordings folder holds a recording of the room: its name
// starts with "MIX_" or "SCR_", the room id and "_".
bool is_room_recording_folder(const QString& folderName, const QString& roomId);

// The rooms whose recordings the recordings list shows: the own room, then the room of
// every class of the list that the user owns, each once; empty ids are left out.
QStringList held_room_ids(const QString& ownRoomId, const QVector<InviteMeetingInfo>& classes,
                          const QString& userId);
// Whether a folder holds a recording of one of rooms.
bool is_held_room_recording_folder(const QString& folderName, const QStringList& rooms);

// What a choice of the settings page stores on close: the index shown, or the stored
// value when the page shows none of its choices (the value is outside them: a choice
// of a later version or of another page) and the user picked none.
int stored_choice(int stored, int shownIndex);

// The web administration page: site + "/my_admin" with the session as "sso".
QUrl admin_page_url(const QString& site, const QString& sessionId);

// The road a request for a room takes.
enum class RoomRoad {
    ActivateMeeting,  // a meeting is open: bring it to the front
    Relogin,          // the engine is too old: sign in again first
    RequestParams,    // fetch the room's parameters
};
RoomRoad room_road(bool inMeeting, bool engineTooOld);

// The options a meeting window is joined with.
struct JoinFlags {
    bool camera = false;
    bool microphone = false;
    bool confirmLeave = false;
};
// A pipe or command-line request takes camera and microphone from the room's host
// settings, a button from the settings page; the leave confirmation always comes
// from the settings page.
JoinFlags join_flags(bool directJoin, const ParamInfo& params, bool pageCamera, bool pageMicrophone,
                     bool pageConfirmLeave);
