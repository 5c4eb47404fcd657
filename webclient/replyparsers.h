// Parsers of the web service's JSON replies, one per reply record. Each returns
// false with a text in *error when the body is no usable answer; a failed parse
// never leaves ret at 0. A non-zero "ret" of the service is no parse failure.
#pragma once

#include "webclient/replyrecords.h"

#include <QString>

bool parse_login_respond(const QString& json, LoginRespond* out, QString* error);
bool parse_update_info(const QString& json, UpdateInfo* out, QString* error);
bool parse_room_token(const QString& json, RoomToken* out, QString* error);
bool parse_enum_bit_data(const QString& json, EnumBitData* out, QString* error);
bool parse_outgoing_devs(const QString& json, OutgoingDevs* out, QString* error);
bool parse_invite_dev_respond(const QString& json, InviteDevRespond* out, QString* error);
bool parse_pass_validate(const QString& json, PassValidate* out, QString* error);
bool parse_room_lock(const QString& json, RoomLock* out, QString* error);
bool parse_refresh_session(const QString& json, RefreshSession* out, QString* error);
bool parse_create_live_respond(const QString& json, CreateLiveRespond* out, QString* error);
bool parse_destroy_live_respond(const QString& json, DestroyLiveRespond* out, QString* error);
bool parse_get_room_live_respond(const QString& json, GetRoomLiveRespond* out, QString* error);
bool parse_get_invite_list_respond(const QString& json, GetInviteListRespond* out, QString* error);
