// Invitation window: the meeting's join link as a QR code and on the clipboard, and
// the invitation of outside devices by protocol type, with a list of results that
// follows each invited device until it joins, is refused or times out.
#pragma once

#include "webclient/replyrecords.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>
#include <QWidget>

class CInviteRepItem;
class QCheckBoxEx;
class QLayoutItem;
class RoomWindow;

namespace Ui {
class invite_page;
}

class CinvitePage : public QWidget {
    Q_OBJECT
public:
    // How long an invited device has to arrive before its line shows a timeout.
    static constexpr int kInviteTimeoutMs = 20000;
    // The width of the left part (QR code or device search).
    static constexpr int kMainWidth = 440;

    // room may be null; tips are then not shown and the own participant counts as no host.
    CinvitePage(const QString& site, const QString& roomId, RoomWindow* room);
    ~CinvitePage() override;

    // The QR image file of the join link: "invite.bmp" in the user's own data folder;
    // empty when no such folder can be had.
    static QString qrImagePath();

    // The join link of a room: site with an "http" scheme raised to "https",
    // "/j?id=" and the room id, and with a password "&pwd=" and its MD5 digest.
    static QString joinUrl(const QString& site, const QString& roomId, bool hasPassword, const QString& password);

    // Invitation timers run for this long (tests shorten it).
    void setInviteTimeout(int ms) { m_inviteTimeoutMs = ms; }
    // Invitations still open, by key ("device-id-" + device id).
    QStringList openInvitations() const { return m_invitedLines.keys(); }
    int runningInviteTimers() const { return m_inviteTimers.size(); }
    int pendingSearches() const { return m_pendingSearches; }

public slots:
    void slot_cp_url();
    void slot_cp_invate();
    QString genJoinUrl();
    void show();
    void slot_switch_qrcodePage();
    void slot_switch_devsPage();
    void slot_result_page();
    void showOutboundPage(bool show);
    void slot_enquire();
    void slot_invite_devs();
    void slot_selall_devs();
    void slot_selall_types();
    void slot_handle_invite_respond(bool ok, InviteDevRespond respond);
    void slot_clear_result();
    void showDevsinfo(const QVector<OutgoingDevice>& devices, bool append = true);
    void updateInviteInfo(const QString& key, bool ok = true, int code = 0, const QString& message = QString());
    void slot_update_devs(bool ok, OutgoingDevs respond);
    void slot_update_types(bool ok, EnumBitData respond);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool devicesBarred() const;
    bool isMeetingCodeOn() const;
    void showTip(const QString& text);
    void showQrCode(const QString& url);
    void moveCopyRow(int index);
    void showBarOnly();
    void showFull();
    void widenForResults();

    Ui::invite_page* ui;
    QString m_site;
    QString m_roomId;
    RoomWindow* m_room;
    bool m_needProtoTypes = true;
    int m_pendingSearches = 0;
    QVector<OutgoingDevice> m_foundDevices;
    QList<QCheckBoxEx*> m_typeBoxes;
    int m_shownDevices = 0;
    QString m_searchKey;  // names of shown devices contain it
    QMap<QString, CInviteRepItem*> m_invitedLines;
    QMap<int, QString> m_inviteTimers;
    QMutex m_tableLock;
    QLayoutItem* m_copyRow = nullptr;
    int m_inviteTimeoutMs = kInviteTimeoutMs;
};
