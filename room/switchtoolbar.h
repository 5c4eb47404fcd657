// The gallery and full-screen switches at the top right of the room window.
#pragma once

#include "room/toolbarbase.h"

class SwitchToolbar : public ToolbarBase {
    Q_OBJECT
public:
    explicit SwitchToolbar(QWidget* parent);

    // The summed widths of the visible buttons.
    int barWidth() const;
    QToolButton* layoutButton() const { return m_layoutButton; }
    QToolButton* fullScreenButton() const { return m_fullScreen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QToolButton* m_layoutButton;
    QToolButton* m_fullScreen;
};
