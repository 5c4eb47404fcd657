// One reply parser over arbitrary bodies (chosen by ORV_FUZZ_<parser>). Besides
// crashes it stops on a broken promise: a failed parse that leaves ret at 0 or
// gives no text.
#include "webclient/paramparser.h"
#include "webclient/replyparsers.h"

#include <cstdint>
#include <cstdlib>

#if defined(ORV_FUZZ_login)
// Each branch pairs a parser with the record type it fills. The two must match, because the
// function below hands PARSER a pointer to a RECORD; a build that defines none of the macros stops
// at the #error.
#define PARSER parse_login_respond
#define RECORD LoginRespond
#elif defined(ORV_FUZZ_update)
#define PARSER parse_update_info
#define RECORD UpdateInfo
#elif defined(ORV_FUZZ_room_token)
#define PARSER parse_room_token
#define RECORD RoomToken
#elif defined(ORV_FUZZ_param)
#define PARSER parse_param_info
#define RECORD ParamInfo
#elif defined(ORV_FUZZ_enum_bit_data)
#define PARSER parse_enum_bit_data
#define RECORD EnumBitData
#elif defined(ORV_FUZZ_outgoing_devs)
#define PARSER parse_outgoing_devs
#define RECORD OutgoingDevs
#elif defined(ORV_FUZZ_invite_dev)
#define PARSER parse_invite_dev_respond
#define RECORD InviteDevRespond
#elif defined(ORV_FUZZ_pass_validate)
#define PARSER parse_pass_validate
#define RECORD PassValidate
#elif defined(ORV_FUZZ_room_lock)
#define PARSER parse_room_lock
#define RECORD RoomLock
#elif defined(ORV_FUZZ_refresh_session)
#define PARSER parse_refresh_session
#define RECORD RefreshSession
#elif defined(ORV_FUZZ_create_live)
#define PARSER parse_create_live_respond
#define RECORD CreateLiveRespond
#elif defined(ORV_FUZZ_destroy_live)
#define PARSER parse_destroy_live_respond
#define RECORD DestroyLiveRespond
#elif defined(ORV_FUZZ_room_live)
#define PARSER parse_get_room_live_respond
#define RECORD GetRoomLiveRespond
#elif defined(ORV_FUZZ_invite_list)
#define PARSER parse_get_invite_list_respond
#define RECORD GetInviteListRespond
#else
#error "no parser chosen"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's bytes carry no terminator, so the length is passed along; a zero byte inside
    // stays part of the body, and invalid UTF-8 becomes replacement characters.
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    RECORD record;
    QString error;
    const bool ok = PARSER(body, &record, &error);
    // A failure with ret -1 and a text passes; one with ret 0, or with an empty text, aborts so
    // that the fuzzer reports the input. A successful parse is not checked further, whatever its
    // ret.
    if (!ok && (record.ret == 0 || error.isEmpty()))
        abort();
    return 0;
}
