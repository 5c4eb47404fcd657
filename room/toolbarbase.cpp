/*
 * Creates buttons for derived bars and draws the bar's background through the style. Both create
 * methods end in addButton(), which puts the button in m_layout, a layout the derived class has to
 * supply beforehand.
 */
#include "room/toolbarbase.h"

#include "shell/cnumtoolbutton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

ToolbarBase::ToolbarBase(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint)
{
}

QToolButton* ToolbarBase::createButton(const QString& objectName, const QString& text, const QString& toolTip)
{
    return addButton(new QToolButton(this), objectName, text, toolTip);
}

CNumToolButton* ToolbarBase::createNumButton(const QString& objectName, const QString& text, const QString& toolTip)
{
    // Keeps its own pointer because addButton() returns the base type.
    auto* button = new CNumToolButton(this);
    addButton(button, objectName, text, toolTip);
    return button;
}

QToolButton* ToolbarBase::addButton(QToolButton* button, const QString& objectName, const QString& text,
                                    const QString& toolTip)
{
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(toolTip);
    // Without a layout the button is still a child of the bar, but nothing positions it.
    if (m_layout)
        m_layout->addWidget(button);
    return button;
}

void ToolbarBase::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass does not draw its style-sheet background by itself; this call does.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
