// Share-source picker: a stay-on-top window listing screens and windows.
#pragma once

#include <QWidget>

class IRoomPageHost;

class CSharedPage : public QWidget {
    Q_OBJECT
public:
    CSharedPage(QWidget* parent, IRoomPageHost* room);

protected:
    void closeEvent(QCloseEvent* event) override;

signals:
    void closeSharePage();

private:
    IRoomPageHost* m_room;
};
