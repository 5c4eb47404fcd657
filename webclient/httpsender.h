// The signal front of the web-service requests: windows on the GUI thread emit
// these, and the handler serves them on its own thread.
#pragma once

#include "orv/orvtypes.h"

#include <QObject>
#include <QString>

using uint32 = kovi::orv::uint32;

class HttpSender : public QObject {
    Q_OBJECT
public:
    // The process-wide sender, created on the first call (GUI thread only).
    static HttpSender* instance();

    // Connects every request signal to the handler slot of the same role.
    void initConnect();

signals:
    void sig_http_login_request(QString user, QString pwd, QString url);
    void sig_http_relogin_request(QString user, QString pwd, QString url);
    void sig_http_check_update_request(const QString& sel_version, const QString& site_id, QString app_scheme,
                                       const QString& url);
    void sig_http_define_info_request(const QString& url, const QString& sel_version, const QString& site_id,
                                      const uint32 timestamp = 0);
    void sig_http_search_outgoing_devs(const QString& url, const QString& site_id, const QString& proto_ty,
                                       const QString& tag, const QString& count);
    void sig_http_get_enum_bit_data(const QString& url);
    void sig_http_invite_outgoing_devs(const QString& url, const QString& site_id, const QString& dev_id,
                                       const QString& room_id, const QString& token);
    void sig_http_room_pass_validate(const QString& url, const QString& room_id, const QString& password);
    void sig_http_room_lock(const QString& url, const QString& room_id, const QString& seesion_id, bool is_lock);
    void sig_http_refresh_session(const QString& url, const QString& session_id, const QString token);
    void sig_requestRoomToken(const QString& url, const QString& roomId, QString name);
    void sig_requestParams(const QString& url, const QString& roomId, bool check_master, const QString& seesion_id,
                           bool isLgoin);
    void sig_createUserLive(const QString& url, const QString& token, const QString& room_id,
                            const QString& creator_id, const QString& liver_name);
    void sig_destroyUserLive(const QString& url, const QString& room_id, const QString& liver_id);
    void sig_getLiveByRoomid(const QString& url, const QString& room_id);
    void sig_getInvitedList(const QString& url, const QString& user_id, const QString& session_id);
    void sig_loginbySessionid(const QString& url, const QString& session_id);
};
