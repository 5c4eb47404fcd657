// Recording controller of one meeting.
#pragma once

#include "shell/enginetypes.h"

#include <QObject>
#include <QString>
#include <string>

class RoomWindow;

class CRecordManager : public QObject {
    Q_OBJECT
public:
    explicit CRecordManager(RoomWindow* room);

    // The folder of the last server mix recording; empty when none was made.
    QString getRecordPath() const { return m_recordPath; }
    bool isRecording() const { return !m_screenFile.isEmpty() || !m_exporterId.empty(); }
    void onMicrophoneChanged(bool open);
    void onConnectionLost();
    void onReconnected();
    void attachToMixRecord(const std::string& deviceId);
    void detachFromMixRecord(const std::string& deviceId);
    void resetRecordLayout();

public slots:
    void slot_startRecord();
    void slot_pauseRecord();
    void slot_restoreRecord();
    void slot_stopRecord();

private:
    RoomWindow* m_room;
    int m_mode = 1;
    bool m_interrupted = false;
    QString m_recordPath;
    QString m_screenFile;
    std::string m_exporterId;
};
