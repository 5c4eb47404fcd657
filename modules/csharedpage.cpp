#include "modules/csharedpage.h"

#include <QCloseEvent>

CSharedPage::CSharedPage(QWidget* parent, IRoomPageHost* room) : QWidget(parent), m_room(room)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    hide();
}

void CSharedPage::closeEvent(QCloseEvent* event)
{
    emit closeSharePage();
    QWidget::closeEvent(event);
}
