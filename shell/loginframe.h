// The start window and controller of everything outside a meeting.
#pragma once

#include "shell/joinparams.h"

#include <QMainWindow>

namespace Ui {
class loginframeClass;
}

class loginframe;
extern loginframe* g_loginWindow;

class loginframe : public QMainWindow {
    Q_OBJECT
public:
    explicit loginframe(QWidget* parent = nullptr);
    ~loginframe() override;

    // Started without arguments: automatic sign-in when enabled, then the window shows.
    void showStart();

    Ui::loginframeClass* form() const { return ui; }

public slots:
    // A join request from the command line or the local socket.
    void directJoinMeeting(QMap<QString, QString> params);

    void slot_enter_loginpage();
    void slot_enter_frontpage();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Ui::loginframeClass* ui;
    QMap<QString, QString> m_joinParams;
};
