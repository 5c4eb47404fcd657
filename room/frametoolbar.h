// The room window's main bar at the bottom.
#pragma once

#include "room/toolbarbase.h"

class QAction;
class QMenu;

class FrameToolbar : public ToolbarBase {
    Q_OBJECT
public:
    FrameToolbar(QWidget* parent, bool bitStreamShown);

    // which 0: the bit-stream action; which 1: the lock action.
    void updateActionText(bool on, int which);
    QMenu* moreMenu() const { return m_moreMenu; }
    QAction* bitStreamAction() const { return m_bitStream; }
    QAction* lockAction() const { return m_lock; }
    bool isBitStreamShown() const { return m_bitStreamShown; }

public slots:
    void slot_click_startRecord();
    void slot_click_pauseRecord();
    void slot_click_restoreRecord();
    void slot_click_stopRecord();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setVisibleButton(const char* name, bool visible);

    QMenu* m_moreMenu;
    QAction* m_bitStream;
    QAction* m_lock;
    bool m_bitStreamShown;
};
