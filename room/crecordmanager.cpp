#include "room/crecordmanager.h"

#include "room/roomwindow.h"

#include <QDebug>

CRecordManager::CRecordManager(RoomWindow* room) : m_room(room)
{
}

void CRecordManager::onMicrophoneChanged(bool) {}

void CRecordManager::onConnectionLost()
{
    if (m_mode == 1 || m_mode == 2)
        m_interrupted = true;
}

void CRecordManager::onReconnected()
{
    if (m_mode == 1 || m_mode == 2) {
        m_interrupted = false;
        slot_stopRecord();
    }
}

void CRecordManager::attachToMixRecord(const std::string&) {}
void CRecordManager::detachFromMixRecord(const std::string&) {}
void CRecordManager::resetRecordLayout() {}

void CRecordManager::slot_startRecord()
{
    m_room->layoutRecordToolbar();
}
void CRecordManager::slot_pauseRecord() {}
void CRecordManager::slot_restoreRecord() {}

void CRecordManager::slot_stopRecord()
{
    qDebug() << "stop record";
    m_room->layoutRecordToolbar();
}
