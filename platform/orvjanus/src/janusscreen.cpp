/*
 * Lists this computer's monitors and windows as share sources with text ids, and passes sharing,
 * watching and annotating on to the room's media and the annotation registry. An id such as
 * "screen-0" is built when the sources are listed and parsed back when one is published, so both
 * directions must agree on its form. The constructor registers the room with the registry, and the
 * key it gets back goes with the later annotation calls until the destructor removes it.
 */
#include "janusscreen.h"

#include "janusroom.h"
#include "janusshareannotation.h"

#include "desktop/desktopsources.h"

#include <cstdlib>

namespace orvjanus {

namespace {

const char* const kMonitorPrefix = "screen-";
const char* const kWindowPrefix = "window-";

// The kind (1 monitor, 2 window) and native handle a source's id names; false for an
// id of no source of this computer.
bool sourceOf(const DeviceId& id, int* kind, std::uint32_t* handle)
{
    for (int k : {1, 2}) {
        const std::string prefix = k == 1 ? kMonitorPrefix : kWindowPrefix;
        if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = id.substr(prefix.size());
        // Ten digits are enough for a 32-bit number, so longer text is refused before strtoul. The
        // range check below then catches "window-4294967296", which has ten digits but is one too
        // large.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 10)
            return false;
        const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
        if (value > 0xffffffffUL)
            return false;
        *kind = k;
        *handle = std::uint32_t(value);
        return true;
    }
    return false;
}

}  // namespace

JanusScreen::JanusScreen(JanusRoom& room) : r(room), m_annotation(JanusShareAnnotation::instance().add(&room)) {}

JanusScreen::~JanusScreen()
{
    JanusShareAnnotation::instance().remove(m_annotation);
}

Result JanusScreen::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::screenListener, listener);
}

Result JanusScreen::getScreenWindows(std::vector<ScreenWindow>& sources)
{
    sources.clear();
    // Without an X display the list is empty and the call still succeeds.
    if (!orvdesktop::on_x_display())
        return kOk;
    const std::vector<QRect> monitors = orvdesktop::desktop_monitors();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        // Names count from 1 but ids from 0: the second of two monitors is "Desktop 2" with the id
        // "screen-1".
        const std::string name = monitors.size() == 1 ? "Desktop" : "Desktop " + std::to_string(i + 1);
        sources.push_back(ScreenWindow{kMonitorPrefix + std::to_string(i), name, ScreenStatusStopped, 1});
    }
    for (const orvdesktop::DesktopWindow& w : orvdesktop::desktop_windows())
        sources.push_back(ScreenWindow{kWindowPrefix + std::to_string(w.id), w.title, ScreenStatusStopped, 2});
    for (ScreenWindow& s : sources)
        if (r.media.isLocalScreen(s.id))
            s.status = ScreenStatusRunning;
    return kOk;
}

String JanusScreen::getWindowHandle(const ScreenWindow& source)
{
    int kind;
    std::uint32_t handle;
    return sourceOf(source.id, &kind, &handle) ? std::to_string(handle) : String();
}

Result JanusScreen::publishLocalScreen(const ScreenWindow& source)
{
    int kind;
    std::uint32_t handle;
    if (!sourceOf(source.id, &kind, &handle) || !orvdesktop::on_x_display())
        return kErrNoDevice;
    if (kind == 2 && !orvdesktop::window_rect(handle, nullptr, nullptr))
        return kErrNoDevice;  // the window is gone
    ScreenWindow s = source;
    // The kind is taken from the id, whatever the caller put into source, so it always fits the
    // handle passed beside it.
    s.kind = kind;
    return r.media.publishScreen(s, handle);
}

Result JanusScreen::unpublishLocalScreen()
{
    const Result result = r.media.unpublishScreen();
    // Only a successful unpublish drops the strokes; after an error they stay as they were.
    if (result == kOk)
        JanusShareAnnotation::instance().shareEnded(m_annotation);
    return result;
}

Result JanusScreen::subscribe(const DeviceId& deviceId)
{
    return r.media.subscribeScreen(deviceId);
}

Result JanusScreen::unsubscribe(const DeviceId& deviceId)
{
    return r.media.unsubscribeScreen(deviceId);
}

Result JanusScreen::attachRender(const DeviceId& deviceId, VideoRenderTarget* target)
{
    int kind;
    std::uint32_t handle;
    // The third argument says whether the id has the form of a local source; the kind and handle
    // parsed on the way are not used.
    return r.media.attach(deviceId, target, sourceOf(deviceId, &kind, &handle));
}

Result JanusScreen::detachRender(VideoRenderTarget* target)
{
    r.media.detach(target);
    return kOk;
}

UserId JanusScreen::getOwnerId(const DeviceId& deviceId)
{
    return r.media.screenOwnerOf(deviceId);
}

bool JanusScreen::isSelf(const UserId& userId)
{
    return r.isSelf(userId);
}

bool JanusScreen::isLocalScreen(const DeviceId* deviceId)
{
    return deviceId && r.media.isLocalScreen(*deviceId);
}

Result JanusScreen::openLocalAnnotation(const DeviceId* deviceId)
{
    if (!deviceId)
        return kErrInvalidArgument;
    return JanusShareAnnotation::instance().openLocal(m_annotation, *deviceId);
}

Result JanusScreen::openRemoteAnnotation(const DeviceId* deviceId, VideoRenderTarget* render)
{
    if (!deviceId || !render)
        return kErrInvalidArgument;
    if (r.released())
        return kErrWrongState;
    // A remote annotation needs a share that has an owner in the room and is not our own;
    // openLocalAnnotation() takes the own one.
    if (r.media.screenOwnerOf(*deviceId).empty() || r.media.isLocalScreen(*deviceId))
        return kErrNoStream;
    // A nonzero result is an error and returns before the registry is touched, so a failed attach
    // leaves the annotation state unchanged.
    if (Result a = r.media.attach(*deviceId, render))
        return a;
    return JanusShareAnnotation::instance().openRemote(m_annotation, *deviceId);
}

Result JanusScreen::closeAnnotation(const DeviceId* deviceId)
{
    if (!deviceId)
        return kErrInvalidArgument;
    return JanusShareAnnotation::instance().close(m_annotation, *deviceId);
}

Result JanusScreen::moveAnnotationToolbar(int x, int y)
{
    // moveToolbar() returns nothing, so a released room has to be reported from here; openLocal()
    // and close() make this test in the registry.
    if (r.released())
        return kErrWrongState;
    JanusShareAnnotation::instance().moveToolbar(m_annotation, x, y);
    return kOk;
}

}  // namespace orvjanus
