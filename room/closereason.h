// Why a meeting closes: the number the room window hands its frame
// (sig_room_levae), the frame keeps as the room window's close reason and hands its
// creator (sig_close_hide), and what the frame does for each.
#pragma once

#include <QString>

enum CloseReason : int {
    CloseByUser = 0,               // the leave button, the screen bar's leave, closing the frame
    CloseKickedOut = 808,          // the server removed the user (a leave indication with 0 too)
    CloseMeetingEnded = 810,       // the host ended the meeting
    CloseRelogin = 804,            // the account signed in elsewhere
    CloseUdpUnreachable = 807,     // the media transport cannot reach the server
    CloseConnectionLost = -1,      // the connection failed for good
    CloseSessionExpired = 10004,   // the web service says the sign-in expired
    CloseSilent = 809,             // leave indication closed without a word
    CloseForNewJoin = 457,         // a new join request replaces this meeting
};

// What the frame does when it closes for a reason.
enum class CloseHandling {
    Ask,      // the leave dialogs (the user's own close and unlisted reasons)
    Message,  // a message, then leave
    Silent,   // leave without any dialog or message
};

CloseHandling close_handling(int reason);
// The message a reason shows: its text for the listed reasons, and for a reason the
// server gave that is not listed the generic removal text with the code.
QString close_message(int reason);
