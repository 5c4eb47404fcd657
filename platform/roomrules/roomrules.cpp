/*
 * Answers permission questions by comparing the names passed in, and keeps no state of its own, so
 * the caller must supply the current host, owner or value each time. Application data is judged by
 * key, raised-hand commands by their decoded content, and boards and marks by who owns or drew
 * them.
 */
#include "roomrules.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvrules {

namespace {

const char* const kHostKeys[] = {"meeting_host", "meeting_muteAudioAll", "meeting_forbiddenCameraAll",
                                 "meeting_lock", "meeting_focusVideo", "meeting_lecturer",
                                 "meeting_serverRecord"};

}  // namespace

bool is_host_key(const std::string& key)
{
    for (const char* k : kHostKeys)
        if (key == k)
            return true;
    return false;
}

kovi::orv::Result app_data_refusal(const std::string& host, const std::string& from, const std::string& key,
                                   const std::string& value, const std::string& current)
{
    if (key.empty())
        return kovi::orv::kErrInvalidArgument;
    // Ordinary keys are open to everybody; the checks below see only host keys set by a named
    // participant who is not the host.
    if (!is_host_key(key) || from.empty() || from == host)
        return kovi::orv::kOk;
    if (key == "meeting_host" && host.empty())
        return kovi::orv::kOk;  // the first claim of the role
    // With current "u2", sender "u2" may set the empty value, but setting "u3" is refused.
    if (key == "meeting_focusVideo" && value.empty() && current == from)
        return kovi::orv::kOk;  // a participant may drop the focus on itself
    return kovi::orv::kErrNotPermitted;
}

bool is_put_down_command(const std::string& bytes)
{
    const QByteArray raw = QByteArray::fromStdString(bytes);
    // Strict decoding: by default Qt skips characters outside the alphabet, and text that is not
    // Base64 could pass as a command.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (!doc.isObject())
        return false;
    const QJsonValue cmd = doc.object().value("cmd");
    // The number 100 matches, while 100.5 and the string "100" do not.
    return cmd.isDouble() && (cmd.toDouble() == 100 || cmd.toDouble() == 101);
}

kovi::orv::Result board_open_refusal(const std::string& owner, const std::string& from)
{
    return owner.empty() || owns_board(owner, from) ? kovi::orv::kOk : kovi::orv::kErrNotPermitted;
}

bool owns_board(const std::string& owner, const std::string& from)
{
    // Without the first test an empty sender would own a board whose owner is empty. Unlike in
    // app_data_refusal, an empty sender has no special rights here.
    return !from.empty() && owner == from;
}

bool clear_takes(const std::string& boardOwner, const std::string& from, const std::string& author)
{
    // Asked once per mark: on a board of "a", a clear by "b" takes the marks of "b" and leaves
    // those of "c".
    return owns_board(boardOwner, from) || may_change_mark(author, from);
}

bool may_change_mark(const std::string& author, const std::string& from)
{
    return !from.empty() && author == from;
}

}  // namespace orvrules
