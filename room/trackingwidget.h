// A strip of the screen-share bar that notes pointer movement over it on a
// clock its bar owns, and paints its style-sheet background.
#pragma once

#include <QWidget>

class QTime;

class TrackingWidget : public QWidget {
public:
    explicit TrackingWidget(QWidget* parent = nullptr);

    // The clock restarted by pointer movement; not owned, null until set.
    void setClock(QTime* clock) { m_clock = clock; }
    QTime* clock() const { return m_clock; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QTime* m_clock = nullptr;
};
