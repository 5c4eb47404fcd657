// The converter program's one window: the file page for a conversion started by
// hand, the progress page for a run over a list of recordings, and the run itself.
#pragma once

#include "ui_QsfRecorder.h"

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>

class CTrans;

class QsfRecorder : public QMainWindow {
    Q_OBJECT
public:
    explicit QsfRecorder(QWidget* parent = nullptr);
    ~QsfRecorder() override;

    void parseArgs(QMap<QString, QString> args);
    void start();
    QString firstPending() const;

    // The state of the run, for whoever watches it.
    QStringList pendingList() const { return m_pending; }
    QString outputFolder() const { return m_outputFolder; }
    int total() const { return m_total; }
    int doneCount() const { return m_done; }
    int failedCount() const { return m_failed; }
    bool isProgressOnly() const { return m_progressOnly; }
    bool isTimestampOn() const { return m_timestamp; }
    // True once the window has asked the application to quit (sig_quit_requested).
    bool quitRequested() const { return m_quitRequested; }
    CTrans* worker() const { return m_trans; }
    Ui::QsfRecorderClass& form() { return ui; }

signals:
    void sig_start_trans(QString path);
    // The run is over in progress-only mode, or the user gave it up: the program
    // ends (main connects it to the application's quit, queued).
    void sig_quit_requested();

public slots:
    void slot_chooseSouceFile();
    void slot_convert_singleFile();
    void slot_start_convert();
    void slot_set_convert_progress(int value);
    void slot_error_occured(int code);
    void slot_convert_finished();
    // Another computer's converter holds the recording's folder: wait, or skip it.
    void slot_converting_elsewhere(QString path, QString host);
    // The recording was converted as far as its recorder wrote it before it died.
    void slot_recording_incomplete(QString path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // False when the folder was refused (error 2 reported).
    bool checkOutputFolder();
    void openOutputFolder(QString folder);
    void finishConvert();
    void quitApplication();
    void advance();

    QString m_multiQsf;
    QString m_outputFolder;
    CTrans* m_trans;
    bool m_progressOnly = false;
    bool m_timestamp = false;
    QStringList m_pending;
    int m_total = 0;
    int m_done = 0;
    int m_failed = 0;
    Ui::QsfRecorderClass ui;
    bool m_quitRequested = false;
};
