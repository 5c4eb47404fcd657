// A paged strip of tiles with two page buttons: the own tile first, tiles with video
// next, name-only tiles last. The speaker layout keeps a horizontal one above its
// centre view, the floating window a vertical one.
#pragma once

#include "video/cvideolist.h"

#include <QWidget>

class CVideoView;
class QBoxLayout;
class QPushButton;

class CVideosBar : public QWidget {
    Q_OBJECT
public:
    CVideosBar(QWidget* parent, bool vertical);
    ~CVideosBar() override;

    void addVideo(CVideoView* view);
    CVideoView* removeVideo(const QString& deviceId);
    CVideoView* RemoveVideoByDuplicateId(const QString& deviceId, const QString& userId);
    void changeVideoId(const QString& oldId, const QString& newId);
    void removeUserVideos(const QString& userId, QList<CVideoView*>& removed);
    void clearVideos(bool detach = false);
    CVideoView* SelcetVideo(const QString& userId, int state);
    void selectFirstVisible();
    void selectOtherOfTwo();
    void relayout();
    void updateVisibility(bool hide);
    int shownCount();
    int count() const { return m_list.count(); }
    bool isEmpty() const { return m_list.isEmpty(); }
    CVideoList& videoList() { return m_list; }
    void setSelfId(const QString& id) { m_selfId = id; }
    void setPerPage(int perPage) { m_perPage = perPage; }
    int perPage() const { return m_perPage; }
    void setTileWidth(int width) { m_tileWidth = width; }
    int tileWidth() const { return m_tileWidth; }
    QSize tileSize() const;
    int first() const { return m_first; }
    int step() const { return m_step; }
    void setSelectState(int state) { m_selectState = state; }
    bool isFrontButtonVisible() const;
    bool isBackButtonVisible() const;
    int buttonSize() const { return m_buttonSize; }
    bool isVertical() const { return m_vertical; }
    CVideoView* selectedVideo() const { return m_selected; }
    void updatePageButtons();

signals:
    void videoSelected(CVideoView* previous, CVideoView* selected, int state);
    void rightClicked(CVideoView* view);
    void sig_change_views_page();

public slots:
    void onVideoSelectedWarper(CVideoView* view);
    void onVideoSelected(CVideoView* view, int state);
    void RightPage();
    void LeftPage();
    void onRightClicked(CVideoView* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void attachTile(CVideoView* view);
    void detachTile(CVideoView* view);
    void sortTile(CVideoView* view);
    void moveTile(CVideoView* view, int index);
    // Shows the page that starts at list index first.
    void turnTo(int first);
    // Puts a tile that stands in the tile box at its place by the strip's order.
    void placeInBox(CVideoView* view, int listIndex);

    int m_spacing = 2;
    int m_tileWidth = 220;
    int m_tileHeight = 120;
    const bool m_vertical;
    QBoxLayout* m_box = nullptr;
    QBoxLayout* m_tileBox = nullptr;
    CVideoList m_list;
    CVideoView* m_selected = nullptr;
    QPushButton* m_frontButton = nullptr;
    QPushButton* m_backButton = nullptr;
    int m_perPage = 4;
    int m_first = 0;
    int m_buttonSize = 34;
    int m_selectState = 0;
    int m_step = 2;
    QString m_selfId;
    bool m_clearing = false;
};
