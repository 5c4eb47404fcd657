/*
 * Fills a ParamInfo from the room-parameter reply and derives the gallery grid from it. Tables of
 * JSON key and member pointer drive the reading of flags, texts and numbers, and the first
 * required field that cannot be read ends the parse through failed(), so ret is not left at 0. The
 * grid globals are stored as the last step, so a failed parse or a refusal by the service keeps
 * the former grid.
 */
#include "webclient/paramparser.h"

#include "webclient/jsonfields.h"
#include "webclient/replyopening.h"

#include <cmath>

using namespace jsonfields;
using replyopening::failed;

std::atomic<int> g_gallery_grid_cols{0};
std::atomic<int> g_gallery_grid_rows{0};

int gallery_grid_side(int maxUsers)
{
    // Without this guard a negative count would make sqrt return NaN, whose conversion to int is
    // undefined.
    if (maxUsers <= 0)
        return 0;
    // The cast cuts off the fraction, so side * side does not exceed maxUsers: 10 gives 3 (9
    // tiles), 16 gives 4.
    return int(std::sqrt(double(maxUsers)));
}

bool parse_param_info(const QString& json, ParamInfo* out, QString* error)
{
    Json::Value root;
    if (!replyopening::open_reply_msg(json, &root, out, error, "解析房间参数失败"))
        return false;
    // A refusal is a successful parse: ret and msg are set, the other fields stay as they were.
    // Callers have to look at ret as well as the returned value.
    if (out->ret != 0)
        return true;
    const Json::Value* found = member(root, "data");
    if (!found || !found->isObject())
        return failed(out, error, "获取参数，解析字段data失败");
    const Json::Value& data = *found;

    struct Flag {
        const char* key;
        bool ParamInfo::*field;
        // True ends the parse when the flag cannot be read; for false the outcome of the read is
        // ignored.
        bool required;
    };
    static const Flag flags[] = {
        {"force_used", &ParamInfo::force_used, true},
        {"only_host_desktop_share", &ParamInfo::only_host_desktop_share, true},
        {"only_host_invite_device", &ParamInfo::only_host_invite_device, true},
        {"is_lock", &ParamInfo::is_lock, true},
        {"is_have_password", &ParamInfo::is_have_password, true},
        {"is_auto_record", &ParamInfo::is_auto_record, true},
        {"have_dicom", &ParamInfo::have_dicom, true},
        {"is_cloud_record", &ParamInfo::is_cloud_record, false},
        {"is_white_board", &ParamInfo::is_white_board, false},
        {"is_host_audio_on", &ParamInfo::is_host_audio_on, false},
        {"is_host_video_on", &ParamInfo::is_host_video_on, false},
        {"is_user_audio_on", &ParamInfo::is_user_audio_on, false},
        {"is_user_video_on", &ParamInfo::is_user_video_on, false},
        {"is_meeting_code_on", &ParamInfo::is_meeting_code_on, false},
    };
    for (const Flag& flag : flags) {
        if (flag.required) {
            if (!read_bool(data, flag.key, &(out->*flag.field), error))
                return failed(out);
        } else {
            read_optional_bool(data, flag.key, &(out->*flag.field));
        }
    }

    struct Text {
        const char* key;
        QString ParamInfo::*field;
    };
    static const Text texts[] = {
        {"room_password", &ParamInfo::room_password},
        {"audio_codec", &ParamInfo::audio_codec},
        {"record_kind", &ParamInfo::record_kind},
        {"resolution", &ParamInfo::resolution},
        {"videoquality_center", &ParamInfo::videoquality_center},
        {"videoquality_gallery", &ParamInfo::videoquality_gallery},
        {"videoquality_thumbnail", &ParamInfo::videoquality_thumbnail},
        {"video_codec", &ParamInfo::video_codec},
    };
    // Fields read before a failure stay in *out, so a non-zero ret is what marks such a record as
    // unusable.
    for (const Text& text : texts) {
        if (!read_text(data, text.key, &(out->*text.field), error))
            return failed(out);
    }

    struct Number {
        const char* key;
        int ParamInfo::*field;
    };
    static const Number numbers[] = {
        {"max_bandwidth", &ParamInfo::max_bandwidth},
        {"min_bandwidth", &ParamInfo::min_bandwidth},
        {"singlescreen_maxuser_gallery", &ParamInfo::singlescreen_maxuser_gallery},
        {"frame_rate", &ParamInfo::frame_rate},
        {"room_type", &ParamInfo::room_type},
    };
    for (const Number& number : numbers) {
        if (!read_int(data, number.key, &(out->*number.field), error))
            return failed(out);
    }

    read_optional_bool(data, "network_status", &out->network_status);
    // With network_status false the sampling fields are not read and keep their former values, 0
    // in a fresh record.
    if (out->network_status) {
        read_optional_int(data, "sampling_time", &out->sampling_time);
        read_optional_int(data, "sampling_count", &out->sampling_count);
        read_optional_int(data, "loss_scale", &out->loss_scale);
        read_optional_int(data, "signal_level", &out->signal_level);
        read_optional_int(data, "packet_loss_ratio", &out->packet_loss_ratio);
    }

    // A limit of 25 gives a 5 by 5 grid. A limit of 0 or less stores 0, the same value as before
    // the first complete reply.
    const int side = gallery_grid_side(out->singlescreen_maxuser_gallery);
    g_gallery_grid_cols.store(side);
    g_gallery_grid_rows.store(side);
    return true;
}
