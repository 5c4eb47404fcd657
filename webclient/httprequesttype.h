// Request types. Each code is also the number of the request attribute that tags
// a request with its type (QNetworkRequest::User + 1 ... + 19).
#pragma once

class QNetworkRequest;

namespace HttpRequestType {
enum : int {
    LOGIN = 1001,
    HOST_IN_ROOM = 1002,
    GET_PARAMS = 1003,
    GET_PARAMS_LOGIN = 1004,
    ROOM_TOKEN = 1005,
    RELOGIN = 1006,
    CHECK_UPDATE = 1007,
    USER_DEFINE_INFO = 1008,
    SEARCH_OUT_DEVS = 1009,
    ENUM_BIT_DATA = 1010,
    INVITE_OUT_DVES = 1011,
    ROOM_PASS_VALIDATE = 1012,
    ROOM_LOCK = 1013,
    REFRESH_SESSION = 1014,
    CREATE_LIVE = 1015,
    DESTROY_LIVE = 1016,
    GETLIVE_BY_ROOMID = 1017,
    GET_INVITE_LIST = 1018,
    LOGIN_BY_SESSION = 1019,
};
constexpr int First = LOGIN;
constexpr int Last = LOGIN_BY_SESSION;
}  // namespace HttpRequestType

// Tags the request with its type.
void set_request_type_tag(QNetworkRequest* request, int type);

// The first tag in 1001..1019 that the request carries, or 0.
int request_type_tag(const QNetworkRequest& request);
