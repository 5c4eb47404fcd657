// The base of the home window's list rows.
#pragma once

#include <QWidget>

class CitemBase : public QWidget {
    Q_OBJECT
public:
    explicit CitemBase(QWidget* parent = nullptr);

    // A place for rows that show buttons on demand; does nothing here.
    virtual void showItemButtons(bool show);
};
