// The meeting's host rules, as plain functions: the in-process engine and the room
// server ask the same ones, so a rule reads the same wherever a meeting is held.
// Results are the engine's result codes (orv/orvtypes.h).
#pragma once

#include "orv/orvtypes.h"

#include <string>

namespace orvrules {

// Application-data keys that only the host may set.
bool is_host_key(const std::string& key);

// Whether a participant may set key to value: kOk, kErrInvalidArgument for an
// empty key, kErrNotPermitted for a host key set by another than the host (an empty
// from is the server itself, which may set anything). host is
// the current host (empty when nobody is); current is the key's value as it stands.
// The first claim of "meeting_host" when there is no host is accepted, and a
// participant may drop a "meeting_focusVideo" that names itself.
kovi::orv::Result app_data_refusal(const std::string& host, const std::string& from, const std::string& key,
                                   const std::string& value, const std::string& current);

// A room-data command that lowers raised hands: Base64 of a JSON object whose
// integer "cmd" is 100 or 101. Only the host may send one.
bool is_put_down_command(const std::string& bytes);

// Boards. A board is its owner's: only the owner shares, closes or removes it for
// everybody (another participant closing or removing it puts it away for itself
// alone), and nobody makes a board in another's name (kErrNotPermitted; an empty
// owner is the maker's own).
kovi::orv::Result board_open_refusal(const std::string& owner, const std::string& from);
bool owns_board(const std::string& owner, const std::string& from);
// The marks a participant's clear takes: every mark when it owns the board, else
// its own. A single mark is extended or taken back (undo) by its author alone.
bool clear_takes(const std::string& boardOwner, const std::string& from, const std::string& author);
bool may_change_mark(const std::string& author, const std::string& from);

// The room's application data as a list of (key, value) pairs in the order the keys
// were first set: the value of key, empty when unset; setting a key to the empty
// value removes it.
template <class List, class Text>
Text app_value(const List& list, const Text& key)
{
    for (const auto& kv : list)
        if (kv.first == key)
            return kv.second;
    return Text();
}

template <class List, class Text>
void store_app_value(List& list, const Text& key, const Text& value)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == key) {
            if (value == Text())
                list.erase(it);
            else
                it->second = value;
            return;
        }
    }
    if (value != Text())
        list.push_back({key, value});
}

}  // namespace orvrules
