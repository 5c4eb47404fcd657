/*
 * Shows participants' video in a frameless window that stays on top and switches between four
 * pages: a bare bar, one small view, a strip of several tiles and one large view. Buttons on the
 * form choose the page through their toggled signals. Adding or removing views goes to the strip,
 * after which the window height is worked out again and either applied or kept for the next switch
 * to the strip page. The window's own show() places it on the chosen screen and ties it to its
 * owner.
 */
#include "video/cfloatvideos.h"

#include "ui_floatWidget.h"
#include "video/videorules.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

using namespace videorules;

// A multi size of 0 x 0 means that no strip height has been worked out yet; the mode slots test
// for this before using it.
CFloatVideos::CFloatVideos()
    : QWidget(nullptr),
      ui(new Ui::floatWidget),
      m_strip(nullptr, true),
      m_miniView(nullptr, false),
      m_maxView(nullptr, false),
      m_multiSize(0, 0),
      m_maxSize(floatMaxSize())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint
                   | Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint);
    setWindowTitle(tr("Meeting Client Videos"));

    const auto pageLayout = [](QWidget* page, QWidget* content) {
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(2, 2, 2, 2);
        box->setSpacing(2);
        box->addWidget(content);
    };
    // Adding a member view to a layout makes the page its parent. The views are still destroyed as
    // members, before the QWidget base deletes its children, so Qt doesn't delete them a second
    // time.
    pageLayout(ui->page_mini, &m_miniView);
    pageLayout(ui->page_muti, &m_strip);
    pageLayout(ui->page_max, &m_maxView);
    m_strip.layout()->setContentsMargins(2, 2, 2, 2);
    m_strip.layout()->setSpacing(2);
    const QPoint corner = defaultCorner();
    setGeometry(corner.x(), corner.y(), m_unit, 200);

    // Done before the connects below, so slot_min_wnd doesn't run during construction; the page is
    // therefore set by hand.
    ui->toolButton_mini->setChecked(true);
    ui->stackedWidget->setCurrentIndex(FloatMini);
    connect(ui->toolButton_hide, SIGNAL(toggled(bool)), this, SLOT(slot_hide_wnd(bool)));
    connect(ui->toolButton_mini, SIGNAL(toggled(bool)), this, SLOT(slot_min_wnd(bool)));
    connect(ui->toolButton_muti, SIGNAL(toggled(bool)), this, SLOT(slot_muti_wnd(bool)));
    connect(ui->toolButton_max, SIGNAL(toggled(bool)), this, SLOT(slot_max_wnd(bool)));
    m_miniView.setMenuOnHover(false);
    m_maxView.setMenuOnHover(false);
    connect(&m_strip, SIGNAL(sig_change_views_page()), this, SLOT(slot_resize_self()));
    QWidget::hide();
}

// The max view, the mini view and the strip go first (members, in that order), then
// the form's widgets.
CFloatVideos::~CFloatVideos()
{
    delete ui;
}

QRect CFloatVideos::screenGeometry(int index) const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (index >= 0 && index < screens.size())
        return screens[index]->geometry();
    return screens.isEmpty() ? QRect(0, 0, 1280, 800) : screens.first()->geometry();
}

QPoint CFloatVideos::defaultCorner() const
{
    return floatDefaultCorner(screenGeometry(m_screen));
}

// show() returns to the default corner whenever the current and previous index differ. Going from
// 0 to 1 leaves them different, and a second setScreen(1) makes them equal, after which a dragged
// position is kept. An index out of range selects screen 0 and leaves the previous index alone.
void CFloatVideos::setScreen(int index)
{
    if (index >= 0 && index < QGuiApplication::screens().size()) {
        m_previousScreen = m_screen;
        m_screen = index;
    } else {
        m_screen = 0;
    }
}

// The page index is the mode, so the Float values must match the page order in the form and the
// array order in checkOnly.
int CFloatVideos::mode() const
{
    return ui->stackedWidget->currentIndex();
}

// A null view or one without a user id is silently skipped, also when it comes through addVideos.
void CFloatVideos::addVideo(CVideoView* view)
{
    if (!view || view->userId().isEmpty())
        return;
    m_strip.addVideo(view);
    view->requestSubscribe();
    updateMultiSize();
}

CVideoView* CFloatVideos::removeVideo(const QString& deviceId)
{
    CVideoView* view = m_strip.removeVideo(deviceId);
    updateMultiSize();
    return view;
}

CVideoView* CFloatVideos::removeVideoByDuplicateId(const QString& deviceId, const QString& userId)
{
    CVideoView* view = m_strip.RemoveVideoByDuplicateId(deviceId, userId);
    updateMultiSize();
    return view;
}

void CFloatVideos::changeVideoId(const QString& oldId, const QString& newId)
{
    m_strip.changeVideoId(oldId, newId);
}

void CFloatVideos::removeUserVideos(const QString& userId, QList<CVideoView*>& removed)
{
    m_strip.removeUserVideos(userId, removed);
    updateMultiSize();
}

void CFloatVideos::addVideos(const QList<CVideoView*>& views)
{
    m_strip.setTileWidth(220);
    for (CVideoView* v : views)
        addVideo(v);
}

void CFloatVideos::clearVideos(bool detach)
{
    m_strip.clearVideos(detach);
}

void CFloatVideos::setSpeakerName(const QString& name)
{
    ui->label_hide->setText(QString::fromUtf8("说话者:") + name);
}

// QWidget::show() isn't virtual, so a call through a QWidget pointer bypasses these steps. With
// exactly one video in the strip nothing happens.
void CFloatVideos::show()
{
    if (m_strip.count() == 1)
        return;
    if (m_screen != m_previousScreen || !m_placed) {
        m_placed = true;
        move(defaultCorner());
    }
    // The move above may have put the large view partly off the screen; running the slot again
    // pulls it back.
    if (mode() == FloatMax)
        slot_max_wnd(true);
    // Stay-on-top alone loses against a full-screen window: the window manager stacks
    // that above every other; a window's own tool windows go with it.
    QWidget* owner = m_owner ? m_owner->window() : nullptr;
    if (owner && owner != this) {
        // winId() forces the native windows to exist; before that windowHandle() can be null.
        winId();
        owner->winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    QWidget::show();
}

void CFloatVideos::hide()
{
    QWidget::hide();
}

void CFloatVideos::checkOnly(int mode)
{
    QToolButton* buttons[] = {ui->toolButton_hide, ui->toolButton_mini, ui->toolButton_muti, ui->toolButton_max};
    QWidget* pages[] = {ui->page_hide, ui->page_mini, ui->page_muti, ui->page_max};
    for (int i = 0; i < 4; ++i) {
        // Checking a button of another mode here must not run that mode's slot.
        const bool blocked = buttons[i]->blockSignals(true);
        buttons[i]->setChecked(i == mode);
        buttons[i]->blockSignals(blocked);
        if (i != mode)
            pages[i]->hide();
    }
}

// Unlike hide(), this keeps the window on screen, shrunk to the bar with the speaker's name.
void CFloatVideos::slot_hide_wnd(bool on)
{
    if (!on)
        return;
    checkOnly(FloatHide);
    ui->page_hide->show();
    resize(floatHideSize());
    ui->stackedWidget->setCurrentIndex(FloatHide);
}

void CFloatVideos::slot_min_wnd(bool on)
{
    if (!on)
        return;
    checkOnly(FloatMini);
    resize(floatMiniSize(m_multiSize.width() > 0 ? m_multiSize.width() : kFloatWidth));
    ui->stackedWidget->setCurrentIndex(FloatMini);
    m_miniView.refreshRender();
    ui->page_mini->show();
}

void CFloatVideos::slot_muti_wnd(bool on)
{
    if (!on)
        return;
    checkOnly(FloatMulti);
    if (m_multiSize.isValid() && !m_multiSize.isEmpty())
        resize(m_multiSize);
    ui->stackedWidget->setCurrentIndex(FloatMulti);
    ui->page_muti->show();
    m_strip.videoList().refreshVisible();
    emit sig_timer(1);
}

void CFloatVideos::slot_max_wnd(bool on)
{
    if (!on)
        return;
    checkOnly(FloatMax);
    resize(m_maxSize);
    // Must follow the resize, because the pull works on the new width.
    setGeometry(pullInsideRight(geometry(), screenGeometry(m_screen)));
    ui->stackedWidget->setCurrentIndex(FloatMax);
    m_maxView.refreshRender();
    ui->page_max->show();
}

void CFloatVideos::slot_resize_self()
{
    updateMultiSize();
}

void CFloatVideos::updateMultiSize()
{
    const int shown = m_strip.shownCount();
    // Steps back a page when the current one has room to spare. With 5 videos, first at 3 and 2
    // shown, it pages left instead of sizing the window for 2 tiles.
    if (shown < 4 && m_strip.count() > shown && m_strip.first() > 0) {
        m_strip.LeftPage();  // runs this again through the strip's page signal
        return;
    }
    const int buttons = int(m_strip.isFrontButtonVisible()) + int(m_strip.isBackButtonVisible());
    const int h = floatMultiHeight(shown, buttons, m_strip.buttonSize());
    if (h <= 0 || height() == h)
        return;
    QRect g = geometry();
    g.setBottom(g.top() + h);
    m_multiSize = QSize(kFloatWidth, g.height());
    // In other modes the size is only stored; slot_muti_wnd applies it later.
    if (mode() == FloatMulti)
        setGeometry(g.x(), g.y(), width(), g.height());
}

void CFloatVideos::mousePressEvent(QMouseEvent* event)
{
    // Qt's default double-click handler calls this one too, and that must not start a drag.
    if (event->type() != QEvent::MouseButtonDblClick) {
        m_dragging = true;
        m_dragOffset = event->pos();
    }
    QWidget::mousePressEvent(event);
}

void CFloatVideos::mouseMoveEvent(QMouseEvent* event)
{
    // Keeps the grabbed point under the cursor: pressed at (30, 10) and moved to global (530,
    // 310), the window goes to (500, 300).
    if (m_dragging)
        move(event->globalPos() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void CFloatVideos::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CFloatVideos::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        emit sig_esc_key_press();
    QWidget::keyPressEvent(event);
}

void CFloatVideos::closeEvent(QCloseEvent* event)
{
    qDebug() << "float videos closed";
    emit sig_floatWnd_closed();
    QWidget::closeEvent(event);
}
