// The tiles of a grid page or a strip, in their order, behind a mutex of the list's
// own. The list never owns or deletes a tile.
#pragma once

#include <QList>
#include <QMutex>
#include <QString>

class CVideoView;
class QWidget;

class CVideoList {
public:
    CVideoList() = default;
    virtual ~CVideoList();
    CVideoList(const CVideoList&) = delete;
    CVideoList& operator=(const CVideoList&) = delete;

    bool contains(CVideoView* view);
    void append(CVideoView* view);
    // Null on an empty list; at() also for any index out of range.
    CVideoView* first();
    CVideoView* last();
    CVideoView* at(int index);
    // Removes and returns the first tile showing the device; null when none.
    CVideoView* takeByDeviceId(const QString& deviceId);
    // A tile of the device that is a duplicate: one of another user, or, when the
    // user has more than one tile, the last of the device. found receives the tile
    // of the device that was met; null is returned when nothing was removed.
    CVideoView* takeDuplicate(const QString& deviceId, const QString& userId, CVideoView** found);
    void removeLast();
    void moveTo(CVideoView* view, int index);
    void remove(CVideoView* view);
    bool changeDeviceId(const QString& oldId, const QString& newId);
    // Moves every tile of the user, in list order, into out.
    void takeUserVideos(const QString& userId, QList<CVideoView*>& out);
    void ClearAllVideos();
    int count() const;
    bool isEmpty() const;
    CVideoView* findByUserId(const QString& userId);
    int indexOf(CVideoView* view);
    QList<CVideoView*> toList();
    // Refreshes the renderer of every tile that is not hidden.
    void refreshVisible();
    // For the destructor of the widget that shows the tiles: the listed tiles that are
    // still its children become parentless and hidden, so that destroying it never
    // destroys a tile (their owner may have deleted some already; those are not
    // touched). The list is emptied.
    void releaseFrom(QWidget* holder);

private:
    QList<CVideoView*> m_list;
    mutable QMutex m_mutex;
};
