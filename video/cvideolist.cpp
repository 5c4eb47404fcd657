/*
 * Guards a plain list of tile pointers so that each lookup, move or removal happens under one
 * lock. The mutex is not recursive, so methods that build on others, such as isEmpty() and
 * refreshVisible(), call them without holding it. The lock covers single calls only: a returned
 * index or copied list can be out of date once the call ends, and two calls in a row are not
 * atomic.
 */
#include "video/cvideolist.h"

#include <QDebug>

#include "video/cvideoview.h"

#include <QWidget>

CVideoList::~CVideoList() = default;

bool CVideoList::contains(CVideoView* view)
{
    QMutexLocker lock(&m_mutex);
    return m_list.contains(view);
}

// Does not look for duplicates: a tile appended twice is listed twice, until remove() drops every
// occurrence.
void CVideoList::append(CVideoView* view)
{
    QMutexLocker lock(&m_mutex);
    m_list.append(view);
}

CVideoView* CVideoList::first()
{
    QMutexLocker lock(&m_mutex);
    return m_list.isEmpty() ? nullptr : m_list.first();
}

CVideoView* CVideoList::last()
{
    QMutexLocker lock(&m_mutex);
    return m_list.isEmpty() ? nullptr : m_list.last();
}

CVideoView* CVideoList::at(int index)
{
    QMutexLocker lock(&m_mutex);
    return index >= 0 && index < m_list.size() ? m_list.at(index) : nullptr;
}

CVideoView* CVideoList::takeByDeviceId(const QString& deviceId)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i]->deviceId() == deviceId)
            return m_list.takeAt(i);
    return nullptr;
}

// A tile of the device under another user is removed at once. Otherwise the whole list is scanned
// first, because userTiles counts the user's tiles of any device: with tiles (D, U) and (E, U), a
// call for D and U removes (D, U), while with (D, U) alone it returns null and found still
// receives that tile.
CVideoView* CVideoList::takeDuplicate(const QString& deviceId, const QString& userId, CVideoView** found)
{
    QMutexLocker lock(&m_mutex);
    CVideoView* lastOfDevice = nullptr;
    int userTiles = 0;
    for (int i = 0; i < m_list.size(); ++i) {
        CVideoView* v = m_list[i];
        if (v->deviceId() == deviceId && v->userId() != userId) {
            m_list.removeAt(i);
            if (found)
                *found = v;
            return v;
        }
        if (v->deviceId() == deviceId)
            lastOfDevice = v;
        if (v->userId() == userId)
            ++userTiles;
    }
    if (found)
        *found = lastOfDevice;
    if (lastOfDevice && userTiles > 1) {
        m_list.removeOne(lastOfDevice);
        return lastOfDevice;
    }
    return nullptr;
}

void CVideoList::removeLast()
{
    QMutexLocker lock(&m_mutex);
    if (!m_list.isEmpty())
        m_list.removeLast();
}

// The tiles between the old and the new place shift by one: in A B C D, moving A to 2 gives B C A
// D. An unlisted view changes nothing.
void CVideoList::moveTo(CVideoView* view, int index)
{
    QMutexLocker lock(&m_mutex);
    if (!view || index < 0 || index >= m_list.size())
        return;
    const int from = m_list.indexOf(view);
    if (from >= 0)
        m_list.move(from, index);
}

void CVideoList::remove(CVideoView* view)
{
    QMutexLocker lock(&m_mutex);
    m_list.removeAll(view);
}

bool CVideoList::changeDeviceId(const QString& oldId, const QString& newId)
{
    QMutexLocker lock(&m_mutex);
    for (CVideoView* v : m_list) {
        if (v->deviceId() == oldId) {
            v->setDeviceId(newId);
            return true;
        }
    }
    return false;
}

void CVideoList::takeUserVideos(const QString& userId, QList<CVideoView*>& out)
{
    QMutexLocker lock(&m_mutex);
    // The index stays put after a take, since the next tile has slid into its place.
    for (int i = 0; i < m_list.size();) {
        if (m_list[i]->userId() == userId)
            out.append(m_list.takeAt(i));
        else
            ++i;
    }
}

void CVideoList::ClearAllVideos()
{
    qDebug() << "ClearAllVideos";
    QMutexLocker lock(&m_mutex);
    qDebug() << "ClearAllVideos 1";
    m_list.clear();
    qDebug() << "ClearAllVideos 2";
}

int CVideoList::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_list.size();
}

bool CVideoList::isEmpty() const
{
    return count() == 0;
}

CVideoView* CVideoList::findByUserId(const QString& userId)
{
    QMutexLocker lock(&m_mutex);
    for (CVideoView* v : m_list)
        if (v->userId() == userId)
            return v;
    return nullptr;
}

int CVideoList::indexOf(CVideoView* view)
{
    QMutexLocker lock(&m_mutex);
    return m_list.indexOf(view);
}

QList<CVideoView*> CVideoList::toList()
{
    QMutexLocker lock(&m_mutex);
    return m_list;
}

void CVideoList::refreshVisible()
{
    // Walks a copy, so the lock is not held while the tiles refresh.
    for (CVideoView* v : toList())
        if (!v->isHidden())
            v->refreshRender();
}

void CVideoList::releaseFrom(QWidget* holder)
{
    // Starts from the holder's living children and only compares addresses, so a listed pointer to
    // a deleted tile is never dereferenced.
    const QList<CVideoView*> children = holder->findChildren<CVideoView*>(QString(), Qt::FindDirectChildrenOnly);
    QMutexLocker lock(&m_mutex);
    for (CVideoView* v : children) {
        if (m_list.contains(v)) {
            v->hide();
            v->setParent(nullptr);
        }
    }
    m_list.clear();
}
