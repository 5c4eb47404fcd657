// The speaker layout: one large centre view with a strip of tiles above it, or the
// view of a shared screen in the centre's place.
#pragma once

#include "video/cvideolayout.h"
#include "video/cvideosbar.h"
#include "video/cvideoview.h"

#include <QObject>

// Holds the strip, the centre view and the screen view as members, so the pointers from the
// accessors are never null and stay valid as long as this object lives. Callers must not delete
// these views or treat them as tiles to be handed back.
class QVBoxLayout;

class CVideoOneCenterLayout : public QObject, public CVideoLayout {
    Q_OBJECT
public:
    explicit CVideoOneCenterLayout(QObject* owner);
    ~CVideoOneCenterLayout() override;

    void addVideo(CVideoView* view) override;
    CVideoView* removeVideo(const QString& deviceId) override;
    CVideoView* removeVideoByDuplicateId(const QString& deviceId, const QString& userId) override;
    void changeVideoId(const QString& oldId, const QString& newId) override;
    void removeUserVideos(const QString& userId, QList<CVideoView*>& removed) override;
    void clearVideos(bool detach) override;
    QLayout* layout() override;
    void initLayout() override;
    void addVideos(const QList<CVideoView*>& views) override;
    CVideoView* currentVideo() override;
    void onVideoSelected(CVideoView* view, int state) override;
    // Paging does nothing here, as this layout has no pages of its own.
    void nextPage() override {}
    void prevPage() override {}

    void showScreenView(bool show);
    CVideosBar* strip() { return &m_strip; }
    CVideoView* centerView() { return &m_centerView; }
    CVideoView* screenView() { return &m_screenView; }

private:
    // Hides the strip at one tile or none, and the centre view at none.
    void visibilityAfterRemoval();

    // Null before initLayout() and after clearVideos(true).
    QVBoxLayout* m_box = nullptr;
    CVideosBar m_strip;
    CVideoView m_centerView;
    CVideoView m_screenView;
    QObject* m_owner;
};
