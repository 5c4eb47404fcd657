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
    createButton("microphone", get_string_var("orv3.meeting.mic"), tr("Microphone"));
    createButton("microphoneSelect", QString(), tr("MicrophoneSelect"));
    createButton("locacamera", get_string_var("orv3.meeting.video"), tr("Video"));
    createButton("locacameraSelect", QString(), tr("VideoSelect"));
    m_layout->addStretch(7);
    createButton("inviteing", get_string_var("orv3.meeting.invite"), tr("Inviting"));
    m_layout->addStretch(0);
    createNumButton("userslist", get_string_var("orv3.meeting.user"), tr("Users"));
    m_layout->addStretch(0);
    createButton("screenshare", get_string_var("orv3.meeting.share_screen"), tr("Share screen"));
    m_layout->addStretch(0);
    createNumButton("chatslist", get_string_var("orv3.meeting.chat"), tr("Chats"));
    m_layout->addStretch(0);
    QToolButton* start = createButton("startRecord", get_string_var("orv3.meeting.record"), tr("Record"));
    QToolButton* pause = createButton("pauseRecord", QString::fromUtf8("暂停"), tr("Pause Record"));
    QToolButton* restore = createButton("restoreRecord", QString::fromUtf8("继续"), tr("Restore Record"));
    QToolButton* stop = createButton("stopRecord", QString::fromUtf8("停止"), tr("Stop Record"));
    pause->hide();
    restore->hide();
    stop->hide();
    m_layout->addStretch(0);
    createButton("morelist", get_string_var("orv3.more"), tr("More"));
    m_layout->addStretch(8);
    createButton("room_exit", get_string_var("orv3.meeting.leave"), tr("Leave room"));

    for (QToolButton* b : findChildren<QToolButton*>()) {
        b->setCursor(Qt::PointingHandCursor);
        if (b->objectName() != "chatslist")
            b->installEventFilter(this);
    }
    const char* micCam[] = {"microphone", "locacamera", "screenshare"};
    for (const char* name : micCam)
        findChild<QToolButton*>(name)->setCheckable(true);

    m_moreMenu = new QMenu(this);
    m_moreMenu->setObjectName("morelist");
    m_bitStream = m_moreMenu->addAction(QString());
    m_bitStream->setObjectName("switchbitstream");
    m_lock = m_moreMenu->addAction(QString::fromUtf8("锁定教室"));
    m_lock->setObjectName("outboundcall");
    updateActionText(m_bitStreamShown, 0);

    connect(start, SIGNAL(clicked(bool)), this, SLOT(slot_click_startRecord()));
    connect(pause, SIGNAL(clicked(bool)), this, SLOT(slot_click_pauseRecord()));
    connect(restore, SIGNAL(clicked(bool)), this, SLOT(slot_click_restoreRecord()));
    connect(stop, SIGNAL(clicked(bool)), this, SLOT(slot_click_stopRecord()));
}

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

void FrameToolbar::setVisibleButton(const char* name, bool visible)
{
    if (QToolButton* b = findChild<QToolButton*>(name))
        b->setVisible(visible);
}

void FrameToolbar::slot_click_startRecord()
{
    setVisibleButton("startRecord", false);
    setVisibleButton("stopRecord", true);
    setVisibleButton("restoreRecord", false);
    setVisibleButton("pauseRecord", false);
}

void FrameToolbar::slot_click_pauseRecord()
{
    setVisibleButton("pauseRecord", false);
    setVisibleButton("restoreRecord", true);
}

void FrameToolbar::slot_click_restoreRecord()
{
    setVisibleButton("pauseRecord", true);
    setVisibleButton("restoreRecord", false);
}

void FrameToolbar::slot_click_stopRecord()
{
    setVisibleButton("startRecord", true);
    setVisibleButton("stopRecord", false);
    setVisibleButton("pauseRecord", false);
    setVisibleButton("restoreRecord", false);
}

bool FrameToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        event->ignore();
        return true;
    }
    return ToolbarBase::eventFilter(watched, event);
}
