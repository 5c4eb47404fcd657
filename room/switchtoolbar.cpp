/*
 * Fills a ToolbarBase row with two buttons and keeps the space bar and plain pointer movement from
 * ending there. Both buttons send their events through eventFilter() first.
 */
#include "room/switchtoolbar.h"

#include "shell/apputils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

SwitchToolbar::SwitchToolbar(QWidget* parent) : ToolbarBase(parent)
{
    // Must be set before createButton(), which places a button only if the layout exists.
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const QString gallery = get_string_var("orv3.meeting.gallery_mode");
    m_layoutButton = createButton("videlayout", gallery, gallery);
    m_layoutButton->setMouseTracking(true);
    m_layoutButton->hide();
    m_fullScreen = createButton("fullscreen", QString(), get_string_var("orv3.meeting.full_screen_mode"));
    m_layoutButton->installEventFilter(this);
    m_fullScreen->installEventFilter(this);
    setMouseTracking(true);
}

int SwitchToolbar::barWidth() const
{
    int w = 0;
    // isHidden() is false for a button not explicitly hidden, even before the window is shown, so
    // the width is already right then.
    for (QToolButton* b : {m_layoutButton, m_fullScreen})
        if (!b->isHidden())
            w += b->sizeHint().width();
    return w;
}

bool SwitchToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Returning true keeps Space from pressing the focused button; ignoring the event lets Qt
        // offer the key to the parent widget.
        event->ignore();
        return true;
    }
    return ToolbarBase::eventFilter(watched, event);
}

void SwitchToolbar::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}
