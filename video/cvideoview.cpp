/*
 * Shows one participant's video with its name, audio tip, stream figures and buttons, or just the
 * painted name when there is no video. The child widgets are costly, so makeParts creates them
 * together, on first need; a null m_renderer means they do not exist yet. Until then the setters
 * store what they are given or do nothing, and makeParts applies the stored name and audio tip.
 * Once the parts exist, relayout places most of them from the current size and must follow any
 * change that affects their position. Changes of video and subscription requests go to the owning
 * page, and clicks go out as signals.
 */
#include "video/cvideoview.h"

#include "shell/apputils.h"
#include "video/cvideopage.h"
#include "video/cvideoview_qt.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

CVideoView::CVideoView(QWidget* parent, bool renderFlag)
    : QWidget(parent), m_ownerPage(qobject_cast<CVideoPage*>(parent)), m_renderFlag(renderFlag)
{
    setMinimumSize(kMinWidth, kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // A page's tile waits until it is shown or used; any other view is whole at once.
    if (!m_ownerPage)
        makeParts();
}

// Returns true only from the call that created the parts, which lets showEvent tell whether it
// still has to lay them out. Later calls cost one pointer check.
bool CVideoView::makeParts()
{
    if (m_renderer)
        return false;
    qDebug() << "init videoView begin";
    m_renderer = new CVideoView_qt(this, m_renderFlag);
    m_audioTip = new QLabel(this);
    m_audioTip->setObjectName(QStringLiteral("video_audioTip"));
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("video_labname"));
    m_bitstreamLabel = new QLabel(this);
    m_bitstreamLabel->setObjectName(QStringLiteral("video_bitstream"));
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("video_size_lab"));

    m_nameLabel->setAlignment(Qt::AlignLeft);
    m_nameLabel->setMargin(1);
    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_nameLabel->setFixedHeight(kNameHeight);
    // Keeps markup in a name from being rendered as rich text.
    m_nameLabel->setTextFormat(Qt::PlainText);

    for (QLabel* l : {m_bitstreamLabel, m_sizeLabel}) {
        l->setAlignment(Qt::AlignLeft);
        l->setTextFormat(Qt::PlainText);
        l->adjustSize();
        l->hide();
    }
    m_bitstreamLabel->setGeometry(2, 2, 50, 12);
    m_sizeLabel->setGeometry(2, 15, 30, 12);
    m_audioTip->setGeometry(2, height() - kNameHeight, 20, 20);

    m_menuButton = new QPushButton(this);
    m_menuButton->setObjectName(QStringLiteral("usermenu"));
    connect(m_menuButton, SIGNAL(clicked()), this, SLOT(slot_menu_btn_clicked()));
    m_centerButton = new QPushButton(this);
    m_centerButton->setObjectName(QStringLiteral("center_wnd_btn"));
    connect(m_centerButton, SIGNAL(clicked()), this, SLOT(slot_video_select_mode()));
    m_centerButton->hide();
    m_centerButton->setAttribute(Qt::WA_TranslucentBackground);

    // Must wait until the labels and both buttons exist, since relayout uses them without a check.
    relayout();
    m_renderer->hide();
    m_nameLabel->hide();
    // What was set before the parts existed.
    if (!m_userName.isEmpty()) {
        m_nameLabel->setText(m_userName);
        m_nameLabel->adjustSize();
    }
    // 0 means hide and 1 means show. A negative value means nobody asked, and then the tip appears
    // with the view; a child made under a visible parent stays hidden until it is shown
    // explicitly.
    if (m_audioTipWanted == 0)
        m_audioTip->hide();
    else if (m_audioTipWanted == 1 || isVisible())
        m_audioTip->show();
    // The name starts at x 1 or 20 depending on the tip, so it is placed again.
    if (m_audioTipWanted >= 0)
        relayout();
    qDebug() << "init videoView end";
    return true;
}

// This getter and the four below create the parts when needed, hence the const_cast. Calling one
// on an idle tile therefore creates its whole set of widgets.
CVideoView_qt* CVideoView::renderer() const
{
    const_cast<CVideoView*>(this)->makeParts();
    return m_renderer;
}

QLabel* CVideoView::nameLabel() const
{
    const_cast<CVideoView*>(this)->makeParts();
    return m_nameLabel;
}

QLabel* CVideoView::audioTip() const
{
    const_cast<CVideoView*>(this)->makeParts();
    return m_audioTip;
}

QPushButton* CVideoView::menuButton() const
{
    const_cast<CVideoView*>(this)->makeParts();
    return m_menuButton;
}

QPushButton* CVideoView::centerButton() const
{
    const_cast<CVideoView*>(this)->makeParts();
    return m_centerButton;
}

void CVideoView::setVisible(bool visible)
{
    // Shown inside a hidden page or strip, the tile waits until that one shows.
    if (visible && (!parentWidget() || parentWidget()->isVisible()))
        makeParts();
    QWidget::setVisible(visible);
}

void CVideoView::showEvent(QShowEvent* event)
{
    // Covers a tile that was shown while its parent was still hidden, where setVisible left the
    // parts out.
    if (makeParts()) {
        // The size came before the parts did.
        relayout();
        m_audioTip->setGeometry(2, height() - kNameHeight - 1, 18, 20);
    }
    QWidget::showEvent(event);
}

// none
CVideoView::~CVideoView()
{
    // The renderer goes last: its teardown ends the engine's render view.
    delete m_audioTip;
    delete m_nameLabel;
    delete m_bitstreamLabel;
    delete m_sizeLabel;
    delete m_menuButton;
    delete m_centerButton;
    delete m_renderer;
}

void CVideoView::setUserName(const QString& name)
{
    m_userName = name;
    // Without parts the stored name is enough: paintEvent draws it, and makeParts copies it to the
    // label later.
    if (!m_renderer)
        return;
    m_nameLabel->setText(name);
    m_nameLabel->adjustSize();
}

// Uses the label without a check, so the parts must exist; setHasVideo creates them first. An
// empty text leaves the label hidden.
void CVideoView::setNameText(const QString& text)
{
    m_nameLabel->hide();
    if (text.isEmpty())
        return;
    if (m_largeMode) {
        QFont font(QStringLiteral("Times"));
        font.setPixelSize(24);
        m_nameLabel->setFont(font);
        m_nameLabel->setFixedHeight(30);
    }
    // Without video the name is painted in the middle of the view, so the label would show it
    // twice.
    m_nameLabel->setVisible(m_hasVideo);
    m_nameLabel->clear();
    m_nameLabel->setText(text);
    m_nameLabel->adjustSize();
}

// The flag is stored before the page is told, so the page reads the new value if it asks.
// Repeating the same value does not notify the page but still refreshes the name and renderer.
void CVideoView::setHasVideo(bool hasVideo)
{
    const bool changed = hasVideo != m_hasVideo;
    m_hasVideo = hasVideo;
    if (changed && m_ownerPage)
        m_ownerPage->tileVideoChanged(this, hasVideo);
    // A tile that has had no video stays without parts; a repaint is all it needs.
    if (!m_renderer && !hasVideo) {
        update();
        return;
    }
    makeParts();
    if (hasVideo) {
        setNameText(m_userName);
        m_renderer->show();
    } else {
        setNameText(QString());
        m_renderer->hide();
    }
    update();
}

void CVideoView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (m_renderer)
        relayout();
    update();
}

// Hides the audio tip on entering and on leaving large mode. Without parts the wish is kept as 0
// for makeParts.
void CVideoView::setLargeMode(bool large)
{
    m_largeMode = large;
    if (m_renderer)
        m_audioTip->hide();
    else
        m_audioTipWanted = 0;
}

void CVideoView::setInBar(bool inBar)
{
    m_inBar = inBar;
    // Lifts the limits the strip put on the tile, including the maximum size from its relayout.
    // Otherwise the view would keep its strip size elsewhere. Entering a strip sets just the flag,
    // as the strip sets the sizes.
    if (!inBar) {
        setMinimumSize(kMinWidth, kMinHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

// Clears flags only. Size limits stay until setInBar(false), which the strip calls when it
// detaches the tile.
void CVideoView::resetModes()
{
    m_selected = false;
    m_largeMode = false;
    m_inBar = false;
    m_inGrid = false;
}

void CVideoView::setAudioTipVisible(bool visible)
{
    if (!m_renderer) {
        m_audioTipWanted = visible ? 1 : 0;
        return;
    }
    m_audioTip->setVisible(visible);
    // The name label moves aside for the tip or back to the edge.
    relayout();
}

void CVideoView::setStreamStats(const QString& rate, const QString& size)
{
    // One empty value drops the whole update, and the labels keep their last figures.
    if (rate.isEmpty() || size.isEmpty())
        return;
    makeParts();
    m_bitstreamLabel->setText(rate);
    m_sizeLabel->setText(size);
    m_bitstreamLabel->adjustSize();
    m_sizeLabel->adjustSize();
    m_bitstreamLabel->show();
    m_sizeLabel->show();
}

void CVideoView::setStatsVisible(bool visible)
{
    // The labels of new parts start hidden.
    if (!m_renderer && !visible)
        return;
    makeParts();
    m_bitstreamLabel->setVisible(visible);
    m_sizeLabel->setVisible(visible);
    if (visible)
        m_sizeLabel->raise();
}

// State 3 offers to cancel the focus and state 2 to switch to the speaker, with a wider button for
// the longer caption. Any other state hides the button.
void CVideoView::setCenterState(int state)
{
    makeParts();
    m_centerButton->setText(QString());
    // repaint draws at once, where update would wait for the event loop.
    m_centerButton->repaint();
    if (state == 3) {
        m_centerButton->setText(get_string_var(QStringLiteral("orv3.meeting.cancel_focus_video")));
        m_centerButton->setGeometry(5, m_centerButtonY, 100, 25);
        m_centerButton->show();
    } else if (state == 2) {
        m_centerButton->setText(get_string_var(QStringLiteral("orv3.meeting.switch_to_speaker")));
        m_centerButton->setGeometry(5, m_centerButtonY, 135, 25);
        m_centerButton->show();
    } else {
        m_centerButton->hide();
    }
}

void CVideoView::showSetFocusButton(int state)
{
    makeParts();
    m_centerButton->setText(QString());
    m_centerButton->repaint();
    // Any other state just empties the caption and leaves the button shown or hidden as it was.
    if (state != 3)
        return;
    m_centerButton->setText(get_string_var(QStringLiteral("orv3.meeting.set_focus_video")));
    m_centerButton->setGeometry(5, m_centerButtonY, 100, 25);
    m_centerButton->show();
}

void CVideoView::setCenterButtonY(int y)
{
    m_centerButtonY = y;
    if (m_renderer)
        relayout();
}

void CVideoView::setBottomMargin(int margin)
{
    m_bottomMargin = margin;
    makeParts();
    // The 30 is the label height that setNameText uses in large mode. At height 600 and margin 50
    // the label's top is at 520.
    m_nameLabel->move(2, height() - margin - 30);
}

kovi::orv::VideoRenderTarget* CVideoView::renderView()
{
    makeParts();
    return m_renderer ? m_renderer->renderView() : nullptr;
}

void CVideoView::refreshRender()
{
    makeParts();
    if (m_renderer)
        m_renderer->refresh();
}

// Does nothing once the video is there, or without a page or device, so the strip can call it for
// each shown tile on every relayout.
void CVideoView::requestSubscribe()
{
    if (m_ownerPage && m_hasDevice && !m_hasVideo)
        m_ownerPage->subscribeVideo(m_publishedDeviceId);
}

void CVideoView::requestUnsubscribe()
{
    if (m_ownerPage && m_hasDevice && m_hasVideo)
        m_ownerPage->unsubscribeVideo(m_deviceId.toUtf8().toStdString());
}

int CVideoView::heightForWidth(int width) const
{
    return m_inBar ? width : QWidget::heightForWidth(width);
}

void CVideoView::slot_menu_btn_clicked()
{
    emit rightClick(this);
}

void CVideoView::slot_video_select_mode()
{
    emit sig_status_selected(this);
}

void CVideoView::relayout()
{
    if (!m_renderer)
        return;
    const int b = m_borderWidth;
    // The inset leaves room for the frame that paintEvent draws, which the renderer would
    // otherwise cover. With a border of 2, a 220 by 120 tile gets a 216 by 116 renderer.
    m_renderer->setGeometry(b, b, width() - 2 * b, height() - 2 * b);
    m_nameLabel->move(m_audioTip->isHidden() ? 1 : 20, height() - kNameHeight - 1);
    m_nameLabel->adjustSize();
    m_menuButton->setGeometry(width() - 28, 2, 26, 22);
    // Each relayout hides the menu button; mouseMoveEvent brings it back while the pointer is over
    // the view.
    m_menuButton->hide();
    m_centerButton->setGeometry(15, m_centerButtonY, m_selectState == 2 ? 135 : 100, 25);
}

void CVideoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // With video the renderer covers this area, so the background and the centred name are drawn
    // only without it.
    if (!m_hasVideo) {
        p.fillRect(2, 2, width() - 4, height() - 4, QColor(34, 34, 34));
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPointSize(m_largeMode ? 34 : 16);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWrapAnywhere, m_userName);
    }
    if (!m_largeMode) {
        // Green needs both the selected flag and select state 1; a tile selected in another state
        // keeps the white frame. Large mode has no frame.
        QPen pen(m_selected && m_selectState == 1 ? QColor(Qt::green) : QColor(Qt::white));
        pen.setWidth(m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void CVideoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_renderer)
        return;
    relayout();
    // relayout does not place the audio tip, so it is moved here, level with the top of the name
    // label.
    m_audioTip->setGeometry(2, height() - kNameHeight - 1, 18, 20);
}

void CVideoView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The parts are checked first because setBottomMargin would create them just to move a label.
    if (m_largeMode && m_renderer)
        setBottomMargin(m_bottomMargin);
}

void CVideoView::mousePressEvent(QMouseEvent* event)
{
    // Passes the press on to the parent; in a strip, CVideosBar accepts it.
    event->ignore();
}

void CVideoView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_renderer) {
        // Brings the button and name above the renderer, which may lie over them.
        m_centerButton->raise();
        m_nameLabel->raise();
    }
    // Counts as a click only if the left button is released inside the view, so dragging out
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit click(this);
    event->accept();
}

void CVideoView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
    // A view outside a strip, a grid and large mode sends no signal; the event still goes on to
    // the parent.
    if (m_inBar || m_inGrid || m_largeMode)
        emit doubleClick(this);
}

// A right click opens the same menu as the user-menu button.
void CVideoView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    emit rightClick(this);
}

void CVideoView::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on, so this runs without a pressed button and restores a menu button that
    // relayout hid under a resting pointer.
    if (m_renderer && m_menuButton->isHidden() && !m_largeMode)
        m_menuButton->show();
    QWidget::mouseMoveEvent(event);
}

void CVideoView::enterEvent(QEvent* event)
{
    if (m_renderer && m_menuOnHover && !m_largeMode)
        m_menuButton->show();
    QWidget::enterEvent(event);
}

void CVideoView::leaveEvent(QEvent* event)
{
    if (m_renderer)
        m_menuButton->hide();
    QWidget::leaveEvent(event);
}
