/*
 * Engine callbacks are passed on as signals, and the slots behind them keep track of the own share
 * and of the subscribed remote ones. A remote share goes from publish notice to subscribe request
 * to subscribe result, and only a good result brings it into the room window. The own share starts
 * in openLocaScreen and gets its id when the publish result arrives. Both paths write
 * _curDeviceId, which decides what showAnnotation acts on. Separately, GetAllItems turns the
 * engine's source list into PNG files, with the capture chosen by each source's kind.
 */
#include "modules/cscreenpage.h"

#include "desktop/cximage.h"
#include "desktop/desktopsources.h"
#include "modules/sharethumbnails.h"
#include "shell/enginetext.h"
#include "video/cvideoview.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace kovi::orv;
using orvdesktop::CxImage;

namespace {

// A handle text of the engine as a number; false when it is none.
bool handleValue(const std::string& text, unsigned long* value)
{
    // Needed on its own: strtoul stops at once on an empty text, right at the terminator, and the
    // test below would take that for a valid 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtoul(text.c_str(), &end, 10);
    // "123" leaves end on the terminator and passes; "12ab" leaves it on the 'a' and fails,
    // although *value is already 12.
    return end && *end == '\0';
}

// The thumbnail of a grab: 24 bits unless grey, 190 x 140, written as PNG.
int saveThumbnail(const QImage& grab, const std::string& path)
{
    CxImage image(grab);
    if (!image.IsValid())
        return 1000;
    // A grey image keeps its depth; the others are brought to 24 bits before they are resampled.
    if (!image.IsGrayScale())
        image.IncreaseBpp(24);
    image.SetJpegQuality(100);
    CxImage small;
    // The steps run in order through the ||: Save is reached only when Resample has filled small,
    // so a failed resize never leaves a file of its own. The target size is fixed, whatever the
    // shape of the source.
    if (!image.Resample(kThumbWidth, kThumbHeight, 1, &small) || !small.Save(path, CxImage::FormatPng))
        return 1000;
    return 0;
}

}  // namespace

CScreenPage::CScreenPage(QWidget* roomWindow, IMScreen* module)
    : CDetailMod(roomWindow, module), m_annotationView(new CVideoView(this, false))
{
    // Signals emitted on the engine thread reach this object as queued calls, and Qt can queue
    // only argument types known to its meta-object system. The registration must therefore be done
    // before the first callback comes in.
    register_module_meta_types();
    m_annotationView->hide();
    hide();
    m_localSharing = m_remoteSharing = false;
    // These string-based connections are matched by the written type names, so the argument types
    // must be spelled as in the header's declarations. A mismatch is not a compile error: connect
    // only warns at run time and the slot is never called.
    connect(this, SIGNAL(sig_onScreenDataNotify(int, const kovi::String&, const kovi::DeviceId&)), this,
            SLOT(slot_onScreenDataNotify(int, const kovi::String&, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onPublishScreenNotify(const kovi::orv::ScreenWindow&)), this,
            SLOT(slot_onPublishScreenNotify(const kovi::orv::ScreenWindow&)));
    connect(this, SIGNAL(sig_onUnpublishScreenNotify(const kovi::orv::ScreenWindow&)), this,
            SLOT(slot_onUnpublishScreenNotify(const kovi::orv::ScreenWindow&)));
    connect(this, SIGNAL(sig_onSubscribeScreenResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onSubscribeScreenResult(Result, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onUnsubscribeScreenResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onUnsubscribeScreenResult(Result, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onPublishScreenResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onPublishScreenResult(Result, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onUnpublishScreenResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onUnpublishScreenResult(Result, const kovi::DeviceId&)));
}

CScreenPage::~CScreenPage() = default;

// ---- listener (engine thread): each only emits the same-named signal ----

void CScreenPage::onScreenStatusNotify(ScreenStatus status, const kovi::DeviceId& fromId)
{
    emit sig_onScreenStatusNotify(status, fromId);
}

void CScreenPage::onScreenDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId)
{
    emit sig_onScreenDataNotify(level, description, fromId);
}

void CScreenPage::onPublishScreenNotify(const ScreenWindow& camera)
{
    emit sig_onPublishScreenNotify(camera);
}

void CScreenPage::onUnpublishScreenNotify(const ScreenWindow& camera)
{
    emit sig_onUnpublishScreenNotify(camera);
}

void CScreenPage::onSubscribeScreenResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onSubscribeScreenResult(result, fromId);
}

void CScreenPage::onUnsubscribeScreenResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onUnsubscribeScreenResult(result, fromId);
}

void CScreenPage::onPublishScreenResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onPublishScreenResult(result, fromId);
}

void CScreenPage::onUnpublishScreenResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onUnpublishScreenResult(result, fromId);
}

// ---- slots (GUI thread) ----

void CScreenPage::slot_onScreenStatusNotify(ScreenStatus, const kovi::DeviceId&)
{
    if (!checkWorking("CScreenPage::slot_onScreenStatusNotify"))
        return;
}

void CScreenPage::slot_onScreenDataNotify(int, const kovi::String&, const kovi::DeviceId&)
{
    if (!checkWorking("CScreenPage::slot_onScreenDataNotify"))
        return;
}

// First step of a remote share: it is only asked for here. Nothing is shown or recorded until
// slot_onSubscribeScreenResult gets the answer.
void CScreenPage::slot_onPublishScreenNotify(const ScreenWindow& camera)
{
    if (!checkWorking("CScreenPage::slot_onPublishScreenNotify") || !_module)
        return;
    const kovi::UserId owner = _module->getOwnerId(camera.id);
    if (_module->isSelf(owner))
        return;  // the own share
    _module->subscribe(camera.id);
}

// Second step of a remote share. A result other than 0 leaves the share shown before and the
// current id as they were.
void CScreenPage::slot_onSubscribeScreenResult(Result result, const kovi::DeviceId& fromId)
{
    if (!checkWorking("CScreenPage::slot_onSubscribeScreenResult"))
        return;
    if (result != 0)
        return;
    showRemoteShare(fromId);
}

void CScreenPage::showRemoteShare(const std::string& deviceId)
{
    // The latest share is shown; the others stay subscribed behind it.
    m_remoteShares.erase(std::remove(m_remoteShares.begin(), m_remoteShares.end(), deviceId), m_remoteShares.end());
    // Taking the id out and adding it at the back keeps the list free of duplicates and the shown
    // share last: with A, B listed, showing A gives B, A.
    m_remoteShares.push_back(deviceId);
    // Annotation follows the newest share, so a remote share takes over from a running own one;
    // m_localDeviceId still holds the own id for the way back.
    _curDeviceId = deviceId;
    m_remoteDeviceId = deviceId;
    if (_room_wnd)
        _room_wnd->addScreenVideo(_module, deviceId);
    m_remoteSharing = true;
}

void CScreenPage::removeRemoteShare(const std::string& deviceId)
{
    // Reached at the unpublish notice and again by the unsubscribe answer: only a share
    // still listed is taken, and the one shown only by its own end.
    const auto listed = std::find(m_remoteShares.begin(), m_remoteShares.end(), deviceId);
    if (listed == m_remoteShares.end())
        return;
    m_remoteShares.erase(listed);
    // A share in the background leaves only the list; the video page, the marks and the current id
    // belong to the one on view.
    if (deviceId != m_remoteDeviceId)
        return;
    if (_room_wnd)
        _room_wnd->removeScreenVideo(_module, deviceId);
    m_remoteSharing = false;
    m_remoteDeviceId.clear();
    if (!m_remoteShares.empty()) {
        // A share that runs on comes back into view.
        showRemoteShare(m_remoteShares.back());
        return;
    }
    // Annotation goes back to the own share while that runs.
    _curDeviceId = m_localSharing ? m_localDeviceId : std::string();
}

// Counterpart of slot_onPublishScreenNotify, with the same test for the own share, whose end is
// handled in slot_onUnpublishScreenResult instead.
void CScreenPage::slot_onUnpublishScreenNotify(const ScreenWindow& camera)
{
    if (!checkWorking("CScreenPage::slot_onUnpublishScreenNotify") || !_module)
        return;
    const kovi::UserId owner = _module->getOwnerId(camera.id);
    if (_module->isSelf(owner))
        return;
    _module->unsubscribe(camera.id);
    // Done without waiting for the unsubscribe answer, so a share that has ended leaves the view
    // at once.
    removeRemoteShare(camera.id);
}

void CScreenPage::slot_onUnsubscribeScreenResult(Result result, const kovi::DeviceId& fromId)
{
    if (!checkWorking("CScreenPage::slot_onUnsubscribeScreenResult"))
        return;
    if (result == 0)
        removeRemoteShare(fromId);
    else if (_curDeviceId == fromId)
        _curDeviceId.clear();
}

void CScreenPage::slot_onPublishScreenResult(Result result, const kovi::DeviceId& fromId)
{
    // The own share's id is kept even while the room is being left.
    if (result == 0) {
        // Until this answer the own share has no id here, so showAnnotation cannot reach it
        // between openLocaScreen and this point.
        _curDeviceId = fromId;
        m_localDeviceId = fromId;
    } else {
        // A refused share is no share: the whiteboard and a new share are free again.
        m_localSharing = false;
    }
    if (!checkWorking("CScreenPage::slot_onPublishScreenResult"))
        return;
    if (result == 0 && _room_wnd)
        _room_wnd->setShareButtonsChecked(true);
}

// The ids are brought up to date before checkWorking is asked, so they are right even when it says
// no; only the room's buttons depend on it.
void CScreenPage::slot_onUnpublishScreenResult(Result result, const kovi::DeviceId& fromId)
{
    if (result == 0) {
        // Annotation moves to the shown remote share, or to none, but only if it was on the share
        // that ended. If a remote share had already become current, it stays so.
        if (_curDeviceId == m_localDeviceId || _curDeviceId == fromId)
            _curDeviceId = m_remoteSharing ? m_remoteDeviceId : std::string();
        m_localDeviceId.clear();
    }
    if (!checkWorking("CScreenPage::slot_onUnpublishScreenResult"))
        return;
    if (result == 0 && _room_wnd)
        _room_wnd->setShareButtonsChecked(false);
}

// Starting is a request whose real outcome comes later in slot_onPublishScreenResult. A source of
// kind 2 is a window and is brought to the front before it is published; other kinds go straight
// to the engine. The early returns leave m_localSharing as it was.
void CScreenPage::openLocaScreen(bool value, ScreenWindow screen)
{
    if (!_module)
        return;
    if (value) {
        if (screen.kind == 2) {
            unsigned long window = 0;
            if (!handleValue(_module->getWindowHandle(screen), &window)) {
                qDebug() << "open screen failed. id=" << fromEngine(screen.id);
                return;
            }
            QRect rect;
            bool viewable = false;
            // The activation in here is for a window that exists but is not viewable. If
            // window_rect fails, viewable tells nothing, so the step is skipped and only the
            // general activation below is tried.
            if (orvdesktop::window_rect(std::uint32_t(window), &rect, &viewable) && !viewable) {
                // A minimised window is restored first; the window manager maps it.
                orvdesktop::activate_window(std::uint32_t(window));
                // A short pause of the GUI thread, to give the window manager a chance to map the
                // window before it is activated again.
                QThread::msleep(5);
            }
            orvdesktop::activate_window(std::uint32_t(window));
        }
        if (_module->publishLocalScreen(screen) != 0) {
            qDebug() << "publish screen failed. id=" << fromEngine(screen.id);
            return;  // refused at once: no share is running
        }
    } else {
        // Annotation is closed first, while _curDeviceId still holds its id; the answer to the
        // unpublish request may change or clear it.
        showAnnotation(false);
        _module->unpublishLocalScreen();
    }
    // Set as soon as the request is accepted, so isSharing() is true before the engine answers.
    // slot_onPublishScreenResult takes it back when the answer is a failure.
    m_localSharing = value;
}

// Switching on needs a current share and picks the tool by its side: the own screen is annotated
// locally, a remote one through the render view of m_annotationView. Switching off needs no such
// check and passes the id on even when it is empty.
void CScreenPage::showAnnotation(bool on)
{
    qDebug() << "showAnnotation:" << on;
    if (!_module)
        return;
    if (!on) {
        _module->closeAnnotation(&_curDeviceId);
        return;
    }
    qDebug() << "_curDeviceId = " << fromEngine(_curDeviceId);
    if (_curDeviceId.empty()) {
        qDebug() << "showAnnotation curDeviceId empty";
        return;
    }
    if (_module->isLocalScreen(&_curDeviceId)) {
        _module->openLocalAnnotation(&_curDeviceId);
        // The annotation toolbar is placed 570 pixels left of the room's screen toolbar and 5 from
        // the top: an x of 900 gives 330.
        const int x = _room_wnd ? _room_wnd->screenToolbarGeometry().x() : 0;
        _module->moveAnnotationToolbar(x - 570, 5);
    } else {
        _module->openRemoteAnnotation(&_curDeviceId, m_annotationView->renderView());
    }
}

// ---- sources and thumbnails ----

QString CScreenPage::thumbnailFolder()
{
    return share_thumbnail_folder();
}

// The files are named by the source's index in the listing. Source 3, when a window, gives 3.png,
// 3_icon.png and the mixed 3_kkg.png; any other source gives 3.png alone. The path put into items
// is also the key by which a source is found again. Entries already in items are not removed here.
int CScreenPage::GetAllItems(QMap<QString, ScreenWindow>& items)
{
    qDebug() << "GetAllItems b";
    if (!_module)
        return 1000;
    std::vector<ScreenWindow> sources;
    const Result result = _module->getScreenWindows(sources);
    qDebug() << "GetAllItems ,size=" << int(sources.size());
    if (result != 0)
        return result;
    const QString folder = thumbnailFolder();
    if (folder.isEmpty()) {
        qDebug() << "GetAllItems no thumbnail folder";
        return 1000;
    }
    // No picture of an earlier listing may stand in for a capture that fails now.
    clear_share_thumbnails(folder);
    const std::string base = folder.toStdString();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const ScreenWindow& source = sources[i];
        const std::string n = std::to_string(i);
        // The result is not looked at: a failed capture can still have left a placeholder under
        // this name, and that is then used as the picture.
        CaptuterImages(source, base + n + ".png");
        if (source.kind != 2) {
            items.insert(folder + QString::fromStdString(n + ".png"), source);
            continue;
        }
        unsigned long window = 0;
        // A window needs its handle for the icon. Without one it is left out of items, while the
        // listing goes on with the next source.
        if (!handleValue(_module->getWindowHandle(source), &window)) {
            qDebug() << "get hander failed ," << fromEngine(source.id);
            continue;
        }
        // The icon must be on disk before it can be mixed with the thumbnail, and the && keeps
        // that order. If either step fails, the window is not offered at all.
        if (save_process_icon_png(std::uint32_t(window), base + n + "_icon.png") == 0
            && mix_icon_thumbnail(base + n + "_icon.png", base + n + ".png", base + n + "_kkg.png") == 0)
            items.insert(folder + QString::fromStdString(n + "_kkg.png"), source);
    }
    qDebug() << "GetAllItems e";
    return 0;
}

// Picks the capture by kind: 1 is a monitor, 2 a window. An empty id or another kind gives 1000
// and writes no file.
int CScreenPage::CaptuterImages(const ScreenWindow& source, const std::string& path)
{
    qDebug() << "CaptuterImages b";
    if (source.id.empty())
        return 1000;
    if (source.kind == 1)
        return captureMonitorImage(source, path);
    if (source.kind == 2)
        return captureWindowImage(source, path);
    return 1000;
}

// Returning 1000 does not mean that there is no file: once the handle is read, each failure writes
// the placeholder first. Only a missing module or an unreadable handle leaves path untouched.
int CScreenPage::captureWindowImage(const ScreenWindow& source, const std::string& path)
{
    unsigned long window = 0;
    if (!_module || !handleValue(_module->getWindowHandle(source), &window))
        return 1000;
    QRect rect;
    bool viewable = false;
    const bool known = orvdesktop::window_rect(std::uint32_t(window), &rect, &viewable);
    // Unmapped, minimised, empty or wholly off the desktop: the grey placeholder.
    const std::vector<QRect> monitors = orvdesktop::desktop_monitors();
    bool onDesktop = false;
    // One overlapping monitor is enough, so a window that hangs partly over the edge of the
    // desktop is still grabbed.
    for (const QRect& m : monitors)
        onDesktop = onDesktop || m.intersects(rect);
    if (!known || !viewable || rect.isEmpty() || !onDesktop) {
        write_placeholder_png(path);
        return 1000;
    }
    if (saveThumbnail(orvdesktop::grab_window(std::uint32_t(window)), path) == 0)
        return 0;
    write_placeholder_png(path);
    return 1000;
}

// For a monitor the handle is used as an index into desktop_monitors(), not as a window id. With
// no monitor list the whole desktop is grabbed instead.
int CScreenPage::captureMonitorImage(const ScreenWindow& source, const std::string& path)
{
    unsigned long handle = 0;
    if (!_module || !handleValue(_module->getWindowHandle(source), &handle))
        return 1000;
    const std::vector<QRect> monitors = orvdesktop::desktop_monitors();
    QImage grab;
    if (monitors.empty()) {
        grab = orvdesktop::grab_desktop();
    } else {
        // A handle that names no monitor takes the last one.
        const int index = handle < monitors.size() ? int(handle) : int(monitors.size()) - 1;
        const QRect r = monitors[std::size_t(index)];
        // A monitor without an area ends here with no file written, unlike a failed save below,
        // which leaves the placeholder.
        if (r.width() <= 0 || r.height() <= 0)
            return 1000;
        grab = orvdesktop::grab_monitor(index);
    }
    if (saveThumbnail(grab, path) == 0)
        return 0;
    write_placeholder_png(path);
    return 1000;
}
