/*
 * Emits a signal for left double clicks and accepts those of other buttons silently.
 */
#include "modules/mytoolbutton.h"

#include <QMouseEvent>

void MyToolButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(this);
    event->accept();
}
