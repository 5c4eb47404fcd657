#include "room/screentoolbar.h"

#include "shell/apputils.h"
#include "shell/cnumtoolbutton.h"
#include "shell/ctipsdlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ScreenToolbar::ScreenToolbar(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto* up = new QWidget(this);
    up->setObjectName("upWininScreenTool");
    auto* upLayout = new QHBoxLayout(up);
    const struct {
        QToolButton** button;
        const char* name;
        const char* key;
        bool checkable;
    } buttons[] = {{&m_microphone, "sc_microphone", "orv3.meeting.mic", true},
                   {&m_camera, "sc_locacamera", "orv3.meeting.video", true},
                   {&m_users, "sc_userslist", "orv3.meeting.user", false},
                   {&m_annotation, "sc_annotation", "orv3.meeting.annotation", true}};
    for (const auto& b : buttons) {
        auto* button = new QToolButton(up);
        button->setObjectName(b.name);
        button->setText(get_string_var(b.key));
        button->setToolTip(button->text());
        button->setCheckable(b.checkable);
        upLayout->addWidget(button);
        *b.button = button;
    }
    m_others = new CNumToolButton(up);
    m_others->setObjectName("sc_allothers");
    m_others->setText(get_string_var("orv3.more"));
    upLayout->addWidget(m_others);
    m_menu = new QMenu(this);
    m_menu->setObjectName("allothersmenu");
    m_chats = m_menu->addAction(get_string_var("orv3.meeting.chat"));
    m_chats->setObjectName("chatslist");
    m_invite = m_menu->addAction(get_string_var("orv3.meeting.invite"));
    m_invite->setObjectName("inviteing");
    m_leave = m_menu->addAction(get_string_var("orv3.meeting.leave"));
    m_leave->setObjectName("room_exit");
    m_others->setMenu(m_menu);
    m_others->setPopupMode(QToolButton::InstantPopup);
    main->addWidget(up);

    auto* down = new QWidget(this);
    down->setObjectName("downScreenTool");
    auto* downLayout = new QHBoxLayout(down);
    m_roomId = new QLabel(down);
    m_roomId->setObjectName("roomid");
    downLayout->addWidget(m_roomId);
    auto* recording = new QPushButton(down);
    recording->setObjectName("sc_recordingTip");
    recording->hide();
    downLayout->addWidget(recording);
    m_stopShare = new QToolButton(down);
    m_stopShare->setObjectName("sharestop");
    downLayout->addWidget(m_stopShare);
    main->addWidget(down);
    setFixedHeight(90);
}

ScreenToolbar::~ScreenToolbar()
{
    delete m_tips;
}

void ScreenToolbar::setRoomId(const QString& roomId)
{
    m_roomId->setText(roomId);
}

QString ScreenToolbar::roomIdText() const
{
    return m_roomId->text();
}

void ScreenToolbar::showScreenTips(const QString& text)
{
    if (!m_tips)
        m_tips = new CTipsDlg(nullptr);
    m_tips->showTips(text, true);
}

void ScreenToolbar::moveAnimation(bool) {}
