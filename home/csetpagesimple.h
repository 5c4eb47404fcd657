// The classroom settings page.
#pragma once

#include <QWidget>

class QCheckBox;

class CSetPageSimple : public QWidget {
    Q_OBJECT
public:
    explicit CSetPageSimple(QWidget* parent = nullptr);

    bool isMicOnJoin() const;
    bool isCameraOnJoin() const;
    bool isConfirmOnLeave() const;

    // Fills the page from the configuration and shows it.
    void loadSettings();

private:
    QCheckBox* m_confirmLeave;
    QCheckBox* m_micOnJoin;
    QCheckBox* m_cameraOnJoin;
};

// The one settings page, created on first use.
CSetPageSimple* set_page_simple_instance();
