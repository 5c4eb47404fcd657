// The gallery layout: a stack of grid pages, one shown at a time. A full last page
// opens a new one; departures refill earlier pages from the last one, so only the
// last page is ever partly filled.
#pragma once

#include "video/cvideolayout.h"

#include <QMutex>
#include <QObject>

class Clayoutpage;
class QStackedLayout;

class CVideoOneByOneLayout : public QObject, public CVideoLayout {
    Q_OBJECT
public:
    explicit CVideoOneByOneLayout(QObject* owner);
    ~CVideoOneByOneLayout() override;

    void addVideo(CVideoView* view) override;
    CVideoView* removeVideo(const QString& deviceId) override;
    CVideoView* removeVideoByDuplicateId(const QString& deviceId, const QString& userId) override;
    void changeVideoId(const QString& oldId, const QString& newId) override;
    void removeUserVideos(const QString& userId, QList<CVideoView*>& removed) override;
    void clearVideos(bool detach) override;
    QLayout* layout() override;
    void initLayout() override;
    void addVideos(const QList<CVideoView*>& views) override;
    CVideoView* currentVideo() override { return m_selected; }
    void onVideoSelected(CVideoView* view, int state) override;
    void nextPage() override { slot_right_page(); }
    void prevPage() override { slot_left_page(); }

    Clayoutpage* currentPage() const;
    int pageCount() const;
    Clayoutpage* page(int index) const;
    int currentIndex() const;
    CVideoView* selectUserVideo(const QString& userId, int state);
    void swapVideos(CVideoView* a, CVideoView* b);
    void setBottomMargin(int) {}
    void updatePageArrows(int index, int count);
    // What the last arrow update offered: a page to the left, to the right.
    bool leftArrow() const { return m_left; }
    bool rightArrow() const { return m_right; }

signals:
    void videoRightClick(CVideoView* view);
    // The page arrows the room window shows.
    void pageArrowsChanged(bool left, bool right);

public slots:
    void slot_right_page();
    void slot_left_page();
    void back_to_pre_page();
    void onVideoSelected(CVideoView* view);
    void onvideoRightClick(CVideoView* view);

private:
    Clayoutpage* newPage();
    void dropPage(Clayoutpage* page);
    Clayoutpage* lastPage() const;
    // Shows the page step pages after (before, when negative) the shown one, if there is one.
    void turnPage(int step);
    // After page lost `lost` tiles: pull tiles forward from the last page.
    void refill(Clayoutpage* page, int lost);
    QWidget* ownerWidget() const;

    CVideoView* m_selected = nullptr;
    QStackedLayout* m_stack = nullptr;
    QObject* m_owner;
    QMutex m_mutex;
    bool m_left = false;
    bool m_right = false;
};
