// The small popup above the share button: share the desktop or a window, or open a
// whiteboard.
#pragma once

#include <QWidget>

namespace Ui {
class shareSelector;
}
class IRoomPageHost;
class QToolButton;

class CShareSelector : public QWidget {
    Q_OBJECT
public:
    explicit CShareSelector(QWidget* roomWindow);
    ~CShareSelector() override;

    QToolButton* shareWindowButton() const;
    QToolButton* shareBoardButton() const;

public slots:
    void showSharedPage(bool checked);
    void showBoardPage(bool checked);

protected:
    // Painted as a plain styled widget, so that style sheets apply to it.
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::shareSelector* ui;
    IRoomPageHost* m_room;
};
