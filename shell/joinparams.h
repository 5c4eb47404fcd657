// Join requests from the command line and the local socket: key=value pairs.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

typedef QMap<QString, QString> JoinMeetingParams;

// A pair splits at "=" into exactly two parts (either may be empty).
bool split_pair(const QString& text, QString* key, QString* value);

// The "args" log line of one pair; the values of "pwd" and "sessionId" are left out.
QString pair_log_line(int index, const QString& piece, const QString& key, const QString& value);

// Adds every piece that is a pair (a later key wins), logging each one.
// The first piece is numbered firstIndex in the log.
JoinMeetingParams parse_pairs(const QStringList& pieces, int firstIndex);

// The arguments after the program path.
JoinMeetingParams parse_command_line(const QStringList& arguments);

// One message of the join-request listener: pairs joined by "&".
JoinMeetingParams parse_join_message(const QString& message);

// True when a join request asks for something this client can act on: quitting
// ("uninstall" = "true"), a session ("sessionId" not empty) or a room ("id" a
// room id the join page accepts: digits, dashes allowed, at most 11 digits).
// Requests from the local socket that fail it are dropped unseen.
bool is_actionable_join_request(const JoinMeetingParams& params);

// The message a second start of the program sends to the running one over the local
// socket: bring the window of the current page to the front.
extern const char kShowRequestMessage[];
// True when a request asks for that ("show" = "true").
bool is_show_request(const JoinMeetingParams& params);
