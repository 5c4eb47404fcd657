// The web service's answers as plain value records. Every record starts with
// ret = -1, so one that was never filled reads as a failure.
#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

// Carries the results of the reply parsers to their callers. Some records inherit ret and msg from
// RespondBase, others declare the pair themselves and so do not convert to RespondBase; the
// templates in replyopening work with both because they rely on the member names alone. Structs
// that are list elements have no ret, since success belongs to the reply around them. The
// declarations at the end let the records travel in a QVariant.
struct RespondBase {
    int ret = -1;
    QString msg;
};

// After a parse into a fresh record either msg is filled (refusal) or the other fields are (ret
// 0), not both.
struct LoginRespond {
    int ret = -1;
    QString room_token;
    QString session_id;
    QString name;
    QString user_id;
    QString room_id;
    QString site_id;
    QVector<QString> room_servers;
    QString msg;
};

struct UpdateInfo {
    int ret = -1;
    bool must_upgrade = false;
    bool need_upgrade = false;
    QString msg;
    QString last_version;
};

// parse_room_token leaves msg untouched, whatever ret is.
struct RoomToken {
    int ret = -1;
    QString room_token;
    QVector<QString> room_servers;
    QString name;
    QString room_id;
    QString user_id;
    QString site_id;
    QString msg;
};

// parse_param_info reaches most fields through member pointers to bool, QString or int, so
// changing a field's type means moving it to another table there.
struct ParamInfo {
    int ret = -1;
    QString msg;
    bool is_auto_record = false;
    bool have_dicom = false;
    bool force_used = false;
    bool only_host_desktop_share = false;
    bool only_host_invite_device = false;
    bool is_have_password = false;
    bool is_lock = false;
    // Decides whether the sampling fields, from sampling_time to packet_loss_ratio, are read from
    // the reply.
    bool network_status = false;
    bool is_cloud_record = false;
    bool is_white_board = false;
    bool is_host_video_on = false;
    bool is_host_audio_on = false;
    bool is_user_video_on = false;
    bool is_user_audio_on = false;
    // The one flag that starts as true, so an unfilled record shows it as on.
    bool is_meeting_code_on = true;
    QString video_codec;
    QString audio_codec;
    QString resolution;
    QString videoquality_gallery;
    QString videoquality_center;
    QString videoquality_thumbnail;
    QString record_kind;
    QString room_password;
    int frame_rate = 0;
    int max_bandwidth = 0;
    int min_bandwidth = 0;
    int singlescreen_maxuser_gallery = 0;
    int room_type = 0;
    int sampling_time = 0;
    int sampling_count = 0;
    int loss_scale = 0;
    int signal_level = 0;
    int packet_loss_ratio = 0;
};

struct EnumBitData {
    int ret = -1;
    QString msg;
    // Maps the member names under proto_type to their integer values, iterated in key order.
    QMap<QString, int> enum_bit_data;
};

struct OutgoingDevice {
    QString id;
    QString name;
    QString site_id;
    QString device_type;
    int protocol_type = 0;
};

// Compares all five fields, so a device with the same id but a new name counts as different. A
// field added to OutgoingDevice has to be added here too.
inline bool operator==(const OutgoingDevice& a, const OutgoingDevice& b)
{
    return a.id == b.id && a.name == b.name && a.site_id == b.site_id && a.device_type == b.device_type
           && a.protocol_type == b.protocol_type;
}

struct OutgoingDevs {
    int ret = -1;
    QString msg;
    QVector<OutgoingDevice> data;
};

// device_id is filled for refusals as well, so the caller can tell which device an answer
// concerns.
struct InviteDevRespond : RespondBase {
    QString device_id;
};

// These add no members but are distinct types, each with its own metatype, so a receiver can tell
// the replies apart by type.
struct PassValidate : RespondBase {};
struct RoomLock : RespondBase {};
struct RefreshSession : RespondBase {};
struct DestroyLiveRespond : RespondBase {};

struct CreateLiveRespond {
    int ret = -1;
    QString msg;
    QString id;
    QString rtmp_url;
    QString hls_url;
    QString publish_url;
};

struct RoomLiveInfo {
    QString id;
    QString room_id;
    QString rtmp_url;
    QString hls_url;
};

struct GetRoomLiveRespond : RespondBase {
    QVector<RoomLiveInfo> data;
};

struct InviteMeetingInfo {
    QString room_id;
    QString owner_id;
    QString start_time;
    QString end_time;
    QString topic;
    QString description;
    QString host_id;
};

// An empty room_list with ret 0 can also mean that the reply held no list at all.
struct GetInviteListRespond : RespondBase {
    QVector<InviteMeetingInfo> room_list;
};

// The macro needs complete types, so it follows the definitions. A new record that is to go into a
// QVariant needs a line here.
Q_DECLARE_METATYPE(LoginRespond)
Q_DECLARE_METATYPE(UpdateInfo)
Q_DECLARE_METATYPE(RoomToken)
Q_DECLARE_METATYPE(ParamInfo)
Q_DECLARE_METATYPE(EnumBitData)
Q_DECLARE_METATYPE(OutgoingDevs)
Q_DECLARE_METATYPE(InviteDevRespond)
Q_DECLARE_METATYPE(PassValidate)
Q_DECLARE_METATYPE(RoomLock)
Q_DECLARE_METATYPE(RefreshSession)
Q_DECLARE_METATYPE(DestroyLiveRespond)
Q_DECLARE_METATYPE(CreateLiveRespond)
Q_DECLARE_METATYPE(GetRoomLiveRespond)
Q_DECLARE_METATYPE(InviteMeetingInfo)
Q_DECLARE_METATYPE(GetInviteListRespond)
