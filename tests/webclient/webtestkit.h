// Shared pieces of the web-client suites: the handler on its own thread as start-up
// sets it up, a receiver of every answer on the GUI thread, captured log lines, and
// throwaway TLS certificates.
#pragma once

#include "webclient/replyrecords.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <QVector>

namespace webtest {

struct Answer {
    QString signal;
    bool ok = false;
    QVariant record;
};

// Receives every result signal of the handler, queued onto the thread it lives on.
class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(QObject* parent = nullptr);
    QVector<Answer> answers;

public slots:
    void on_login(bool ok, LoginRespond r) { add("sig_http_login_respond", ok, QVariant::fromValue(r)); }
    void on_param(bool ok, ParamInfo r) { add("sig_get_param_respond", ok, QVariant::fromValue(r)); }
    void on_param_login(bool ok, ParamInfo r) { add("sig_get_param_respond_login", ok, QVariant::fromValue(r)); }
    void on_room_token(bool ok, RoomToken r) { add("sig_room_token_respond", ok, QVariant::fromValue(r)); }
    void on_relogin(bool ok, LoginRespond r) { add("sig_relogin_token", ok, QVariant::fromValue(r)); }
    void on_update(bool ok, UpdateInfo r) { add("sig_check_update_respond", ok, QVariant::fromValue(r)); }
    void on_devs(bool ok, OutgoingDevs r) { add("sig_search_devs_respond", ok, QVariant::fromValue(r)); }
    void on_enum(bool ok, EnumBitData r) { add("sig_get_enum_data_respond", ok, QVariant::fromValue(r)); }
    void on_invite(bool ok, InviteDevRespond r) { add("sig_invite_devs_respond", ok, QVariant::fromValue(r)); }
    void on_pass(bool ok, PassValidate r) { add("sig_room_pass_invalidate", ok, QVariant::fromValue(r)); }
    void on_lock(bool ok, RoomLock r) { add("sig_room_lock_respond", ok, QVariant::fromValue(r)); }
    void on_refresh(bool ok, RefreshSession r) { add("sig_refresh_session", ok, QVariant::fromValue(r)); }
    void on_create_live(bool ok, CreateLiveRespond r) { add("sig_create_user_liver", ok, QVariant::fromValue(r)); }
    void on_destroy_live(bool ok, DestroyLiveRespond r) { add("sig_destroy_user_liver", ok, QVariant::fromValue(r)); }
    void on_lives(bool ok, GetRoomLiveRespond r) { add("sig_getlive_by_roomid", ok, QVariant::fromValue(r)); }
    void on_invite_list(bool ok, GetInviteListRespond r) { add("sig_get_invite_list", ok, QVariant::fromValue(r)); }

private:
    void add(const char* signal, bool ok, const QVariant& record);
};

// The result code and text of any reply record.
int ret_of(const QVariant& record);
QString msg_of(const QVariant& record);

// Creates the handler singleton, registers the meta types, connects the sender and
// moves the handler onto thread, as start-up does. Call once per process.
void start_web_thread(QThread* thread);
void stop_web_thread(QThread* thread);

// Every message of the process (all threads) while installed.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    void clear();
};

// A CA and a server certificate for 127.0.0.1 signed by it, made with openssl.
class TestCertificates {
public:
    bool make(const QString& name, QString* error);
    QString caPath() const { return m_dir.path() + "/ca.pem"; }
    QString certPath() const { return m_dir.path() + "/server.pem"; }
    QString keyPath() const { return m_dir.path() + "/server.key"; }

private:
    QTemporaryDir m_dir;
};

// A loopback port on which nothing listens.
quint16 closed_port();

}  // namespace webtest
