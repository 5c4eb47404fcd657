/*
 * Restarts a borrowed clock on each pointer move while visible, so the clock's elapsed time tells
 * how long the pointer has rested.
 */
#include "room/trackingwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTime>

TrackingWidget::TrackingWidget(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a mouse button is held.
    setMouseTracking(true);
}

void TrackingWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void TrackingWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (isVisible() && m_clock)
        m_clock->restart();
    QWidget::mouseMoveEvent(event);
}
