// A source button of the share picker: a tool button that reports a double click.
#pragma once

#include <QToolButton>

class MyToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit MyToolButton(QWidget* parent = nullptr) : QToolButton(parent) {}

signals:
    void doubleClicked(MyToolButton* button);

protected:
    // A left double click is reported and goes no further.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
