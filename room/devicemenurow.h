// A row of a device drop-down: the device's name, its id as the row's data.
#pragma once

#include "orv/orvtypes.h"

#include <QListWidgetItem>
#include <QString>

#include <string>

inline QListWidgetItem* device_row(const std::string& name, const std::string& id)
{
    auto* item = new QListWidgetItem(QString::fromUtf8(name.data(), int(name.size())));
    item->setData(Qt::UserRole, QString::fromUtf8(id.data(), int(id.size())));
    item->setSizeHint(QSize(0, 30));
    return item;
}

inline kovi::DeviceId device_id(QListWidgetItem* item)
{
    return item->data(Qt::UserRole).toString().toUtf8().toStdString();
}
