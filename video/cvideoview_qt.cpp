/*
 * Paints one stream's frames as ordinary widget content and manages the engine objects that
 * deliver them. A frame travels from onVideoFrame on the engine thread through a mutex-guarded
 * slot to onFrameArrived on the widget's thread, and from there to paintEvent. The render view and
 * its target are created lazily, by a paint, refresh() or renderView(), and the destructor tears
 * them down before the slot they deliver to is freed.
 */
#include "video/cvideoview_qt.h"

#include "video/videorules.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

using namespace kovi::orv;

// Receives the frames of the render view on an engine thread: keeps a copy of the
// latest and asks the widget, once per batch, to paint it. After close() no frame
// reaches the widget any more.
class CVideoView_qt::FrameSlot : public IVideoFrameSink {
public:
    explicit FrameSlot(CVideoView_qt* widget) : m_widget(widget) {}

    void onVideoFrame(const VideoFrame& frame) override
    {
        if (frame.format != VideoFrame::ARGB32 || !frame.data || frame.width <= 0 || frame.height <= 0)
            return;
        // The QImage constructor only wraps the engine's buffer, so copy() takes the pixels before
        // this call returns. It runs outside the lock, which keeps take() and latest() from
        // waiting for it.
        QImage copy = QImage(frame.data, frame.width, frame.height, frame.stride, QImage::Format_ARGB32).copy();
        QMutexLocker lock(&m_mutex);
        if (!m_widget)
            return;
        m_latest = copy;
        m_sequence = frame.sequence;
        m_keepAspect = frame.keepAspect;
        ++m_received;
        // Three frames arriving before the widget's thread runs onFrameArrived queue one call:
        // m_received grows by 3 and take() hands out the third.
        if (!m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(m_widget, "onFrameArrived", Qt::QueuedConnection);
        }
    }

    // The latest frame; clears the pending mark so that the next frame asks again.
    QImage take(unsigned& sequence, bool& keepAspect)
    {
        QMutexLocker lock(&m_mutex);
        m_pending = false;
        sequence = m_sequence;
        keepAspect = m_keepAspect;
        return m_latest;
    }

    QImage latest() const
    {
        QMutexLocker lock(&m_mutex);
        return m_latest;
    }

    int received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

    void close()
    {
        // Waits for an onVideoFrame that holds the lock, so once this returns no further call can
        // be queued to the widget.
        QMutexLocker lock(&m_mutex);
        m_widget = nullptr;
        m_latest = QImage();
    }

    void* window() { return static_cast<void*>(static_cast<IVideoFrameSink*>(this)); }

private:
    mutable QMutex m_mutex;
    CVideoView_qt* m_widget;
    QImage m_latest;
    unsigned m_sequence = 0;
    bool m_keepAspect = false;
    bool m_pending = false;
    int m_received = 0;
};

CVideoView_qt::CVideoView_qt(QWidget* parent, bool flag)
    : QWidget(parent), m_flag(flag), m_slot(new FrameSlot(this))
{
    // The frames are painted like any widget content: no native surface of its own.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    show();
    qDebug() << "videoRendererView =" << static_cast<void*>(m_view) << ",videoRenderer=" << static_cast<void*>(m_render);
}

CVideoView_qt::~CVideoView_qt()
{
    // The slot closes first because frames may still arrive while rendering stops. As a member,
    // m_slot is freed after this body, so the pointer given to the view stays valid until the view
    // is destroyed.
    m_slot->close();
    if (IVideoRenderView* view = m_view) {
        m_view = nullptr;
        m_render = nullptr;
        view->stopRender(0);
        view->removeRender(0);
        IVideoRenderView::DestroyVideoRenderView(view);
    }
}

// Can be called repeatedly: a view whose createRender failed is kept, and the next call retries
// only the target.
void CVideoView_qt::ensureRender()
{
    if (m_render)
        return;
    if (!m_view)
        m_view = IVideoRenderView::CreateVideoRenderView(1, m_slot->window(), false, m_flag);
    if (!m_view)
        return;
    m_render = m_view->createRender(0, 0, 2, 0.0f, 0.0f, 1.0f, 1.0f);
    if (!m_render)
        return;
    m_render->setEnabled(true);
    m_view->startRender(0);
}

VideoRenderTarget* CVideoView_qt::renderView()
{
    ensureRender();
    return m_render;
}

void CVideoView_qt::refresh()
{
    ensureRender();
    if (m_view)
        m_view->onResize();
}

QImage CVideoView_qt::currentFrame() const
{
    return m_slot->latest();
}

int CVideoView_qt::receivedFrames() const
{
    return m_slot->received();
}

void CVideoView_qt::onFrameArrived()
{
    m_shown = m_slot->take(m_shownSequence, m_keepAspect);
    update();
}

void CVideoView_qt::paintEvent(QPaintEvent*)
{
    // Every paint refreshes the render view, which creates it the first time.
    refresh();
    QPainter p(this);
    // The widget is WA_OpaquePaintEvent, so Qt erases nothing beneath it and each path here must
    // cover the whole rectangle itself.
    if (m_shown.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const videorules::FramePlacement place = videorules::placeFrame(m_shown.size(), rect(), m_keepAspect);
    if (place.target != rect()) {
        const QRegion bars = QRegion(rect()).subtracted(QRegion(place.target));
        for (const QRect& r : bars)
            p.fillRect(r, Qt::black);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(place.target, m_shown, place.source);
    // Repainting the same frame does not count; only a change of sequence number does.
    if (m_shownSequence != m_paintedSequence) {
        m_paintedSequence = m_shownSequence;
        ++m_painted;
    }
}

void CVideoView_qt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->onResize();
}

void CVideoView_qt::mousePressEvent(QMouseEvent* event)
{
    // An ignored mouse event goes on to the parent widget, so clicks on the picture reach the
    // tile.
    event->ignore();
}

void CVideoView_qt::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void CVideoView_qt::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
}
