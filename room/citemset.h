// One row of a settings window's page list: an icon place and the page title.
#pragma once

#include <QWidget>

class QLabel;

class CitemSet : public QWidget {
    Q_OBJECT
public:
    explicit CitemSet(QWidget* parent = nullptr);

    void setTitle(QString text);

private:
    QLabel* labicon;
    QLabel* labtitle;
};
