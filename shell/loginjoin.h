// The join page: room number, name and password for a join.
#pragma once

#include <QString>
#include <QWidget>

class CWndManger;

// The meeting frame the join page created, null when there is none.
extern CWndManger* g_joinMeetingWnd;

class loginjoin : public QWidget {
    Q_OBJECT
public:
    explicit loginjoin(QWidget* parent = nullptr);

    // Fills the page from a join request and starts the join.
    void fillAndJoin(const QString& id, const QString& name, const QString& pwd, bool openVideo, bool openAudio);
    // The guest's engine start ended (true: started).
    void continueJoin(bool started);
    void setFromMainPage(bool fromMain) { m_fromMain = fromMain; }
    bool fromMainPage() const { return m_fromMain; }
    void setInMeeting(bool inMeeting) { m_inMeeting = inMeeting; }
    bool inMeeting() const { return m_inMeeting; }
    CWndManger* meetingWindow() const { return g_joinMeetingWnd; }

    QString roomId() const { return m_roomId; }
    QString joinName() const { return m_name; }

public slots:
    void slot_join_room_bymainpage(QString username, QString roomid, QString userid);

signals:
    void sig_update_status(int userstatus, int constatus);
    void sig_close_wnd(bool ismain);

private:
    bool m_fromMain = false;
    bool m_inMeeting = false;
    QString m_roomId;
    QString m_name;
    QString m_userId;
};
