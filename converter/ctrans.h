// The conversion worker of the converter: one detached thread for each recording,
// driving the converter library from start to end and reporting back by signals.
#pragma once

#include <QObject>
#include <QString>

#include <QMutex>

#include <atomic>

class QLockFile;

class QsfRecorder;

class CTrans : public QObject {
    Q_OBJECT
public:
    // Error codes of sig_error_occured.
    // Skipped: the user chose not to wait for a converter on another computer.
    // StillRecording: its recorder still writes the recording (it is left for later).
    enum Error { FileMissing = 1, ChineseInPath = 2, ConvertFailed = 3, Skipped = 4, StillRecording = 5 };

    // A converter keeps its folder lock fresh this often while it converts; a lock
    // of another computer's converter that has not changed for kForeignLockStaleMs
    // is taken as left behind.
    static constexpr int kLockRefreshMs = 30000;
    static constexpr int kForeignLockStaleMs = 120000;

    explicit CTrans(QsfRecorder* owner);

    void setOutputFolder(const QString& folder);

    // Tells a conversion still running to end without a report (its unfinished
    // output is removed) and waits up to timeoutMs for every worker thread to be
    // done; true when none runs.
    bool abortAll(int timeoutMs);
    int runningWorkers() const { return m_workers; }

    // The recording waiting for a lock of another computer's converter is given up
    // (reported as Skipped); nothing happens when that recording no longer waits.
    void skipWaiting(const QString& path);

signals:
    void sig_progress_value(int value);
    void sig_error_occured(int code);
    void sig_convert_finished();
    // The recording just converted was never completed by its recorder (it died):
    // its MP4 holds what it had. Comes before sig_convert_finished.
    void sig_recording_incomplete(QString path);
    // The recording's folder is being converted by a converter on another computer
    // (host); the worker waits until it is done, its lock turns stale, or skipWaiting.
    void sig_converting_elsewhere(QString path, QString host);

public slots:
    void transRecordFile(QString path);
    void setTimestamp(bool on);

private:
    void convertFile(const QString& path, const QString& outputFolder, bool timestamp);
    static void progressCallback(void* opaque, int value);
    // Waits for the folder lock; false when the recording is not to be converted
    // (the run is aborted or the user skipped it).
    bool takeFolderLock(QLockFile& lock, const QString& lockFile, const QString& path);

    QsfRecorder* m_owner;
    QString m_outputFolder;
    bool m_timestamp = false;
    std::atomic<int> m_workers{0};
    std::atomic<bool> m_abort{false};
    QMutex m_waitMutex;
    QString m_waitingFor;  // the recording waiting for another computer's converter
    bool m_skip = false;
};
