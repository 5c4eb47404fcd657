/*
 * Grabs a monitor or window on the GUI thread at a timer's pace and pushes the pictures as BGRA
 * buffers into an appsrc. start() records what is wanted in the Shared record and queues the first
 * grab; grabOnce then reads that record on each tick. The timer holds the record weakly, so it
 * does not keep a destroyed grab alive. A run number ties a timer to the start() that made it: a
 * later start(), a stop() or the destructor changes the number, and the old timer ends itself at
 * its next tick.
 */
#include "screengrab.h"

#include "enginethread.h"
#include "janusshareannotation.h"

#include "desktop/desktopsources.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace orvjanus {

namespace {

// Largest picture sent of a grab, as the in-process engine keeps it.
const int kMaxWidth = 1280;
const int kMaxHeight = 720;

}  // namespace

struct ScreenGrab::Shared {
    std::mutex mutex;
    GstElement* src = nullptr;  // a reference of its own; null once the grab is gone
    std::uint64_t run = 0;      // the grabbing that is wanted; 0: none
    int kind = 0;
    std::uint32_t handle = 0;
    std::string source;
    int width = 0, height = 0;  // of the caps set last
    std::function<void(const QImage&)> preview;  // set before the grabbing starts
    std::weak_ptr<Shared> self;

    // One grab on the GUI thread; false once run is not the wanted one.
    bool grabOnce(std::uint64_t forRun);
};

bool ScreenGrab::Shared::grabOnce(std::uint64_t forRun)
{
    int k;
    std::uint32_t h;
    std::string id;
    {
        // The wanted source is copied out so that the slow grab below runs without the lock and
        // does not hold up start() or stop() on another thread.
        std::lock_guard<std::mutex> lock(mutex);
        // If one start() got run 5 and the next got 6, the timer of 5 finds 6 here, returns false
        // and is deleted, while the timer of 6 goes on.
        if (run != forRun || !src)
            return false;
        k = kind;
        h = handle;
        id = source;
    }
    QImage img = k == 1 ? orvdesktop::grab_monitor(int(h)) : orvdesktop::grab_window(h);
    if (img.isNull())
        return true;  // a minimised window: the last picture stays
    // Shrinks to fit and does not enlarge: 2560x1600 is scaled by 0.45, the smaller of 1280/2560
    // and 720/1600, to 1152x720.
    if (img.width() > kMaxWidth || img.height() > kMaxHeight)
        img = img.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Even sides, for the encoder's colour planes.
    img = img.copy(0, 0, img.width() & ~1, img.height() & ~1).convertToFormat(QImage::Format_ARGB32);
    // A picture 1 pixel wide and 300 high rounds down to width 0 and leaves no image; that tick is
    // skipped and the timer goes on.
    if (img.isNull())
        return true;
    const orvannotation::Strokes strokes = JanusShareAnnotation::instance().strokesOver(id);
    if (!strokes.empty()) {
        QPainter p(&img);
        orvannotation::drawShareStrokes(p, img.rect(), strokes);
    }
    // ARGB32 rows take four bytes a pixel without padding, so the rows can be copied in one piece:
    // 1280x720 gives 5120 * 720 = 3,686,400 bytes.
    const gsize size = gsize(img.bytesPerLine()) * gsize(img.height());
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, img.constBits(), size);
    GstElement* target;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The grab took time without the lock, so the run may have ended or changed meanwhile. The
        // buffer has not been handed on yet and must be released here.
        if (run != forRun || !src) {
            gst_buffer_unref(buffer);
            return false;
        }
        // A reference of its own keeps the source alive for the push, even if the destructor drops
        // the shared one as soon as the lock is released.
        target = GST_ELEMENT(gst_object_ref(src));
        // Width and height start at 0, so the first picture sets the caps; after that a resized
        // window sets them anew before its first buffer of the new size.
        if (img.width() != width || img.height() != height) {
            width = img.width();
            height = img.height();
            GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", "width", G_TYPE_INT, width,
                                                "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 0, 1,
                                                "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
            gst_app_src_set_caps(GST_APP_SRC(target), caps);
            gst_caps_unref(caps);
        }
    }
    // Outside the lock: a full queue downstream may hold the push a moment.
    gst_app_src_push_buffer(GST_APP_SRC(target), buffer);
    // The push took over the buffer, so just the reference to the source is left to give back.
    gst_object_unref(target);
    if (preview) {
        std::weak_ptr<Shared> weak = self;
        EngineThread::instance().post([weak, img] {
            if (std::shared_ptr<Shared> s = weak.lock())
                s->preview(img);
        });
    }
    return true;
}

ScreenGrab::ScreenGrab() : m_shared(std::make_shared<Shared>())
{
    // Lets grabOnce hand a weak pointer to the posted preview call without the record owning
    // itself.
    m_shared->self = m_shared;
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    if (!src)
        return;
    // The queue limit is two pictures of the largest size: 4 * 1280 * 720 * 2 = 7,372,800 bytes.
    g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "max-bytes",
                 guint64(4 * kMaxWidth * kMaxHeight * 2), "block", FALSE, nullptr);
    // This reference is still floating, so the bin the source is added to takes it over; the
    // shared record gets a second, ordinary one.
    m_src = src;
    m_shared->src = GST_ELEMENT(gst_object_ref(src));
}

ScreenGrab::~ScreenGrab()
{
    GstElement* src;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->run = 0;
        src = m_shared->src;
        m_shared->src = nullptr;
    }
    if (src)
        gst_object_unref(src);
    if (m_src && !GST_OBJECT_PARENT(m_src))
        gst_object_unref(gst_object_ref_sink(m_src));
}

void ScreenGrab::start(int kind, std::uint32_t handle, const std::string& sourceId, int fps)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(app))
        return;  // nothing to grab without a GUI
    static std::atomic<std::uint64_t> next{1};
    std::uint64_t run;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        run = m_shared->run = next++;
        m_shared->kind = kind;
        m_shared->handle = handle;
        m_shared->source = sourceId;
    }
    // The rate is held between 1 and 60: 15 gives 66 ms, 0 gives 1000 ms, 100 gives 16 ms.
    const int interval = 1000 / std::max(1, std::min(60, fps));
    std::weak_ptr<Shared> weak = m_shared;
    // Queued to the application's thread, where the timer must be made and the grabs must run. The
    // first grab comes at once, without waiting for an interval.
    QMetaObject::invokeMethod(
        app,
        [app, weak, run, interval] {
            std::shared_ptr<Shared> s = weak.lock();
            if (!s || !s->grabOnce(run))
                return;
            QTimer* timer = new QTimer(app);  // goes with the grab, or with the application
            timer->setInterval(interval);
            QObject::connect(timer, &QTimer::timeout, timer, [timer, weak, run] {
                std::shared_ptr<Shared> s = weak.lock();
                if (!s || !s->grabOnce(run)) {
                    // The timer is inside its own timeout signal here, so it is deleted later and
                    // not on the spot.
                    timer->stop();
                    timer->deleteLater();
                }
            });
            timer->start();
        },
        Qt::QueuedConnection);
}

void ScreenGrab::setPreview(std::function<void(const QImage&)> call)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->preview = std::move(call);
}

void ScreenGrab::stop()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // No run has the number 0, so the timer ends at its next tick. The source stays, and a later
    // start() can go on with it.
    m_shared->run = 0;
}

}  // namespace orvjanus
