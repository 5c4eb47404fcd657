// A check box that carries a protocol bit (a type box) or a device id (a device box).
#pragma once

#include <QCheckBox>
#include <QString>

class QCheckBoxEx : public QCheckBox {
    Q_OBJECT
public:
    QCheckBoxEx(const QString& text, QWidget* parent);

    int bitValue = 0;
    QString deviceId;
};
