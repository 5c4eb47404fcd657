#include "shareannotation.h"

#include "desktop/desktopsources.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

namespace orvannotation {

namespace {

// The toolbar's buttons, by their image in the library.
enum Tool { ToolPointer, ToolPen, ToolClear, ToolCount };
const char* const kToolImages[ToolCount] = {"101", "102", "136"};
const int kButton = 40;
// The windows look at the room object's state this often too, for the ends of a share
// or a meeting that no call announces.
const int kCheckMs = 500;

QGuiApplication* guiApp()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// Where the share lies on the desktop: its monitor, its window, or (a stand-in
// source) the primary screen.
QRect shareArea(const AnnotationState& w)
{
    if (w.real && w.kind == 1) {
        const std::vector<QRect> monitors = orvdesktop::desktop_monitors();
        if (w.handle < monitors.size())
            return monitors[w.handle];
    }
    if (w.real && w.kind == 2) {
        QRect rect;
        bool viewable = false;
        if (orvdesktop::window_rect(std::uint32_t(w.handle), &rect, &viewable) && viewable && rect.isValid())
            return rect;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

bool isMonitor(const QRect& area)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry() == area)
            return true;
    return false;
}

// The share as it looks now, without the annotation. A grab of the screen also holds
// this program's windows that stay on top (the share's toolbar, this toolbar): they
// are blanked out, so that no picture of a toolbar stays behind where the toolbar
// slides away.
QImage stillOf(const AnnotationState& w, const QRect& area)
{
    if (w.real) {
        QImage img = w.kind == 1 ? orvdesktop::grab_monitor(int(w.handle)) : orvdesktop::grab_window(std::uint32_t(w.handle));
        if (!img.isNull() && img.size() == area.size()) {
            QPainter p(&img);
            for (QWindow* top : QGuiApplication::topLevelWindows())
                if (top->isVisible() && (top->flags() & Qt::WindowStaysOnTopHint))
                    p.fillRect(top->frameGeometry().translated(-area.topLeft()), Qt::black);
        }
        if (!img.isNull())
            return img;
    }
    return w.standIn ? w.standIn(area.width(), area.height()) : QImage();
}

// The images are resources of the library while it is loaded; it is looked for
// beside the program, where it ships, unless something loaded it already.
void loadImageLibrary()
{
    if (QFile::exists(QStringLiteral(":/PNG/101")))
        return;
    static QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libglyphpack.so"));
    if (!library.isLoaded() && !library.load())
        qWarning("annotation images not found: %s", qPrintable(library.errorString()));
}

// One state of a two-state image: the left half normal, the right half active.
QImage toolImage(const char* id, bool active)
{
    const QImage all(QStringLiteral(":/PNG/") + QLatin1String(id));
    if (all.isNull())
        return QImage();
    const int half = all.width() / 2;
    return all.copy(active ? half : 0, 0, half, all.height())
        .scaled(kButton - 8, kButton - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

class AnnotationUi;

class AnnotationSurface : public QRasterWindow {
public:
    explicit AnnotationSurface(AnnotationUi* ui) : m_ui(ui)
    {
        setObjectName(QStringLiteral("annotationSurface"));
        setTitle(QStringLiteral("annotation"));
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override { draw(event, true); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            draw(event, false);
    }

private:
    void draw(QMouseEvent* event, bool start);

    AnnotationUi* m_ui;
};

class AnnotationToolbar : public QRasterWindow {
public:
    explicit AnnotationToolbar(AnnotationUi* ui) : m_ui(ui)
    {
        setObjectName(QStringLiteral("annotationToolbar"));
        setTitle(QStringLiteral("annotation tools"));
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        loadImageLibrary();
        for (int t = 0; t < ToolCount; ++t) {
            m_images[t][0] = toolImage(kToolImages[t], false);
            m_images[t][1] = toolImage(kToolImages[t], true);
        }
        resize(kButton * ToolCount, kButton);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    AnnotationUi* m_ui;
    QImage m_images[ToolCount][2];
};

using UiKey = std::pair<ShareAnnotationHost*, std::uint64_t>;

std::map<UiKey, AnnotationUi*>& uis()
{
    static std::map<UiKey, AnnotationUi*> all;
    return all;
}

// The windows of one room object's annotation (GUI thread). Owned by the
// application, so that they go before it does at the latest.
class AnnotationUi : public QObject {
public:
    AnnotationUi(const UiKey& key, const AnnotationState& w)
        : QObject(guiApp()), m_key(key), m_wanted(w), m_area(shareArea(w)), m_strokes(w.strokes), m_surface(this),
          m_toolbar(this)
    {
        uis()[key] = this;
        m_check.setInterval(kCheckMs);
        QObject::connect(&m_check, &QTimer::timeout, this, [key] { lookAgain(key); });
        m_check.start();
        place(w.toolbar);
        m_toolbar.show();
        choose(ToolPen);
    }
    ~AnnotationUi() override
    {
        auto it = uis().find(m_key);
        if (it != uis().end() && it->second == this)
            uis().erase(it);
    }

    // Asks the host for the state and makes the windows follow it (GUI thread).
    static void lookAgain(const UiKey& key)
    {
        AnnotationState w;
        const bool open = key.first->state(key.second, w);
        auto it = uis().find(key);
        AnnotationUi* ui = it == uis().end() ? nullptr : it->second;
        if (ui && (!open || ui->m_wanted.device != w.device)) {
            ui->dismiss();
            ui = nullptr;
        }
        if (!open)
            return;
        if (ui)
            ui->follow(w);
        else
            new AnnotationUi(key, w);
    }

    int tool() const { return m_tool; }
    const QRect& area() const { return m_area; }
    const QImage& still() const { return m_still; }
    const Strokes& strokes() const { return m_strokes; }

    void choose(int tool)
    {
        if (tool == ToolClear) {
            m_strokes.clear();
            m_key.first->clear(m_key.second, m_wanted.device);
        } else if (tool != m_tool || !m_surface.isVisible()) {
            m_tool = tool;
            if (tool == ToolPen)
                showSurface();
            else
                m_surface.hide();
        }
        m_surface.update();
        m_toolbar.update();
    }

    // A point of the pen at the global position; start: a new stroke.
    void addPoint(const QPoint& global, bool start)
    {
        if (m_area.width() <= 0 || m_area.height() <= 0)
            return;
        const QPointF part(qBound(0.0, double(global.x() - m_area.x()) / m_area.width(), 1.0),
                           qBound(0.0, double(global.y() - m_area.y()) / m_area.height(), 1.0));
        if (start || m_strokes.empty()) {
            if (m_strokes.size() >= kMaxStrokes)
                return;
            m_strokes.emplace_back();
        }
        if (m_strokes.back().size() >= kMaxStrokePoints)
            return;
        m_strokes.back().push_back(part);
        m_key.first->addPoint(m_key.second, m_wanted.device, part, start);
        m_surface.update();
    }

private:
    void follow(const AnnotationState& w)
    {
        if (w.toolbar != m_wanted.toolbar)
            place(w.toolbar);
        m_wanted.toolbar = w.toolbar;
    }

    // The toolbar at the position asked for, kept on the share's screen.
    void place(const QPoint& at)
    {
        QScreen* screen = QGuiApplication::screenAt(m_area.center());
        const QRect bounds = screen ? screen->geometry() : m_area;
        const int x = std::max(bounds.left(), std::min(at.x(), bounds.right() + 1 - m_toolbar.width()));
        const int y = std::max(bounds.top(), std::min(at.y(), bounds.bottom() + 1 - m_toolbar.height()));
        m_toolbar.setPosition(x, y);
    }

    void showSurface()
    {
        m_still = stillOf(m_wanted, m_area);
        m_surface.setGeometry(m_area);
        if (isMonitor(m_area))
            m_surface.showMaximized();
        else
            m_surface.show();
        // Without a window manager the window shown last lies on top: the windows
        // that are to stay on top (the share's toolbar, this one) go over it again.
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w != &m_surface && w->isVisible() && (w->flags() & Qt::WindowStaysOnTopHint))
                w->raise();
    }

    // Out of sight at once, deleted once the event loop comes back (this may run in
    // a signal of its own timer).
    void dismiss()
    {
        auto it = uis().find(m_key);
        if (it != uis().end() && it->second == this)
            uis().erase(it);
        m_check.stop();
        m_surface.hide();
        m_toolbar.hide();
        deleteLater();
    }

    const UiKey m_key;
    AnnotationState m_wanted;
    const QRect m_area;
    QImage m_still;
    Strokes m_strokes;
    int m_tool = ToolPointer;
    AnnotationSurface m_surface;
    AnnotationToolbar m_toolbar;
    QTimer m_check;
};

void AnnotationSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), height()), Qt::black);
    // The share's area in the surface's coordinates (a maximised surface may leave
    // out a panel).
    const QRect area = m_ui->area().translated(-position());
    if (!m_ui->still().isNull())
        p.drawImage(area, m_ui->still());
    drawShareStrokes(p, area, m_ui->strokes());
}

void AnnotationSurface::draw(QMouseEvent* event, bool start)
{
    m_ui->addPoint(event->globalPos(), start);
}

void AnnotationToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), height()), QColor(43, 45, 48));
    for (int t = 0; t < ToolCount; ++t) {
        const QRect cell(t * kButton, 0, kButton, kButton);
        const QImage& img = m_images[t][t == m_ui->tool() ? 1 : 0];
        if (!img.isNull())
            p.drawImage(cell.center() - QPoint(img.width() / 2, img.height() / 2) + QPoint(1, 1), img);
    }
}

void AnnotationToolbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int t = event->pos().x() / kButton;
    if (t >= 0 && t < ToolCount)
        m_ui->choose(t);
}

}  // namespace

void drawShareStrokes(QPainter& p, const QRectF& area, const Strokes& strokes)
{
    if (strokes.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = std::max(2.0, area.width() / 200);
    p.setPen(QPen(kStrokeColour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const std::vector<QPointF>& stroke : strokes) {
        QPolygonF line;
        for (const QPointF& pt : stroke)
            line << QPointF(area.left() + pt.x() * area.width(), area.top() + pt.y() * area.height());
        if (line.size() == 1)
            p.drawPoint(line.first());
        else
            p.drawPolyline(line);
    }
    p.restore();
}

void ShareAnnotation::changed(ShareAnnotationHost* host, std::uint64_t key)
{
    QGuiApplication* app = guiApp();
    if (!app || !host)
        return;
    const UiKey uiKey(host, key);
    QMetaObject::invokeMethod(app, [uiKey] { AnnotationUi::lookAgain(uiKey); }, Qt::QueuedConnection);
}

}  // namespace orvannotation
