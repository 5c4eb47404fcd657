// The room window's main bar at the bottom.
#pragma once

#include "room/toolbarbase.h"

class QAction;
class QMenu;

// A bar of buttons whose clicks are mostly handled elsewhere: the class creates and arranges them
// and hands them out. It reacts by itself only to the recording buttons and to the Space key.
class FrameToolbar : public ToolbarBase {
    Q_OBJECT
public:
    // bitStreamShown decides the first text of the bit-stream action.
    FrameToolbar(QWidget* parent, bool bitStreamShown);

    // which 0: the bit-stream action; which 1: the lock action.
    void updateActionText(bool on, int which);
    // The menu is a child of the bar and the two actions belong to the menu, so callers must not
    // delete them.
    QMenu* moreMenu() const { return m_moreMenu; }
    QAction* bitStreamAction() const { return m_bitStream; }
    QAction* lockAction() const { return m_lock; }
    bool isBitStreamShown() const { return m_bitStreamShown; }

    QToolButton* microphoneButton() const { return m_microphone; }
    QToolButton* microphoneSelectButton() const { return m_microphoneSelect; }
    QToolButton* cameraButton() const { return m_camera; }
    QToolButton* cameraSelectButton() const { return m_cameraSelect; }
    QToolButton* inviteButton() const { return m_invite; }
    CNumToolButton* usersButton() const { return m_users; }
    QToolButton* shareButton() const { return m_share; }
    CNumToolButton* chatsButton() const { return m_chats; }
    QToolButton* startRecordButton() const { return m_startRecord; }
    QToolButton* pauseRecordButton() const { return m_pauseRecord; }
    QToolButton* restoreRecordButton() const { return m_restoreRecord; }
    QToolButton* stopRecordButton() const { return m_stopRecord; }
    QToolButton* moreButton() const { return m_more; }
    QToolButton* leaveButton() const { return m_leave; }

public slots:
    // Public slots, so the bar can also be switched without a click, for example when a recording
    // ends by itself. They change visibility only and emit no clicked signal.
    void slot_click_startRecord();
    void slot_click_pauseRecord();
    void slot_click_restoreRecord();
    void slot_click_stopRecord();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* m_microphone;
    QToolButton* m_microphoneSelect;
    QToolButton* m_camera;
    QToolButton* m_cameraSelect;
    QToolButton* m_invite;
    CNumToolButton* m_users;
    QToolButton* m_share;
    CNumToolButton* m_chats;
    // No field holds the recording state for the bar; it shows only in which of these four are
    // visible.
    QToolButton* m_startRecord;
    QToolButton* m_pauseRecord;
    QToolButton* m_restoreRecord;
    QToolButton* m_stopRecord;
    QToolButton* m_more;
    QToolButton* m_leave;
    QMenu* m_moreMenu;
    QAction* m_bitStream;
    QAction* m_lock;
    // The last value given to updateActionText for the bit stream; the lock action has no such
    // field.
    bool m_bitStreamShown;
};
