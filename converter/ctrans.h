// The conversion worker of the converter: one detached thread for each recording,
// driving the converter library from start to end and reporting back by signals.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QsfRecorder;

class CTrans : public QObject {
    Q_OBJECT
public:
    // Error codes of sig_error_occured.
    enum Error { FileMissing = 1, ChineseInPath = 2, ConvertFailed = 3 };

    explicit CTrans(QsfRecorder* owner);

    void setOutputFolder(const QString& folder);

    // Tells a conversion still running to end without a report (its unfinished
    // output is removed) and waits up to timeoutMs for every worker thread to be
    // done; true when none runs.
    bool abortAll(int timeoutMs);
    int runningWorkers() const { return m_workers; }

signals:
    void sig_progress_value(int value);
    void sig_error_occured(int code);
    void sig_convert_finished();

public slots:
    void transRecordFile(QString path);
    void setTimestamp(bool on);

private:
    void convertFile(const QString& path, const QString& outputFolder, bool timestamp);
    static void progressCallback(void* opaque, int value);

    QsfRecorder* m_owner;
    QString m_outputFolder;
    bool m_timestamp = false;
    std::atomic<int> m_workers{0};
    std::atomic<bool> m_abort{false};
};
