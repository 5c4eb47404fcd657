#include "shell/loginjoin.h"

#include <QDebug>

CWndManger* g_joinMeetingWnd = nullptr;

loginjoin::loginjoin(QWidget* parent) : QWidget(parent)
{
}

void loginjoin::fillAndJoin(const QString& id, const QString& name, const QString&, bool, bool)
{
    m_roomId = id;
    m_name = name;
    qDebug() << "fillAndJoin room" << id;
}

void loginjoin::continueJoin(bool started)
{
    qDebug() << "continueJoin" << started;
}

void loginjoin::slot_join_room_bymainpage(QString username, QString roomid, QString userid)
{
    m_fromMain = true;
    m_name = username;
    m_roomId = roomid;
    m_userId = userid;
    show();
    emit sig_update_status(516, 258);
}
