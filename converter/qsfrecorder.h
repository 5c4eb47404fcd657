// The converter program's one window: the file page for a conversion started by
// hand, the progress page for a run over a list of recordings, and the run itself.
#pragma once

#include "ui_QsfRecorder.h"

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>

class CTrans;
class QLabel;
class QPlainTextEdit;
class QPushButton;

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
    // The videos made in this run, in the order they were finished.
    QStringList outputs() const { return m_outputs; }
    // The page that ends a run over the command line's recordings with a video made:
    // where the videos are, a button that opens their folder and one that closes.
    QWidget* donePage() const { return m_donePage; }
    QLabel* doneTitle() const { return m_doneTitle; }
    QPlainTextEdit* donePath() const { return m_donePath; }
    QPushButton* openFolderButton() const { return m_openFolder; }
    QPushButton* doneCloseButton() const { return m_doneClose; }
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
    // The folder shown by the desktop's handler; false when none opened it.
    bool openOutputFolder(QString folder);
    void buildDonePage();
    // The run is over with videos made: the window stays and says where they are.
    void showDone(bool folderOpened);
    void slot_open_folder_clicked();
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
    QStringList m_outputs;
    QWidget* m_donePage = nullptr;
    QLabel* m_doneTitle = nullptr;
    QPlainTextEdit* m_donePath = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_doneClose = nullptr;
};
