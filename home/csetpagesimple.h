// The settings window outside a meeting: the options for opening or joining a
// classroom, the recording options and the program's versions. One instance,
// created on first use and never destroyed; the recording options are saved when
// the window is closed.
#pragma once

#include <QWidget>

namespace Ui {
class settingpage_simple;
}

class QListWidgetItem;

class CSetPageSimple : public QWidget {
    Q_OBJECT
public:
    explicit CSetPageSimple(QWidget* parent = nullptr);
    ~CSetPageSimple() override;

    // The boxes as they stand now, whether or not the window was closed since.
    bool isMicOnJoin() const;
    bool isCameraOnJoin() const;
    bool isConfirmOnLeave() const;

    // Shows the window with the recording page filled from the configuration.
    void loadSettings();

    Ui::settingpage_simple* form() const { return ui; }

public slots:
    void slot_itemClicked(QListWidgetItem* item);
    void slot_click_selpath();
    void slot_recordType_changed(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::settingpage_simple* ui;
};

// The one settings page, created on first use without parent.
CSetPageSimple* set_page_simple_instance();

// The folder the recording page shows for a stored folder: the stored one, created
// (one level, owner-only) when missing; the application directory's
// "custom/RecordFiles" when the stored one is empty or cannot be created.
QString shown_recordings_folder(const QString& stored);
