// The request handler: serves the web-service requests on its own thread and
// answers each reply with the result signal of its request type.
#pragma once

#include "webclient/replyrecords.h"

#include "orv/orvtypes.h"

#include <QNetworkRequest>
#include <QObject>
#include <QString>

class MyNetworkAccessManager;
class QNetworkReply;
class QUrl;

using uint32 = kovi::orv::uint32;

// Requests enter through the public slots, which HttpSender's signals reach once its initConnect
// has run. A request carries its type as a tag because replies can finish in another order than
// they were sent, and QNetworkReply::request() still returns the tagged request. The answer leaves
// through a typed signal.
class CHttpHandle : public QObject {
    Q_OBJECT
public:
    // The process-wide handler, created on the first call (on the GUI thread).
    static CHttpHandle* instance();

    explicit CHttpHandle(int type);

    // Sets the type for the next request; requests already sent keep their tag. The member is a
    // plain int without a lock, so change it on the thread that sends.
    void setRequestType(int type);
    int requestType() const { return m_requestType; }

signals:
    // LoginRespond and ParamInfo are each carried by two signals, so the signal, not the record,
    // tells a receiver which request was answered.
    void sig_http_login_respond(bool result, LoginRespond respond);
    void sig_get_param_respond(bool result, ParamInfo respond);
    void sig_get_param_respond_login(bool result, ParamInfo respond);
    void sig_room_token_respond(bool result, RoomToken respond);
    void sig_relogin_token(bool result, LoginRespond respond);
    void sig_check_update_respond(bool result, UpdateInfo respond);
    void sig_search_devs_respond(bool result, OutgoingDevs respond);
    void sig_get_enum_data_respond(bool result, EnumBitData respond);
    void sig_invite_devs_respond(bool result, InviteDevRespond respond);
    void sig_room_pass_invalidate(bool result, PassValidate respond);
    void sig_room_lock_respond(bool result, RoomLock respond);
    void sig_refresh_session(bool result, RefreshSession respond);
    void sig_create_user_liver(bool result, CreateLiveRespond respond);
    void sig_destroy_user_liver(bool result, DestroyLiveRespond respond);
    void sig_getlive_by_roomid(bool result, GetRoomLiveRespond respond);
    void sig_get_invite_list(bool result, GetInviteListRespond respond);

public slots:
    // HttpSender::initConnect names these slots as text, so renaming one or changing its parameter
    // types still compiles but leaves its signal unconnected at run time. url comes last in the
    // login, relogin and update slots and first in the others; swapped QString arguments compile
    // too.
    void http_login_request(QString user, QString pwd, QString url);
    void http_relogin_request(QString user, QString pwd, QString url);
    void http_check_update_request(const QString& sel_version, const QString& site_id, QString app_scheme,
                                   const QString& url);
    void http_define_info_request(const QString& url, const QString& sel_version, const QString& site_id,
                                  const uint32 timestamp = 0);
    void http_search_outgoing_devs(const QString& url, const QString& site_id, const QString& proto_ty,
                                   const QString& tag, const QString& count);
    void http_get_enum_bit_data(const QString& url);
    void http_invite_outgoing_devs(const QString& url, const QString& site_id, const QString& dev_id,
                                   const QString& room_id, const QString& token);
    void http_room_pass_validate(const QString& url, const QString& room_id, const QString& password);
    void http_room_lock(const QString& url, const QString& room_id, const QString& seesion_id, bool is_lock);
    void http_refresh_session(const QString& url, const QString& session_id, const QString token);
    // The bool of this slot and of requestParams reaches direct callers only; a connected signal
    // discards it.
    bool requestRoomToken(const QString& url, const QString& roomId, QString name);
    bool requestParams(const QString& url, const QString& roomId, bool check_master, const QString& seesion_id,
                       bool isLgoin);
    void http_create_user_live(const QString& url, const QString& token, const QString& room_id,
                               const QString& creator_id, const QString& liver_name);
    void http_destroy_user_live(const QString& url, const QString& room_id, const QString& liver_id);
    void http_getlive_by_roomid(const QString& url, const QString& room_id);
    void http_get_invited_list(const QString& url, const QString& user_id, const QString& session_id);
    void http_login_by_session(const QString& url, const QString& session_id);

    // Has to run before the request is handed to the network manager, because later changes to the
    // caller's object no longer reach the request being sent.
    void SetSslConfig(QNetworkRequest& request);
    // Qt leaves a finished reply to its receiver to release, and inside this slot that means
    // deleteLater(), not delete.
    void slot_finished(QNetworkReply* reply);

private:
    bool send_login_request(const QString& user, const QString& pwd, const QString& url);
    bool send_check_update_request(const QString& sel_version, const QString& site_id, const QString& app_scheme,
                                   const QString& url);
    bool send_define_info_request(const QString& url, const QString& sel_version, const QString& site_id,
                                  uint32 timestamp);
    bool send_search_outgoing_devs(const QString& url, const QString& site_id, const QString& proto_ty,
                                   const QString& tag, const QString& count);
    bool send_get_enum_bit_data(const QString& url);
    bool send_invite_outgoing_devs(const QString& url, const QString& site_id, const QString& dev_id,
                                   const QString& room_id, const QString& token);
    bool send_room_pass_validate(const QString& url, const QString& room_id, const QString& password);
    bool send_room_lock(const QString& url, const QString& room_id, const QString& seesion_id, bool is_lock);
    bool send_refresh_session(const QString& url, const QString& session_id, const QString& token);

    // Sends a GET of url tagged with the current request type.
    void send(const QUrl& url);
    void createManager();

    // Record is deduced from the signal and Parser from the callable: passing
    // &CHttpHandle::sig_room_lock_respond makes Record RoomLock. The signal must take a bool and
    // then the record by value.
    template <class Record, class Parser>
    void dispatch(QNetworkReply* reply, int error, Parser parser, void (CHttpHandle::*signal)(bool, Record),
                  const char* logLine, bool logBody, bool keepParserRet);

    // Starts null. A network manager may be used only on the thread it belongs to, so that thread
    // has to be the one that sends.
    MyNetworkAccessManager* m_manager = nullptr;
    // Has no initialiser here, so the constructor must set it before anything reads it.
    int m_requestType;
};
