// One recording folder in the home window's recordings list: its name, time and
// path, and under the pointer the buttons that open it in the file manager, delete
// it and convert its recordings when some are not converted yet.
#pragma once

#include "home/citembase.h"

namespace Ui {
class recordFileItem;
}

class QListWidgetItem;

class CRecordFileItem : public CitemBase {
    Q_OBJECT
public:
    CRecordFileItem(QString name, QString time, QString path, QListWidgetItem* item);
    ~CRecordFileItem() override;

    QString folderName() const { return m_name; }
    QString folderPath() const { return m_path; }
    Ui::recordFileItem* form() const { return ui; }

signals:
    void sig_convert_recordfile(QString folder);

public slots:
    void slot_openDir(bool checked = false);
    void slot_delDir(bool checked = false);
    void slot_convert();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Ui::recordFileItem* ui;
    QString m_name;
    QString m_time;
    QString m_path;
    QListWidgetItem* m_item;
};

// Whether the folder holds a ".qsf" recording that its "trans.txt" does not list.
bool has_unconverted_recordings(const QString& folder);

// Removes a recording folder with its content, only as a folder directly inside
// recordingsFolder and never through a link. False when nothing or not all of it
// could be removed; *error then says why.
bool remove_recording_folder(const QString& recordingsFolder, const QString& folder, QString* error);
