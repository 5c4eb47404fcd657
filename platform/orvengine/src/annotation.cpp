// Annotation of the own share: a toolbar with the annotation image library's pictures
// and a drawing surface over the shared screen. The surface shows the share's picture
// with the strokes; what is drawn on it goes into every picture of the share, so the
// viewers see it too.
#include "sim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <map>
#include <memory>

namespace orvsim {

namespace {

// The toolbar's buttons, by their image in the library.
enum Tool { ToolPointer, ToolPen, ToolClear, ToolCount };
// Indexed by Tool, so the entries must keep the enum's order; toolImage() appends the entry to the
// resource path.
const char* const kToolImages[ToolCount] = {"101", "102", "136"};
const int kButton = 40;
const int kRefreshMs = 100;

// False without an application object and false for one that is only a QCoreApplication:
// qobject_cast of null or of another type gives null, and windows need a QGuiApplication.
bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

// The images are resources of the library while it is loaded; it is looked for
// beside the program, where it ships, unless something loaded it already.
void loadImageLibrary()
{
    // One picture stands for the whole set: if it can be found, the resources are already
    // registered and nothing is loaded.
    if (QFile::exists(QStringLiteral(":/PNG/101")))
        return;
    // Being static, the path is worked out on the first call that gets here, which needs the
    // application object to exist. The library stays loaded afterwards, because destroying a
    // QLibrary does not unload it, and the resources live in it.
    static QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libglyphpack.so"));
    if (!library.load())
        qWarning("annotation images not found: %s", qPrintable(library.errorString()));
}

// One state of a two-state image: the left half normal, the right half active.
QImage toolImage(const char* id, bool active)
{
    // An unknown id or a library that did not load gives a null image. It is passed on as null,
    // and the toolbar then paints the cell without a picture.
    const QImage all(QStringLiteral(":/PNG/") + QLatin1String(id));
    if (all.isNull())
        return QImage();
    // An image of 96x48 is cut into two halves of 48x48; each is then scaled to fit 32x32, which
    // is kButton less a margin of 4 on each side.
    const int half = all.width() / 2;
    return all.copy(active ? half : 0, 0, half, all.height())
        .scaled(kButton - 8, kButton - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

class AnnotationUi;

class AnnotationSurface : public QRasterWindow {
public:
    AnnotationSurface(AnnotationUi* ui, const DeviceId& device) : m_ui(ui), m_device(device)
    {
        setObjectName(QStringLiteral("annotationSurface"));
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        setTitle(QStringLiteral("annotation"));
    }

protected:
    // The look is read under serverMutex(), but the lock ends before the painter starts, so
    // drawing a large frame does not hold up the rest of the engine. Once one hub has given the
    // stream, the short circuit keeps later hubs from touching the look. Without a stream the
    // surface is black.
    void paintEvent(QPaintEvent*) override
    {
        StreamLook look;
        bool streaming = false;
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            for (auto& kv : server().hubs)
                streaming = streaming || streamLook(*kv.second, m_device, look);
        }
        QPainter p(this);
        if (streaming)
            p.drawImage(0, 0, drawStreamFrame(look, width(), height(), QDateTime::currentMSecsSinceEpoch()));
        else
            p.fillRect(QRect(0, 0, width(), height()), Qt::black);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        addPoint(event->pos(), true);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A move event carries no button of its own, so the held buttons are asked. Moves without
        // the left button add nothing.
        if (event->buttons() & Qt::LeftButton)
            addPoint(event->pos(), false);
    }

private:
    void addPoint(const QPoint& at, bool start)
    {
        // The size is a divisor below.
        if (width() <= 0 || height() <= 0)
            return;
        // Points are kept as fractions of the surface, so that they fit the picture at other
        // sizes: x 400 on a surface 800 wide becomes 0.5. A drag past the edge is held at 0 or 1.
        const QPointF part(qBound(0.0, double(at.x()) / width(), 1.0), qBound(0.0, double(at.y()) / height(), 1.0));
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            std::vector<std::vector<QPointF>>& strokes = server().shareStrokes[m_device];
            // A press opens a new stroke. A move opens one only if the list is empty, as when the
            // strokes were cleared in the middle of a drag.
            if (start || strokes.empty())
                strokes.emplace_back();
            // A stroke that has reached 20000 points takes no more; the next press starts a fresh
            // one.
            if (strokes.back().size() < 20000)
                strokes.back().push_back(part);
        }
        requestUpdate();
    }

    AnnotationUi* m_ui;
    DeviceId m_device;
};

class AnnotationToolbar : public QRasterWindow {
public:
    explicit AnnotationToolbar(AnnotationUi* ui) : m_ui(ui)
    {
        setObjectName(QStringLiteral("annotationToolbar"));
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        setTitle(QStringLiteral("annotation tools"));
        // Has to come before the loop, which reads the pictures from the library's resources.
        loadImageLibrary();
        for (int t = 0; t < ToolCount; ++t) {
            m_images[t][0] = toolImage(kToolImages[t], false);
            m_images[t][1] = toolImage(kToolImages[t], true);
        }
        resize(kButton * ToolCount, kButton);
    }
    // The pictures of a button, normal and active; null without the library.
    QImage image(int tool, bool active) const { return m_images[tool][active ? 1 : 0]; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    AnnotationUi* m_ui;
    QImage m_images[ToolCount][2];
};

// Owns both windows and the timer of one annotated share. The windows call back through a plain
// pointer to this object, which holds because they are its members and are destroyed with it. It
// lives on the GUI thread.
class AnnotationUi {
public:
    // The windows get "this" before the object is complete, which works because their constructors
    // only store it. The body runs after every member is set up, so setTool() can be used there.
    AnnotationUi(RoomImpl* room, const DeviceId& device) : m_room(room), m_device(device), m_surface(this, device), m_toolbar(this)
    {
        const QString id = QString::fromStdString(device);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QList<QScreen*> screens = QGuiApplication::screens();
        // A monitor's share ("...screen-<n>") lies over that monitor.
        const int dash = id.lastIndexOf(QLatin1String("screen-"));
        // "screen-" has 7 characters, so an id ending in "screen-1" gives 1, the second entry of
        // screens(). A number that does not parse or is out of range leaves the primary screen
        // chosen.
        if (dash >= 0) {
            bool ok = false;
            const int n = id.mid(dash + 7).toInt(&ok);
            if (ok && n >= 0 && n < screens.size())
                screen = screens.at(n);
        }
        if (screen)
            m_surface.setGeometry(screen->geometry());
        else
            m_surface.resize(800, 600);
        m_refresh.setInterval(kRefreshMs);
        // The lambda holds "this" without a context object. The timer is a member, so the
        // connection ends with it and cannot outlive this object.
        QObject::connect(&m_refresh, &QTimer::timeout, [this] { refresh(); });
        m_refresh.start();
        // Shows the surface, so it comes before the toolbar is shown and raised; both stay on top
        // of other windows, and the toolbar has to lie above the surface.
        setTool(ToolPen);
        m_toolbar.show();
        m_toolbar.raise();
    }
    // Coordinates count from the surface's corner, and negative ones are taken as 0. On a monitor
    // that begins at 1920,0 the point -5,20 puts the toolbar at 1920,20.
    void move(int x, int y)
    {
        const QRect area = m_surface.geometry();
        m_toolbar.setPosition(area.x() + std::max(0, x), area.y() + std::max(0, y));
        m_toolbar.raise();
    }
    void setTool(int tool)
    {
        // Clearing is an action and not a state: m_tool keeps its value, so the pen or pointer
        // used before stays active. The lock ends with this branch, before the window calls, since
        // painting the surface takes the same mutex.
        if (tool == ToolClear) {
            std::lock_guard<std::mutex> lock(serverMutex());
            server().shareStrokes.erase(m_device);
        } else {
            m_tool = tool;
        }
        // The pointer works the shared screen: the surface steps aside, the strokes stay.
        m_surface.setVisible(m_tool == ToolPen);
        if (m_tool == ToolPen)
            m_surface.requestUpdate();
        m_toolbar.raise();
        m_toolbar.requestUpdate();
    }
    int tool() const { return m_tool; }

private:
    // Repaints the moving picture of the share ten times a second. It stops doing so as soon as
    // the room's annotated device is another one, and skips a surface that is hidden for the
    // pointer.
    void refresh()
    {
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            if (m_room->annotated != m_device)
                return;  // closed with the share; the owner removes this soon
        }
        if (m_surface.isVisible())
            m_surface.requestUpdate();
    }

    RoomImpl* m_room;
    DeviceId m_device;
    AnnotationSurface m_surface;
    AnnotationToolbar m_toolbar;
    QTimer m_refresh;
    int m_tool = ToolPen;
};

// Defined down here, as is mousePressEvent(), because both call AnnotationUi, which is only
// declared where the class is written.
void AnnotationToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), height()), QColor(43, 45, 48));
    for (int t = 0; t < ToolCount; ++t) {
        const bool active = t == m_ui->tool();
        // A cell 40 wide at 40 has its centre at 59, so a picture 32 wide is drawn from 43.
        const QRect cell(t * kButton, 0, kButton, kButton);
        const QImage& img = m_images[t][active ? 1 : 0];
        if (!img.isNull())
            p.drawImage(cell.center() - QPoint(img.width() / 2, img.height() / 2), img);
    }
}

void AnnotationToolbar::mousePressEvent(QMouseEvent* event)
{
    // The column gives the tool: x 85 divided by 40 is 2, ToolClear.
    const int t = event->pos().x() / kButton;
    if (t >= 0 && t < ToolCount)
        m_ui->setTool(t);
}

// One entry for a room object. No mutex guards the map; instead the three functions below touch it
// only on the GUI thread and do nothing on another one.
std::map<const RoomImpl*, std::unique_ptr<AnnotationUi>>& annotationUis()
{
    static std::map<const RoomImpl*, std::unique_ptr<AnnotationUi>> uis;
    return uis;
}

}  // namespace

void openAnnotationUi(RoomImpl* room, const DeviceId& deviceId)
{
    if (!onGuiThread())
        return;
    // A second opening for the same room replaces the first: the new windows are built, then the
    // old ones are destroyed.
    annotationUis()[room].reset(new AnnotationUi(room, deviceId));
    moveAnnotationUi(room, room->toolbarX, room->toolbarY);
}

void closeAnnotationUi(RoomImpl* room)
{
    if (onGuiThread())
        annotationUis().erase(room);
}

void moveAnnotationUi(RoomImpl* room, int x, int y)
{
    if (!onGuiThread())
        return;
    auto it = annotationUis().find(room);
    if (it != annotationUis().end())
        it->second->move(x, y);
}

}  // namespace orvsim
