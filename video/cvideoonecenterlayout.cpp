/*
 * Keeps every tile in the strip and shows one large picture below it, in the centre view or in the
 * screen view that takes its place. All three sit in one vertical box, and the arrangement changes
 * by showing and hiding them, since a hidden widget takes no room there. Removals compare ids with
 * those of the centre view and, on a match, have the strip select again. clearVideos(true) gives
 * the box up, so initLayout() has to run before the layout is used again.
 */
#include "video/cvideoonecenterlayout.h"

#include <QVBoxLayout>

namespace {

QWidget* ownerWidget(QObject* owner)
{
    return qobject_cast<QWidget*>(owner);
}

}  // namespace

CVideoOneCenterLayout::CVideoOneCenterLayout(QObject* owner)
    : QObject(owner),
      m_strip(ownerWidget(owner), false),
      m_centerView(ownerWidget(owner), false),
      m_screenView(ownerWidget(owner), true),
      m_owner(owner)
{
    m_strip.hide();
    m_centerView.hide();
    m_centerView.setLargeMode(true);
    m_strip.setPerPage(2);
}

// The views go in the order screen view, centre view, strip (the reverse of their
// declaration); the box, when still installed, belongs to the owner widget.
CVideoOneCenterLayout::~CVideoOneCenterLayout() = default;

void CVideoOneCenterLayout::initLayout()
{
    m_box = new QVBoxLayout;
    m_box->addWidget(&m_strip, 0);
    m_box->addWidget(&m_centerView, 0);
    m_box->addWidget(&m_screenView, 0);
    m_strip.hide();
    m_centerView.hide();
    m_screenView.hide();
    m_centerView.setLargeMode(true);
    m_screenView.setLargeMode(true);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
}

QLayout* CVideoOneCenterLayout::layout()
{
    return m_box;
}

void CVideoOneCenterLayout::addVideo(CVideoView* view)
{
    if (!view || view->userId().isEmpty())
        return;
    m_strip.addVideo(view);
    view->requestSubscribe();
    // A single tile leaves the strip hidden; the second one brings it up.
    m_strip.setVisible(m_strip.count() > 1);
    if (m_screenView.isInUse()) {
        m_screenView.show();
    } else {
        m_centerView.show();
    }
}

void CVideoOneCenterLayout::visibilityAfterRemoval()
{
    if (m_strip.isEmpty()) {
        m_strip.hide();
        m_centerView.hide();
    } else if (m_strip.count() == 1) {
        m_strip.hide();
    }
}

CVideoView* CVideoOneCenterLayout::removeVideo(const QString& deviceId)
{
    CVideoView* view = m_strip.removeVideo(deviceId);
    // The tile has left the strip by now, so the new selection cannot fall on it.
    if (deviceId == m_centerView.deviceId())
        m_strip.selectFirstVisible();
    visibilityAfterRemoval();
    return view;
}

CVideoView* CVideoOneCenterLayout::removeVideoByDuplicateId(const QString& deviceId, const QString& userId)
{
    CVideoView* view = m_strip.RemoveVideoByDuplicateId(deviceId, userId);
    // When nothing was removed the centre view keeps its picture, even if the device matches.
    if (view && deviceId == m_centerView.deviceId())
        m_strip.selectFirstVisible();
    visibilityAfterRemoval();
    return view;
}

void CVideoOneCenterLayout::changeVideoId(const QString& oldId, const QString& newId)
{
    // The centre view has to follow the change, or a later removal by newId would not match it and
    // no new selection would be made.
    if (m_centerView.deviceId() == oldId)
        m_centerView.setDeviceId(newId);
    m_strip.changeVideoId(oldId, newId);
}

void CVideoOneCenterLayout::removeUserVideos(const QString& userId, QList<CVideoView*>& removed)
{
    m_strip.removeUserVideos(userId, removed);
    if (userId == m_centerView.userId())
        m_strip.selectFirstVisible();
    visibilityAfterRemoval();
}

void CVideoOneCenterLayout::clearVideos(bool detach)
{
    m_strip.clearVideos(detach);
    // Without detach only the strip is cleared; the box and what is visible stay as they are.
    if (!detach)
        return;
    m_strip.hide();
    m_centerView.hide();
    if (m_box) {
        m_centerView.resetModes();
        m_box->removeWidget(&m_centerView);
        m_box->removeWidget(&m_strip);
        m_box = nullptr;
    }
}

void CVideoOneCenterLayout::addVideos(const QList<CVideoView*>& views)
{
    for (CVideoView* v : views)
        addVideo(v);
}

// Never null, and not one of the strip's tiles: the centre view is a member of this object.
CVideoView* CVideoOneCenterLayout::currentVideo()
{
    return &m_centerView;
}

void CVideoOneCenterLayout::onVideoSelected(CVideoView* view, int state)
{
    m_strip.onVideoSelected(view, state);
}

void CVideoOneCenterLayout::showScreenView(bool show)
{
    if (show) {
        m_centerView.hide();
        m_screenView.show();
        // Paints at once instead of waiting for the event loop.
        m_screenView.repaint();
    } else {
        m_screenView.hide();
        m_centerView.show();
    }
}
