// The meeting room window of one meeting.
#pragma once

#include "orv/orvtypes.h"
#include "shell/enginetypes.h"

#include <QString>
#include <QWidget>

class CWndManger;

class RoomWindow : public QWidget {
    Q_OBJECT
public:
    RoomWindow(const QString& roomId, QWidget* parent = nullptr);
    ~RoomWindow() override;

    void setOpenMicrophoneOnJoin(bool open) { m_openMicOnJoin = open; }
    void setOpenCameraOnJoin(bool open) { m_openCameraOnJoin = open; }
    void setConfirmLeave(bool confirm) { m_confirmLeave = confirm; }
    bool openMicrophoneOnJoin() const { return m_openMicOnJoin; }
    bool openCameraOnJoin() const { return m_openCameraOnJoin; }
    bool confirmLeave() const { return m_confirmLeave; }

    // Stores the join data and asks the engine to join; the outcome follows as
    // sig_joinresult_notifypage.
    kovi::orv::Result join(const QString& name, const QString& userId, const QString& third, bool isHost);
    bool joinedAsOwner() const { return m_joinedAsOwner; }

    QString getRoomId() const { return m_roomId; }
    QString getSelfUserId() const { return m_userId; }
    QString getRecordPath() const { return m_recordPath; }
    bool is_working() const { return !m_leaving; }
    bool isHost() const { return m_isHost; }

    // Asks the frame to leave the meeting without any dialog (reason 457).
    void emitServiceLeave();

    // Marks the room as being left: no page acts on engine events any more.
    void stopWorking() { m_leaving = true; }

    CWndManger* GetSelfMgr() const;

public slots:
    void slot_stopRecord();

signals:
    void sig_joinresult_notifypage(Result result);
    void sig_room_levae(int reason);
    void sig_combine_userpage(bool docked);

private:
    QString m_roomId;
    QString m_name;
    QString m_userId;
    QString m_third;
    QString m_recordPath;
    bool m_openMicOnJoin = false;
    bool m_openCameraOnJoin = false;
    bool m_confirmLeave = true;
    bool m_joinedAsOwner = false;
    bool m_isHost = false;
    bool m_leaving = false;
};
