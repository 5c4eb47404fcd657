// Share-source picker: a stay-on-top window listing screens and windows.
#pragma once

#include <QWidget>

class RoomWindow;

class CSharedPage : public QWidget {
    Q_OBJECT
public:
    CSharedPage(QWidget* parent, RoomWindow* room);

protected:
    void closeEvent(QCloseEvent* event) override;

signals:
    void closeSharePage();

private:
    RoomWindow* m_room;
};
