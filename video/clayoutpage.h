// One page of the gallery: its tiles in a square-ish grid, as many as the room's
// gallery size allows and never more than 26.
#pragma once

#include "video/cvideolist.h"

#include <QWidget>

namespace Ui {
class layout_page;
}
class CVideoView;

class Clayoutpage : public QWidget {
    Q_OBJECT
public:
    explicit Clayoutpage(QWidget* owner);
    ~Clayoutpage() override;

    void addVideo(CVideoView* view);
    CVideoView* removeVideo(const QString& deviceId);
    CVideoView* removeDuplicate(const QString& deviceId, const QString& userId);
    void removeUserVideos(const QString& userId, QList<CVideoView*>& removed);
    void clearAll();
    bool changeVideoId(const QString& oldId, const QString& newId);
    CVideoView* takeLastVideo();
    bool isFull() const;
    bool isEmpty() const { return m_list.isEmpty(); }
    bool contains(CVideoView* view) { return m_list.contains(view); }
    CVideoView* findByUserId(const QString& userId) { return m_list.findByUserId(userId); }
    // The grid cell of a tile of the page; false when it is not there.
    bool positionOf(CVideoView* view, int& row, int& column) const;
    void setPageVisible(bool visible);

    CVideoList& videoList() { return m_list; }
    int count() const { return m_list.count(); }
    int columns() const { return m_columns; }
    int capacity() const;

    // Used by the gallery when it swaps two tiles.
    void putAt(CVideoView* view, int row, int column);
    void takeFromGrid(CVideoView* view);
    void exchange(CVideoView* gone, CVideoView* arrived);

signals:
    void rightClick(CVideoView* view);

public slots:
    void slot_rightClick(CVideoView* view);

private:
    void placeFrom(int index, int columns);
    void release(CVideoView* view, bool handBack);

    Ui::layout_page* ui;
    CVideoList m_list;
    int m_columns = 0;
    QWidget* m_owner;
    int m_rows = 3;
    int m_cols = 3;
};
