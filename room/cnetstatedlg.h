// Network-state popup beside the network icon of the room window.
#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

class CnetStateDlg : public QWidget {
    Q_OBJECT
public:
    explicit CnetStateDlg(QWidget* owner);

    void setLocalVideoState(bool on);
    void addNetSample(int downLoss, int upLoss);
    QString levelIconPath() const;
    void popup(bool show, bool autoPopped);
    void startLeaveCheck() {}
    void centerTips() {}

public slots:
    void slot_operate_local();
    void slot_operate_remote();

signals:
    void sig_operate_local(bool on);
    void sig_operate_remote(bool on);

private:
    QWidget* m_owner;
    QPushButton* m_local;
    QPushButton* m_remote;
    int m_level = 1;
};
