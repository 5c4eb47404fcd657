/*
 * Shows the room id, the lock mark and a network icon in one row. The widgets hold the state
 * themselves: isLocked reads the button's checked mark, and roomIdText gives the label's text with
 * its prefix, not the bare id.
 */
#include "room/roominfotoolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

RoomInfoToolBar::RoomInfoToolBar(QWidget* parent) : ToolbarBase(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_roomId = new QLabel(this);
    m_roomId->setObjectName("lable_roomid");
    m_roomId->setFixedWidth(120);
    m_layout->addWidget(m_roomId);
    m_lock = new QPushButton(this);
    m_lock->setObjectName("roomlockTip");
    m_lock->setCheckable(true);
    // Disabled, so a click cannot flip the mark; setLocked changes it from code.
    m_lock->setEnabled(false);
    m_layout->addWidget(m_lock);
    m_netState = new QLabel(this);
    m_netState->setObjectName("lable_netState");
    // The icon's place stays hidden until setNetStateIcon is first called.
    m_netState->hide();
    m_layout->addWidget(m_netState);
    setFixedHeight(20);
}

void RoomInfoToolBar::setRoomId(const QString& id)
{
    m_roomId->setText(QString::fromUtf8("教室ID:") + id);
    // The label is 120 wide unless the id needs more: the lock beside it never covers
    // a digit.
    m_roomId->ensurePolished();  // the style sheet's padding
    m_roomId->setFixedWidth(std::max(120, m_roomId->sizeHint().width()));
}

void RoomInfoToolBar::setLocked(bool locked)
{
    m_lock->setChecked(locked);
}

void RoomInfoToolBar::setNetStateIcon(const QString& path)
{
    if (m_netState->isHidden())
        m_netState->show();
    QPixmap image;
    // A picture that does not load leaves the earlier icon in place.
    if (image.load(path))
        m_netState->setPixmap(image);
}

QString RoomInfoToolBar::roomIdText() const
{
    return m_roomId->text();
}

bool RoomInfoToolBar::isLocked() const
{
    return m_lock->isChecked();
}
