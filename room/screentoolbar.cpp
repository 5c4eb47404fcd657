/*
 * Builds a frameless, always-on-top bar and slides it up and down at the top edge of a screen.
 * buildUi() gives each strip a pointer to one of the bar's two clocks, which pointer movement over
 * that strip restarts. The poll timer started by show() makes timerEvent() compare the clocks with
 * their limits and call moveAnimation(), which plays one position animation forward to come down
 * and backward to go up. setScreen() supplies the end points of that slide, and setRecording()
 * runs a second timer that blinks the recording light.
 */
#include "room/screentoolbar.h"

#include "room/trackingwidget.h"
#include "shell/apputils.h"
#include "shell/cnumtoolbutton.h"
#include "shell/ctipsdlg.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

ScreenToolbar::ScreenToolbar(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    // Has to come first, as it counts the tool buttons: four of them give a starting width of 50 *
    // 4 = 200. The others button is not counted.
    buildUi();
    setGeometry(0, 0, kButtonWidth * m_toolButtons, kHeight);
    setFixedHeight(kHeight);
    move(centerX(), screenGeometry().top());
    setAttribute(Qt::WA_TranslucentBackground);
    setLayout(m_mainLayout);
    m_shown = true;
    m_animation = new QPropertyAnimation(this, "pos", this);
    m_animation->setDuration(kAnimationMs);
    // Comes after the animation is created, because setScreen() writes the end points into it.
    setScreen(0);
}

ScreenToolbar::~ScreenToolbar()
{
    // The tip window has no parent, so Qt's child clean-up does not reach it; it is null if no tip
    // was shown.
    delete m_tips;
}

void ScreenToolbar::buildUi()
{
    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);

    m_up = new TrackingWidget(this);
    m_up->setObjectName("upWininScreenTool");
    m_up->setClock(&m_lastActive);
    m_upLayout = new QHBoxLayout(m_up);
    m_upLayout->setContentsMargins(0, 0, 0, 0);
    m_upLayout->addSpacing(15);
    m_microphone = addToolButton("sc_microphone", get_string_var("orv3.meeting.mic"), true);
    m_camera = addToolButton("sc_locacamera", get_string_var("orv3.meeting.video"), true);
    m_users = addToolButton("sc_userslist", get_string_var("orv3.meeting.user_list"), false);
    m_annotation = addToolButton("sc_annotation", get_string_var("orv3.meeting.annotation"), true);
    m_others = new CNumToolButton(m_up);
    m_others->setObjectName("sc_allothers");
    m_others->setText(get_string_var("orv3.more"));
    m_others->setToolTip(m_others->text());
    m_others->setMouseTracking(true);
    m_upLayout->addWidget(m_others);
    m_upLayout->addSpacing(15);
    connect(m_others, SIGNAL(clicked(bool)), this, SLOT(slot_createMemu()));

    m_menu = new QMenu(m_up);
    m_menu->setObjectName("allothersmenu");
    m_chats = addMenuAction("chatslist", get_string_var("orv3.meeting.chat"));
    m_invite = addMenuAction("inviteing", get_string_var("orv3.meeting.invite"));
    m_menu->addSeparator();
    m_leave = addMenuAction("room_exit", get_string_var("orv3.meeting.leave"));

    m_down = new TrackingWidget(this);
    m_down->setObjectName("downScreenTool");
    m_down->setClock(&m_lastHover);
    m_downLayout = new QHBoxLayout(m_down);
    m_downLayout->setSpacing(0);
    m_downLayout->setContentsMargins(0, 0, 0, 0);
    m_roomId = new QLabel(QStringLiteral("ID:r1000"), m_down);
    m_roomId->setObjectName("roomid");
    m_roomId->setAlignment(Qt::AlignCenter);
    m_roomId->setMouseTracking(true);
    m_roomId->setCursor(Qt::SizeAllCursor);
    m_roomId->adjustSize();
    m_downLayout->addWidget(m_roomId, 0, Qt::AlignVCenter);
    m_recordingTip = new QPushButton(m_down);
    m_recordingTip->setObjectName("sc_recordingTip");
    m_recordingTip->setCheckable(true);
    m_recordingTip->setMouseTracking(true);
    m_recordingTip->hide();
    m_downLayout->addWidget(m_recordingTip, 0, Qt::AlignVCenter);
    m_stopShare = new QToolButton(m_down);
    m_stopShare->setObjectName("sharestop");
    m_stopShare->setText(get_string_var("orv3.meeting.stop_share_screen"));
    m_stopShare->setToolTip(m_stopShare->text());
    m_stopShare->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_stopShare->setMouseTracking(true);
    m_downLayout->addWidget(m_stopShare, 0, Qt::AlignVCenter);

    m_mainLayout->addWidget(m_up);
    m_mainLayout->addWidget(m_down, 0, Qt::AlignHCenter);
}

QToolButton* ScreenToolbar::addToolButton(const char* objectName, const QString& text, bool checkable)
{
    auto* button = new QToolButton(m_up);
    button->setObjectName(objectName);
    button->setCheckable(checkable);
    button->setText(text);
    button->setToolTip(text);
    // Movement over a button reaches the strip, so hovering any button keeps the bar down.
    button->setMouseTracking(true);
    m_upLayout->addWidget(button);
    ++m_toolButtons;
    return button;
}

QAction* ScreenToolbar::addMenuAction(const char* objectName, const QString& text)
{
    QAction* action = m_menu->addAction(text);
    action->setObjectName(objectName);
    action->setCheckable(true);
    action->setToolTip(text);
    return action;
}

void ScreenToolbar::setRoomId(const QString& id)
{
    m_roomId->setText("ID:" + id);
    m_roomId->adjustSize();
}

// Includes the prefix: after setRoomId("r7") this returns "ID:r7".
QString ScreenToolbar::roomIdText() const
{
    return m_roomId->text();
}

QRect ScreenToolbar::screenGeometry() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QRect(0, 0, 0, 0);
    // The index was checked in setScreen(), but the screen may have been unplugged since, hence
    // the fallback. first() is evaluated even for a valid index, so the empty check above must
    // stay.
    return screens.value(m_screen, screens.first())->geometry();
}

// Works in desktop coordinates, so the screen's left edge is added: a 200 wide bar on a 1920 wide
// screen starting at x = 1920 gets 1920 + 860 = 2780.
int ScreenToolbar::centerX() const
{
    const QRect screen = screenGeometry();
    qDebug() << "cur screen = " << m_screen << screen.width() << screen.height();
    return screen.left() + (screen.width() - width()) / 2;
}

// Does not move the bar itself; show() or the next slide does. With the screen's top at 0 the
// slide runs from y = 30 - 90 = -60 to y = 0.
void ScreenToolbar::setScreen(int index)
{
    m_screen = index >= 0 && index < QGuiApplication::screens().size() ? index : 0;
    const int x = centerX();
    const int top = screenGeometry().top();
    m_animation->setStartValue(QPoint(x, top + kVisibleWhenUp - kHeight));
    m_animation->setEndValue(QPoint(x, top));
    qDebug() << "x=" << x << ",y=" << top + kVisibleWhenUp - kHeight;
}

void ScreenToolbar::show()
{
    if (!m_pollTimer)
        m_pollTimer = startTimer(kPollMs, Qt::CoarseTimer);
    m_lastActive.restart();
    // Makes the hover clock 5 s old, well past kHoverMs, so that it does not count as a fresh
    // movement.
    m_lastHover = m_lastActive.addMSecs(-5000);
    m_shown = true;
    move(centerX(), screenGeometry().top());
    QWidget::show();
}

void ScreenToolbar::hide()
{
    if (m_pollTimer)
        killTimer(m_pollTimer);
    m_pollTimer = 0;
    QWidget::hide();
}

// A running blink timer is killed even when switching on again, so there is at most one. Its id
// doubles as the state behind isRecording(), which is why it goes back to 0.
void ScreenToolbar::setRecording(bool on)
{
    m_recordingTip->setVisible(on);
    if (m_blinkTimer)
        killTimer(m_blinkTimer);
    m_blinkTimer = on ? startTimer(kBlinkMs, Qt::CoarseTimer) : 0;
}

void ScreenToolbar::moveAnimation(bool show)
{
    // A request during a slide is dropped, not queued, and m_shown keeps the direction already
    // under way. The poll asks again later if its condition still holds.
    if (m_animation->state() == QAbstractAnimation::Running) {
        qDebug() << "moveAnimation, invalid animation. show:" << show;
        return;
    }
    qDebug() << "moveAnimation, show:" << show;
    m_shown = show;
    m_animation->setDirection(show ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_animation->start();
}

void ScreenToolbar::showScreenTips(const QString& text)
{
    if (!m_tips)
        m_tips = new CTipsDlg(nullptr);
    const QRect screen = screenGeometry();
    // Ten pixels in from the top right corner: on a 1920 wide screen at x = 0, a 300 wide tip
    // window goes to x = 1610.
    m_tips->move(screen.left() + screen.width() - m_tips->width() - 10, screen.top() + 10);
    m_tips->showTips(text, true);
}

void ScreenToolbar::slot_createMemu()
{
    const QPoint at = QCursor::pos();
    const QString badge = m_others->tipText();
    if (!badge.isEmpty())
        m_chats->setText(get_string_var("orv3.meeting.chat") + " (" + badge + ")");
    // Blocks in its own event loop until the menu closes, while the timers keep firing. The chosen
    // action is not used here, so its effect has to be connected to the actions themselves.
    m_menu->exec(at);
}

void ScreenToolbar::timerEvent(QTimerEvent* event)
{
    if (!isVisible())
        return;
    // Runs for either timer, so blink ticks also check the clocks while recording.
    if (m_animation->state() != QAbstractAnimation::Running) {
        if (m_shown) {
            // Only the upper strip's clock counts here; movement over the lower strip does not put
            // off the slide up.
            if (m_lastActive.elapsed() > kIdleMs) {
                moveAnimation(false);
                // Ages the last hover, so that a movement over the lower strip 300 ms ago now
                // reads as 5300 ms and does not bring the bar straight back down.
                m_lastHover = m_lastHover.addMSecs(-5000);
            }
        } else if (m_lastHover.elapsed() < kHoverMs) {
            moveAnimation(true);
            // Starts a new idle period; the old time is past kIdleMs and would send the bar up
            // again right after the slide.
            m_lastActive.restart();
        }
    }
    if (event->timerId() == m_blinkTimer)
        m_recordingTip->setChecked(!m_recordingTip->isChecked());
}
