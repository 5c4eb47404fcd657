/*
 * Decides from a close reason's number how the closing is handled and which text it shows.
 * close_handling() and close_message() both go through row_of() over one table, so a reason added
 * there serves both. A reason without a row is handled as Ask.
 */
#include "room/closereason.h"

#include "shell/apputils.h"

namespace {

// One row per listed reason: the text is looked up by key, or given as it is.
struct CloseReasonRow {
    int reason;
    CloseHandling handling;
    const char* textKey;
    const char* literal;
};

// A Message row sets either textKey or literal, a Silent row neither; close_message() would prefer
// the key if both were set.
const CloseReasonRow kCloseReasons[] = {
    {CloseKickedOut, CloseHandling::Message, "orv3.meeting.tip.kicked_out_notify", nullptr},
    {CloseMeetingEnded, CloseHandling::Message, "orv3.meeting.tip.meeting_ended_notify", nullptr},
    {CloseRelogin, CloseHandling::Message, "orv3.meeting.tip.relogin_notify", nullptr},
    {CloseUdpUnreachable, CloseHandling::Message, nullptr, "UDP is not accessible"},
    {CloseConnectionLost, CloseHandling::Message, "orv3.join.fail.connect_server", nullptr},
    {CloseSessionExpired, CloseHandling::Message, nullptr, "登录失效，请重新登录！"},
    {CloseSilent, CloseHandling::Silent, nullptr, nullptr},
    {CloseForNewJoin, CloseHandling::Silent, nullptr, nullptr},
};

const CloseReasonRow* row_of(int reason)
{
    for (const CloseReasonRow& row : kCloseReasons)
        if (row.reason == reason)
            return &row;
    return nullptr;
}

}  // namespace

CloseHandling close_handling(int reason)
{
    const CloseReasonRow* row = row_of(reason);
    return row ? row->handling : CloseHandling::Ask;
}

QString close_message(int reason)
{
    const CloseReasonRow* row = row_of(reason);
    if (row && row->textKey)
        return get_string_var(row->textKey);
    if (row && row->literal)
        return QString::fromUtf8(row->literal);
    if (row)
        return QString();
    // Unlisted reason: the general text names it by putting its number in place of %1.
    return get_string_var("orv3.meeting.tip.removed_notify").replace("%1", QString::number(reason));
}
