/*
 * Places an icon label and a title label at fixed positions in one row; as children of the widget
 * they are deleted with it.
 */
#include "room/citemset.h"

#include <QLabel>

CitemSet::CitemSet(QWidget* parent) : QWidget(parent)
{
    labicon = new QLabel(this);
    labicon->setObjectName(QStringLiteral("labicon"));
    labicon->setGeometry(10, 10, 20, 15);
    labtitle = new QLabel(this);
    labtitle->setObjectName(QStringLiteral("labtitle"));
    labtitle->setGeometry(40, 10, 60, 15);
}

void CitemSet::setTitle(QString text)
{
    labtitle->setText(text);
}
