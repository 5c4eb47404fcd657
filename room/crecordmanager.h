// Recording controller of one meeting: local screen recording, server mix recording
// into a ".qsf" file and cloud recording, with the mix layout kept current.
#pragma once

#include "orv/imstreamexporter.h"
#include "orv/iorvscreenrecorder.h"
#include "room/recordrules.h"
#include "shell/enginetypes.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RoomWindow;
class CVideoList;

class CRecordManager : public QObject {
    Q_OBJECT
public:
    explicit CRecordManager(RoomWindow* room);
    ~CRecordManager() override;

    // The folder of the last server mix recording; empty when none was made.
    QString getRecordPath() const { return m_recordPath; }
    bool isRecording() const { return !m_screenFile.isEmpty() || !m_exporterId.empty(); }
    int mode() const { return m_mode; }
    bool isInterrupted() const { return m_interrupted; }
    QString screenFilePath() const { return m_screenFile; }
    std::string exporterId() const { return m_exporterId; }
    void onMicrophoneChanged(bool open);
    void onConnectionLost();
    void onReconnected();
    void attachToMixRecord(const std::string& deviceId);
    void detachFromMixRecord(const std::string& deviceId);
    void resetRecordLayout();

    // Makes the folders and returns the path of a new recording file; empty when the
    // folder cannot be made. With mix the folder becomes the one getRecordPath gives.
    QString makeRecordPath(bool mix);
    QString centerViewId() const;
    CVideoList* thumbnailTiles() const;
    void buildCenterLayout();
    void buildGridLayout();

signals:
    void sig_cloudRecord_result(Result result, kovi::String id);
    // The engine's word that a recording's file takes no more (the disk is full): a
    // mix exporter's id, or empty for the screen recording.
    void sig_record_failed(Result result, kovi::String id);

public slots:
    void slot_startRecord();
    void slot_pauseRecord();
    void slot_restoreRecord();
    void slot_stopRecord();
    void slot_CloudRecordResult(Result result, kovi::String id);
    // The recording stops at once, with its failure tip; what was written is kept.
    void slot_record_failed(Result result, kovi::String id);

private:
    struct CompletionGuard;

    // For the engine's callbacks (on its threads): emits signal while the controller lives.
    std::function<void(Result, const std::string&)> engineCallback(void (CRecordManager::*signal)(Result, kovi::String)) const;
    kovi::orv::IMStreamExporter* exporter() const;
    kovi::orv::ExporterOptions exporterOptions() const;
    void clickStop();
    void startScreenRecord();
    void startMixRecord();
    void startCloudRecord();
    void stopScreenRecord();
    void stopMixRecord();
    void stopCloudRecord();
    void pauseExporter();
    void restoreExporter();

    RoomWindow* m_room;
    int m_mode = recordrules::ServerMix;
    bool m_interrupted = false;
    QDateTime m_startTime;
    QString m_recordPath;
    QString m_screenFile;
    std::string m_exporterId;
    std::string m_pendingCloudId;  // a cloud exporter whose completion has not come
    kovi::orv::IORVScreenRecorder* m_screenRecorder = nullptr;
    std::shared_ptr<CompletionGuard> m_guard;
};
