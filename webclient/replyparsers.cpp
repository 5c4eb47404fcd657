/*
 * Turns JSON bodies of the web service into reply records. Each parser opens the body through
 * replyopening, which reads ret and sometimes msg; most then stop at a non-zero ret and count that
 * as parsed, while ret 0 leads on to the payload. Required fields are read in short-circuit
 * chains, so the first unreadable one ends the parse and failed() turns a ret of 0 into -1. Lists
 * are appended to and not cleared first, so callers should pass a fresh record.
 */
#include "webclient/replyparsers.h"

#include "webclient/jsonfields.h"
#include "webclient/replyopening.h"

using namespace jsonfields;

namespace {

using replyopening::failed;
using replyopening::open_reply;
using replyopening::open_reply_msg;

// Replies of "ret" and "msg" alone.
template <class Record>
bool parse_ret_msg(const QString& json, Record* out, QString* error, const char* unreadable)
{
    Json::Value root;
    // Both fields are read whatever ret is, so a refusal that carries a msg returns true.
    return open_reply_msg(json, &root, out, error, unreadable);
}

}  // namespace

bool parse_login_respond(const QString& json, LoginRespond* out, QString* error)
{
    Json::Value root;
    if (!open_reply(json, &root, out, error, "解析logindata失败"))
        return false;
    // A refusal must bring a readable msg. If it does not, the result is false, but failed()
    // replaces only a 0, so a ret of 5 stays 5.
    if (out->ret != 0)
        return read_text(root, "msg", &out->msg, error) || failed(out);
    if (!read_text(root, "name", &out->name, error) || !read_text(root, "room_id", &out->room_id, error)
        || !read_text(root, "room_token", &out->room_token, error)
        || !read_text(root, "session_id", &out->session_id, error)
        || !read_id_text(root, "user_id", &out->user_id, error)
        || !read_id_text(root, "site_id", &out->site_id, error))
        return failed(out);
    // The result is not checked: a login without a usable server list still succeeds.
    read_optional_texts(root, "room_servers", &out->room_servers);
    return true;
}

bool parse_update_info(const QString& json, UpdateInfo* out, QString* error)
{
    Json::Value root;
    if (!open_reply(json, &root, out, error, "解析updateinfo失败"))
        return false;
    // As in the login reply, msg is read for a refusal alone and stays empty in a fresh record
    // when ret is 0.
    if (out->ret != 0)
        return read_text(root, "msg", &out->msg, error) || failed(out);
    if (!read_text(root, "last_version", &out->last_version, error)
        || !read_bool(root, "must_upgrade", &out->must_upgrade, error)
        || !read_bool(root, "need_upgrade", &out->need_upgrade, error))
        return failed(out);
    return true;
}

bool parse_room_token(const QString& json, RoomToken* out, QString* error)
{
    Json::Value root;
    if (!open_reply(json, &root, out, error, "解析roomtoken失败"))
        return false;
    // A refusal ends here without reading msg, so ret is all the caller learns about it.
    if (out->ret != 0)
        return true;
    if (!read_text(root, "name", &out->name, error) || !read_text(root, "room_id", &out->room_id, error)
        || !read_text(root, "room_token", &out->room_token, error)
        || !read_text(root, "site_id", &out->site_id, error) || !read_text(root, "user_id", &out->user_id, error))
        return failed(out);
    read_optional_texts(root, "room_servers", &out->room_servers);
    return true;
}

bool parse_enum_bit_data(const QString& json, EnumBitData* out, QString* error)
{
    Json::Value root;
    if (!open_reply(json, &root, out, error, "解析enum_bit_data失败"))
        return false;
    // The check stands before the read of msg, so a refusal without a msg is still accepted; with
    // ret 0 msg is required.
    if (out->ret != 0)
        return true;
    if (!read_text(root, "msg", &out->msg, error))
        return failed(out);
    const Json::Value* data = member(root, "enum_bit_data");
    if (!data || !data->isObject())
        return failed(out, error, "无法解析enum_bit_data字段");
    // The outer enum_bit_data object is required, proto_type is not: if it is absent or no object,
    // the parse succeeds and adds no entries.
    const Json::Value* types = member(*data, "proto_type");
    if (types && types->isObject()) {
        for (auto it = types->begin(); it != types->end(); ++it) {
            // Members that are not integers in int range are skipped, which also keeps asInt from
            // throwing. {"a": 1, "b": "x"} adds just a = 1.
            if (it->isInt())
                out->enum_bit_data.insert(QString::fromStdString(it.name()), it->asInt());
        }
    }
    return true;
}

bool parse_outgoing_devs(const QString& json, OutgoingDevs* out, QString* error)
{
    Json::Value root;
    if (!open_reply(json, &root, out, error, "解析outgoingdevs失败"))
        return false;
    if (out->ret != 0)
        return true;
    if (!read_text(root, "msg", &out->msg, error))
        return failed(out);
    const Json::Value* data = member(root, "data");
    if (!data || !data->isArray())
        return failed(out, error, "获取外部设备，无法解析data字段");
    // One unreadable device fails the whole reply, though the devices before it are already in
    // out->data.
    for (Json::ArrayIndex i = 0; i < data->size(); ++i) {
        const Json::Value& item = (*data)[i];
        OutgoingDevice device;
        // A null element skips the reads and is appended as a default device, with empty texts and
        // protocol_type 0. [null, {...}] therefore gives two entries, and positions still match
        // the JSON array.
        if (!item.isNull()) {
            if (!read_text(item, "device_type", &device.device_type, error)
                || !read_id_text(item, "id", &device.id, error)
                || !read_id_text(item, "site_id", &device.site_id, error)
                || !read_text(item, "name", &device.name, error)
                || !read_int(item, "protocol_type", &device.protocol_type, error))
                return failed(out);
        }
        out->data.append(device);
    }
    return true;
}

bool parse_invite_dev_respond(const QString& json, InviteDevRespond* out, QString* error)
{
    Json::Value root;
    // There is no early return for a non-zero ret here: device_id is required for refusals too.
    // Calling failed() again after open_reply has failed changes nothing, as ret is already
    // non-zero by then.
    if (!open_reply(json, &root, out, error, "解析invitedevice失败")
        || !read_id_text(root, "device_id", &out->device_id, error))
        return failed(out);
    // The service's own words for a refusal, when it gives them.
    read_optional_text(root, "msg", &out->msg);
    return true;
}

// This parser and the three after it differ only in the record type and in the text reported for a
// body that is no JSON.
bool parse_pass_validate(const QString& json, PassValidate* out, QString* error)
{
    return parse_ret_msg(json, out, error, "解析passvalidate失败");
}

bool parse_room_lock(const QString& json, RoomLock* out, QString* error)
{
    return parse_ret_msg(json, out, error, "解析roomlock失败");
}

bool parse_refresh_session(const QString& json, RefreshSession* out, QString* error)
{
    return parse_ret_msg(json, out, error, "解析refreshsession失败");
}

bool parse_destroy_live_respond(const QString& json, DestroyLiveRespond* out, QString* error)
{
    return parse_ret_msg(json, out, error, "解析destroylive失败");
}

bool parse_create_live_respond(const QString& json, CreateLiveRespond* out, QString* error)
{
    Json::Value root;
    if (!open_reply(json, &root, out, error, "解析createlive失败"))
        return false;
    // A refusal has its msg at the top level of the reply, while a success has it inside data,
    // hence the two separate reads of the same field.
    if (out->ret != 0)
        return read_text(root, "msg", &out->msg, error) || failed(out);
    const Json::Value* data = member(root, "data");
    if (!data || !data->isObject())
        return failed(out, error, "获取直播信息，无法解析data字段");
    // All five texts are required, so a live stream that lacks one of its URLs is reported as a
    // failed parse with ret -1.
    if (!read_text(*data, "msg", &out->msg, error) || !read_text(*data, "id", &out->id, error)
        || !read_text(*data, "rtmp_url", &out->rtmp_url, error) || !read_text(*data, "hls_url", &out->hls_url, error)
        || !read_text(*data, "publish_url", &out->publish_url, error))
        return failed(out);
    return true;
}

bool parse_get_room_live_respond(const QString& json, GetRoomLiveRespond* out, QString* error)
{
    Json::Value root;
    if (!open_reply_msg(json, &root, out, error, "解析直播列表失败"))
        return false;
    // msg has been read by now, for refusals too; data is demanded only when ret is 0.
    if (out->ret != 0)
        return true;
    const Json::Value* data = member(root, "data");
    if (!data || !data->isArray())
        return failed(out, error, "获取直播列表，无法解析data字段");
    for (Json::ArrayIndex i = 0; i < data->size(); ++i) {
        const Json::Value& item = (*data)[i];
        RoomLiveInfo live;
        // Null elements get no special treatment here, unlike in parse_outgoing_devs; they go
        // through the same required reads. A failure leaves the earlier entries in out->data, so
        // check the result before using the list.
        if (!read_text(item, "id", &live.id, error) || !read_text(item, "rtmp_url", &live.rtmp_url, error)
            || !read_text(item, "hls_url", &live.hls_url, error) || !read_text(item, "room_id", &live.room_id, error))
            return failed(out);
        out->data.append(live);
    }
    return true;
}

bool parse_get_invite_list_respond(const QString& json, GetInviteListRespond* out, QString* error)
{
    Json::Value root;
    if (!open_reply_msg(json, &root, out, error, "解析会议列表失败"))
        return false;
    if (out->ret != 0)
        return true;
    const Json::Value* data = member(root, "data");
    if (!data || !data->isObject())
        return failed(out, error, "获取会议列表，无法解析data字段");
    const Json::Value* rooms = member(*data, "room_list");
    // A missing or non-array room_list counts as success with no meetings added, whereas a missing
    // data object above is an error.
    if (!rooms || !rooms->isArray())
        return true;
    for (Json::ArrayIndex i = 0; i < rooms->size(); ++i) {
        const Json::Value& item = (*rooms)[i];
        InviteMeetingInfo meeting;
        // The times are taken over as text, with no check of their format or order. One unreadable
        // field in one meeting fails the whole reply.
        if (!read_text(item, "room_id", &meeting.room_id, error) || !read_text(item, "owner_id", &meeting.owner_id, error)
            || !read_text(item, "start_time", &meeting.start_time, error)
            || !read_text(item, "end_time", &meeting.end_time, error) || !read_text(item, "topic", &meeting.topic, error)
            || !read_text(item, "description", &meeting.description, error)
            || !read_text(item, "host_id", &meeting.host_id, error))
            return failed(out);
        out->room_list.append(meeting);
    }
    return true;
}
