/*
 * Wires the request signals of one process-wide sender to the slots of the one CHttpHandle, so
 * that windows can start requests without touching the handler. An emit does no network work
 * itself: the connection carries the arguments to the slot on the handler's thread. Requests
 * emitted before initConnect has run reach nobody and are lost.
 */
#include "webclient/httpsender.h"

#include "webclient/chttphandle.h"

#include <QDebug>

HttpSender* HttpSender::instance()
{
    // The local static makes one object on the first call; it is not deleted, so the pointer stays
    // valid until the process ends.
    static HttpSender* sender = new HttpSender();
    return sender;
}

// Call this once: connect() adds a second connection on a repeat, and each request would then be
// sent twice.
void HttpSender::initConnect()
{
    qDebug() << "initConnect b";
    CHttpHandle* handle = CHttpHandle::instance();
    // The default connection type compares threads at each emit, so the handler may change threads
    // after this. Qt normalises const QString& to QString, which is why these texts match the
    // declarations. A text that matches nothing gives only a run-time warning.
    connect(this, SIGNAL(sig_http_login_request(QString, QString, QString)), handle,
            SLOT(http_login_request(QString, QString, QString)));
    connect(this, SIGNAL(sig_http_relogin_request(QString, QString, QString)), handle,
            SLOT(http_relogin_request(QString, QString, QString)));
    connect(this, SIGNAL(sig_http_check_update_request(QString, QString, QString, QString)), handle,
            SLOT(http_check_update_request(QString, QString, QString, QString)));
    // An emit with three arguments also arrives here, because the compiler fills in timestamp 0
    // before the signal is raised.
    connect(this, SIGNAL(sig_http_define_info_request(QString, QString, QString, uint32)), handle,
            SLOT(http_define_info_request(QString, QString, QString, uint32)));
    connect(this, SIGNAL(sig_http_search_outgoing_devs(QString, QString, QString, QString, QString)), handle,
            SLOT(http_search_outgoing_devs(QString, QString, QString, QString, QString)));
    connect(this, SIGNAL(sig_http_get_enum_bit_data(QString)), handle, SLOT(http_get_enum_bit_data(QString)));
    connect(this, SIGNAL(sig_http_invite_outgoing_devs(QString, QString, QString, QString, QString)), handle,
            SLOT(http_invite_outgoing_devs(QString, QString, QString, QString, QString)));
    connect(this, SIGNAL(sig_http_room_pass_validate(QString, QString, QString)), handle,
            SLOT(http_room_pass_validate(QString, QString, QString)));
    connect(this, SIGNAL(sig_http_room_lock(QString, QString, QString, bool)), handle,
            SLOT(http_room_lock(QString, QString, QString, bool)));
    connect(this, SIGNAL(sig_http_refresh_session(QString, QString, QString)), handle,
            SLOT(http_refresh_session(QString, QString, QString)));
    connect(this, SIGNAL(sig_requestRoomToken(QString, QString, QString)), handle,
            SLOT(requestRoomToken(QString, QString, QString)));
    connect(this, SIGNAL(sig_requestParams(QString, QString, bool, QString, bool)), handle,
            SLOT(requestParams(QString, QString, bool, QString, bool)));
    connect(this, SIGNAL(sig_createUserLive(QString, QString, QString, QString, QString)), handle,
            SLOT(http_create_user_live(QString, QString, QString, QString, QString)));
    connect(this, SIGNAL(sig_destroyUserLive(QString, QString, QString)), handle,
            SLOT(http_destroy_user_live(QString, QString, QString)));
    connect(this, SIGNAL(sig_getLiveByRoomid(QString, QString)), handle, SLOT(http_getlive_by_roomid(QString, QString)));
    connect(this, SIGNAL(sig_getInvitedList(QString, QString, QString)), handle,
            SLOT(http_get_invited_list(QString, QString, QString)));
    connect(this, SIGNAL(sig_loginbySessionid(QString, QString)), handle, SLOT(http_login_by_session(QString, QString)));
    qDebug() << "initConnect e";
}
