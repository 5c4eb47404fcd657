// The interface behind which the video page keeps its current layout: the speaker
// layout or the gallery. Tiles taken out of a layout are hidden and handed back,
// never deleted; the page owns them all.
#pragma once

#include <QList>
#include <QString>

class CVideoView;
class QLayout;

class CVideoLayout {
public:
    virtual void addVideo(CVideoView* view) = 0;
    virtual CVideoView* removeVideo(const QString& deviceId) = 0;
    virtual CVideoView* removeVideoByDuplicateId(const QString& deviceId, const QString& userId) = 0;
    virtual void changeVideoId(const QString& oldId, const QString& newId) = 0;
    virtual void removeUserVideos(const QString& userId, QList<CVideoView*>& removed) = 0;
    virtual void clearVideos(bool detach) = 0;
    virtual QLayout* layout() = 0;
    virtual void initLayout() = 0;
    virtual void addVideos(const QList<CVideoView*>& views) = 0;
    virtual CVideoView* currentVideo() = 0;
    virtual void onVideoSelected(CVideoView* view, int state) = 0;
    virtual void nextPage() = 0;
    virtual void prevPage() = 0;

protected:
    ~CVideoLayout() = default;
};
