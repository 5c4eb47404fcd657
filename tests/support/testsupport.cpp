/*
 * Gives the tests a private environment and ways to act on a program from outside its code. The
 * directory class builds temporary folders and points environment variables at them, which later
 * code and child processes of this process then see. The modal helpers poll with a timer for a
 * widget to answer, so they need a running event loop, be it that of the box itself. The remaining
 * helpers copy trees, plant links, catch opened addresses, send a socket message and build binary
 * paths.
 */
#include "support/testsupport.h"

#include "shell/apputils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace orvtest {

TestAppDir::TestAppDir(bool withCustom)
{
    if (withCustom) {
        copy_tree(QStringLiteral(ORV_SOURCE_DIR "/custom"), m_dir.path() + "/custom");
        // The images are rendered by the build, not kept in the sources.
        copy_tree(QStringLiteral(ORV_APP_OUTPUT_DIR "/custom/images"), m_dir.path() + "/custom/images");
    }
    // The XDG rules want a runtime folder that its owner alone can access.
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(kAppDirEnv, QFile::encodeName(m_dir.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
}

QString TestAppDir::path() const
{
    return m_dir.path() + "/";
}

void TestAppDir::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString name = path() + relative;
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

QByteArray TestAppDir::readFile(const QString& relative) const
{
    QFile f(path() + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Goes on after an item fails, so as much as possible is copied, and returns false if any item
// failed or from does not exist.
bool copy_tree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!src.exists())
        return false;
    QDir().mkpath(to);
    bool ok = true;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString item = it.next();
        const QString target = to + "/" + src.relativeFilePath(item);
        if (it.fileInfo().isDir()) {
            // The call stands before "&& ok", since the other way round an earlier failure would
            // skip it.
            ok = QDir().mkpath(target) && ok;
        } else {
            // QFile::copy does not overwrite, so an existing target has to go first.
            QFile::remove(target);
            ok = QFile::copy(item, target) && ok;
        }
    }
    return ok;
}

namespace {

const char kPlantedTargetContent[] = "keep";

}  // namespace

PlantedLink::PlantedLink(const QString& linkPath) : m_target(m_elsewhere.filePath("target"))
{
    QFile target(m_target);
    m_planted = target.open(QIODevice::WriteOnly) && target.write(kPlantedTargetContent) > 0;
    target.close();
    // The link is made last, and only if the target was written; m_planted stays true only when
    // both worked.
    m_planted = m_planted && QFile::link(m_target, linkPath);
}

// Reads the target by its own path, not through the link, so the answer holds even if the program
// has replaced the link with a file.
bool PlantedLink::targetUntouched() const
{
    QFile target(m_target);
    return target.open(QIODevice::ReadOnly) && target.readAll() == kPlantedTargetContent;
}

namespace {

// The widget a pending answer is for: the active modal widget, or else the first
// visible top-level of className; null while there is none.
QWidget* answer_target(const char* className)
{
    QWidget* target = QApplication::activeModalWidget();
    if (!target && className) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->inherits(className)) {
                target = w;
                break;
            }
        }
    }
    // The class is checked again because a modal widget may be of another class. In that case the
    // result is null, and the top-level widgets are not searched.
    return target && (!className || target->inherits(className)) ? target : nullptr;
}

}  // namespace

void answer_modal(std::function<void(QWidget*)> answer, const char* className, int timeoutMs)
{
    auto* timer = new QTimer(qApp);
    // Counts ticks of 10 ms: 5000 ms gives 500 of them.
    auto left = std::make_shared<int>(timeoutMs / 10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, className, left] {
        if (QWidget* target = answer_target(className)) {
            // Stopped before the answer runs, because an answer that enters an event loop of its
            // own would otherwise be called again.
            timer->stop();
            timer->deleteLater();
            answer(target);
        } else if (--*left <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> answer, const char* className)
    : m_answered(std::make_shared<bool>(false)), m_timer(new QTimer)
{
    // The lambda holds its own share of the flag instead of this object. Unlike answer_modal there
    // is no time limit: polling ends with an answer or with the destructor.
    std::shared_ptr<bool> answered = m_answered;
    QTimer* timer = m_timer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, className, answered] {
        if (QWidget* target = answer_target(className)) {
            timer->stop();
            *answered = true;
            answer(target);
        }
    });
    timer->start(10);
}

ModalAnswerer::~ModalAnswerer()
{
    delete m_timer;
}

UrlCatcher::UrlCatcher(const QString& scheme) : m_scheme(scheme)
{
    // The slot is called by its name, so "open" must stay a slot taking a QUrl.
    QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

bool send_join_request(const QString& socketPath, const QByteArray& message)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(message);
    // The waits block without an event loop, for up to 5 seconds each.
    const bool written = socket.waitForBytesWritten(5000);
    socket.disconnectFromServer();
    return written;
}

QString app_binary(const QString& name)
{
    return QStringLiteral(ORV_APP_OUTPUT_DIR "/") + name;
}

QString test_binary(const QString& name)
{
    return QStringLiteral(ORV_TEST_OUTPUT_DIR "/") + name;
}

}  // namespace orvtest
