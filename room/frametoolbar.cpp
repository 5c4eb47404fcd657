/*
 * Lays out the main bar, its "more" menu and the four recording buttons. Clicks on those buttons
 * reach slots that only change which of them are visible; recording itself is not started or
 * stopped here. Other code gets at the buttons and actions through the accessors and sets the menu
 * texts through updateActionText.
 */
#include "room/frametoolbar.h"

#include "shell/apputils.h"
#include "shell/cnumtoolbutton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

FrameToolbar::FrameToolbar(QWidget* parent, bool bitStreamShown) : ToolbarBase(parent), m_bitStreamShown(bitStreamShown)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_microphone = createButton("microphone", get_string_var("orv3.meeting.mic"), tr("Microphone"));
    m_microphoneSelect = createButton("microphoneSelect", QString(), tr("MicrophoneSelect"));
    m_camera = createButton("locacamera", get_string_var("orv3.meeting.video"), tr("Video"));
    m_cameraSelect = createButton("locacameraSelect", QString(), tr("VideoSelect"));
    // This stretch and the one of 8 before the leave button share the spare width 7 to 8: of 150
    // spare pixels, 70 go here and 80 there. The zero stretches between them claim none.
    m_layout->addStretch(7);
    m_invite = createButton("inviteing", get_string_var("orv3.meeting.invite"), tr("Inviting"));
    m_layout->addStretch(0);
    m_users = createNumButton("userslist", get_string_var("orv3.meeting.user"), tr("Users"));
    m_layout->addStretch(0);
    m_share = createButton("screenshare", get_string_var("orv3.meeting.share_screen"), tr("Share screen"));
    m_layout->addStretch(0);
    m_chats = createNumButton("chatslist", get_string_var("orv3.meeting.chat"), tr("Chats"));
    m_layout->addStretch(0);
    m_startRecord = createButton("startRecord", get_string_var("orv3.meeting.record"), tr("Record"));
    m_pauseRecord = createButton("pauseRecord", QString::fromUtf8("暂停"), tr("Pause Record"));
    m_restoreRecord = createButton("restoreRecord", QString::fromUtf8("继续"), tr("Restore Record"));
    m_stopRecord = createButton("stopRecord", QString::fromUtf8("停止"), tr("Stop Record"));
    // The bar starts in the idle state, with only the start button of the four shown;
    // slot_click_stopRecord brings it back to this.
    m_pauseRecord->hide();
    m_restoreRecord->hide();
    m_stopRecord->hide();
    m_layout->addStretch(0);
    m_more = createButton("morelist", get_string_var("orv3.more"), tr("More"));
    m_layout->addStretch(8);
    m_leave = createButton("room_exit", get_string_var("orv3.meeting.leave"), tr("Leave room"));

    // Runs after the buttons are created, since findChildren sees only those that exist; one added
    // later needs its cursor and filter set separately. The chats button gets no filter, so Space
    // still reaches it.
    for (QToolButton* b : findChildren<QToolButton*>()) {
        b->setCursor(Qt::PointingHandCursor);
        if (b != m_chats)
            b->installEventFilter(this);
    }
    // These show an on or off state. A click flips it before clicked is emitted, so a handler
    // already sees the new state.
    for (QToolButton* b : {m_microphone, m_camera, m_share})
        b->setCheckable(true);

    m_moreMenu = new QMenu(this);
    m_moreMenu->setObjectName("morelist");
    m_bitStream = m_moreMenu->addAction(QString());
    m_bitStream->setObjectName("switchbitstream");
    m_lock = m_moreMenu->addAction(QString::fromUtf8("锁定教室"));
    m_lock->setObjectName("outboundcall");
    // Needs both actions to exist. It gives the bit-stream action its first text, as it was
    // created with an empty one.
    updateActionText(m_bitStreamShown, 0);

    connect(m_startRecord, SIGNAL(clicked(bool)), this, SLOT(slot_click_startRecord()));
    connect(m_pauseRecord, SIGNAL(clicked(bool)), this, SLOT(slot_click_pauseRecord()));
    connect(m_restoreRecord, SIGNAL(clicked(bool)), this, SLOT(slot_click_restoreRecord()));
    connect(m_stopRecord, SIGNAL(clicked(bool)), this, SLOT(slot_click_stopRecord()));
}

// The text names what a click would do, not the present state: on gives "hide" for the bit stream
// and "unlock" for the lock. Only the bit-stream state is remembered; other values of which change
// nothing.
void FrameToolbar::updateActionText(bool on, int which)
{
    if (which == 0) {
        m_bitStreamShown = on;
        const QString text = get_string_var(on ? "orv3.meeting.hide_bitstream" : "orv3.meeting.show_bitstream");
        m_bitStream->setText(text);
        m_bitStream->setToolTip(text);
    } else if (which == 1) {
        m_lock->setText(QString::fromUtf8(on ? "解除锁定" : "锁定教室"));
    }
}

// Shows the stop button alone. Pause and restore stay hidden, and their own slots merely swap the
// two.
void FrameToolbar::slot_click_startRecord()
{
    m_startRecord->setVisible(false);
    m_stopRecord->setVisible(true);
    m_restoreRecord->setVisible(false);
    m_pauseRecord->setVisible(false);
}

void FrameToolbar::slot_click_pauseRecord()
{
    m_pauseRecord->setVisible(false);
    m_restoreRecord->setVisible(true);
}

void FrameToolbar::slot_click_restoreRecord()
{
    m_pauseRecord->setVisible(true);
    m_restoreRecord->setVisible(false);
}

void FrameToolbar::slot_click_stopRecord()
{
    m_startRecord->setVisible(true);
    m_stopRecord->setVisible(false);
    m_pauseRecord->setVisible(false);
    m_restoreRecord->setVisible(false);
}

bool FrameToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Returning true keeps Space from pressing the focused button, and ignoring the event lets
        // Qt pass the key on to the parent widget. Key releases are not held back.
        event->ignore();
        return true;
    }
    return ToolbarBase::eventFilter(watched, event);
}
