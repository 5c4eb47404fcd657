/*
 * Lays the tiles out over the pages of a QStackedLayout. addVideo() fills the last page and opens
 * another when it is full; a removal finds the tile's page, forgets the selection if that tile was
 * selected, and calls refill() to close the gap. Turning a page subscribes the tiles coming into
 * view and unsubscribes those left behind, except a selected one. initLayout() must run first:
 * before it and after clearVideos() m_stack is null, page lookups give null and additions are
 * ignored.
 */
#include "video/cvideoonebyonelayout.h"

#include "video/clayoutpage.h"
#include "video/cvideoview.h"
#include "video/videorules.h"

#include <QStackedLayout>

CVideoOneByOneLayout::CVideoOneByOneLayout(QObject* owner) : QObject(owner), m_owner(owner) {}

CVideoOneByOneLayout::~CVideoOneByOneLayout() = default;

QWidget* CVideoOneByOneLayout::ownerWidget() const
{
    return qobject_cast<QWidget*>(parent());
}

Clayoutpage* CVideoOneByOneLayout::newPage()
{
    auto* page = new Clayoutpage(ownerWidget());
    m_stack->addWidget(page);
    connect(page, SIGNAL(rightClick(CVideoView*)), this, SLOT(onvideoRightClick(CVideoView*)));
    return page;
}

void CVideoOneByOneLayout::dropPage(Clayoutpage* page)
{
    m_stack->removeWidget(page);
    delete page;
}

Clayoutpage* CVideoOneByOneLayout::page(int index) const
{
    return m_stack ? qobject_cast<Clayoutpage*>(m_stack->widget(index)) : nullptr;
}

int CVideoOneByOneLayout::pageCount() const
{
    return m_stack ? m_stack->count() : 0;
}

int CVideoOneByOneLayout::currentIndex() const
{
    return m_stack ? m_stack->currentIndex() : -1;
}

Clayoutpage* CVideoOneByOneLayout::lastPage() const
{
    return page(pageCount() - 1);
}

Clayoutpage* CVideoOneByOneLayout::currentPage() const
{
    return m_stack ? qobject_cast<Clayoutpage*>(m_stack->currentWidget()) : nullptr;
}

void CVideoOneByOneLayout::initLayout()
{
    m_stack = new QStackedLayout;
    newPage();
    m_selected = nullptr;
}

QLayout* CVideoOneByOneLayout::layout()
{
    return m_stack;
}

void CVideoOneByOneLayout::addVideo(CVideoView* view)
{
    if (!m_stack || !view)
        return;
    for (int i = 0; i < pageCount(); ++i)
        if (page(i)->contains(view))
            return;
    if (pageCount() == 0) {
        newPage()->addVideo(view);
        return;
    }
    Clayoutpage* last = lastPage();
    if (last->isFull()) {
        // The new page is not the shown one, so its tile requests no stream yet; the arrows are
        // updated because the page count grew.
        newPage()->addVideo(view);
        updatePageArrows(m_stack->currentIndex(), pageCount());
        return;
    }
    if (last == currentPage())
        view->requestSubscribe();
    last->addVideo(view);
}

void CVideoOneByOneLayout::addVideos(const QList<CVideoView*>& views)
{
    for (CVideoView* v : views)
        addVideo(v);
    if (m_stack)
        updatePageArrows(m_stack->currentIndex(), pageCount());
}

// Moves the last tile of the last page into the gap, once per departed tile, so the tiles in
// between keep their places. With 9 tiles to a page and pages of 9, 9 and 2, losing 3 from the
// first pulls both tiles of the third page, drops that page, then pulls one from the second,
// leaving 9 and 8. If the last page itself lost the tiles, nothing is pulled. The page passed in
// may be deleted here, so callers must not use it afterwards.
void CVideoOneByOneLayout::refill(Clayoutpage* lost, int count)
{
    bool dropped = false;
    for (int k = 0; k < count; ++k) {
        Clayoutpage* last = lastPage();
        if (!last || last == lost)
            break;
        if (CVideoView* v = last->takeLastVideo()) {
            // A tile pulled onto the shown page brings its stream along.
            if (lost == currentPage())
                v->requestSubscribe();
            // The tile is in no list now but still a child of its old page, and adding it here
            // reparents it. Were the old page dropped first, the tile would be deleted with it.
            lost->addVideo(v);
        }
        if (last->isEmpty()) {
            dropPage(last);
            updatePageArrows(m_stack->currentIndex(), pageCount());
            dropped = true;
        }
    }
    // This can drop the only page; addVideo() then starts again with a new one.
    if (lost == lastPage() && lost->isEmpty()) {
        dropPage(lost);
        updatePageArrows(m_stack->currentIndex(), pageCount());
        dropped = true;
    }
    if (dropped)
        back_to_pre_page();
}

CVideoView* CVideoOneByOneLayout::removeVideo(const QString& deviceId)
{
    for (int i = 0; i < pageCount(); ++i) {
        Clayoutpage* p = page(i);
        if (CVideoView* v = p->removeVideo(deviceId)) {
            if (v == m_selected)
                m_selected = nullptr;
            refill(p, 1);
            return v;
        }
    }
    return nullptr;
}

CVideoView* CVideoOneByOneLayout::removeVideoByDuplicateId(const QString& deviceId, const QString& userId)
{
    for (int i = 0; i < pageCount(); ++i) {
        Clayoutpage* p = page(i);
        if (CVideoView* v = p->removeDuplicate(deviceId, userId)) {
            if (v == m_selected)
                m_selected = nullptr;
            refill(p, 1);
            return v;
        }
    }
    return nullptr;
}

void CVideoOneByOneLayout::removeUserVideos(const QString& userId, QList<CVideoView*>& removed)
{
    for (int i = 0; i < pageCount(); ++i) {
        Clayoutpage* p = page(i);
        // A separate list, since removed may already hold other tiles and refill() needs the
        // number taken from this page alone.
        QList<CVideoView*> taken;
        p->removeUserVideos(userId, taken);
        if (taken.isEmpty())
            continue;
        if (taken.contains(m_selected))
            m_selected = nullptr;
        removed.append(taken);
        refill(p, taken.size());
        return;
    }
}

// Shows the last remaining page, whichever page was shown before.
void CVideoOneByOneLayout::back_to_pre_page()
{
    if (pageCount() < 1)
        return;
    Clayoutpage* last = lastPage();
    last->setPageVisible(true);
    m_stack->setCurrentWidget(last);
    updatePageArrows(m_stack->currentIndex(), pageCount());
}

void CVideoOneByOneLayout::slot_right_page()
{
    turnPage(1);
}

void CVideoOneByOneLayout::slot_left_page()
{
    turnPage(-1);
}

void CVideoOneByOneLayout::turnPage(int step)
{
    if (!m_stack)
        return;
    const int index = m_stack->currentIndex();
    const int next = index + step;
    // A step past either end changes no page: from index 0, step -1 gives -1, and only the arrows
    // are announced again. The next page requests its streams before the switch, and the former
    // one gives its streams up after it.
    if (next >= 0 && next < pageCount()) {
        Clayoutpage* former = page(index);
        page(next)->setPageVisible(true);
        m_stack->setCurrentIndex(next);
        former->setPageVisible(false);
    }
    updatePageArrows(m_stack->currentIndex(), pageCount());
}

void CVideoOneByOneLayout::updatePageArrows(int index, int count)
{
    const videorules::Arrows a = videorules::pageArrows(index, count);
    m_left = a.left;
    m_right = a.right;
    emit pageArrowsChanged(a.left, a.right);
}

void CVideoOneByOneLayout::changeVideoId(const QString& oldId, const QString& newId)
{
    for (int i = 0; i < pageCount(); ++i)
        if (page(i)->changeVideoId(oldId, newId))
            return;
}

void CVideoOneByOneLayout::onVideoSelected(CVideoView* view, int state)
{
    // Other states are ignored, so selectUserVideo() can return a tile without having selected it.
    if (state == 1)
        onVideoSelected(view);
}

void CVideoOneByOneLayout::onVideoSelected(CVideoView* view)
{
    if (!view)
        return;
    // The tile may sit on a page that is not shown and have no stream yet.
    view->requestSubscribe();
    if (!view->isSelected()) {
        view->setSelected(true);
        view->update();
    }
    if (m_selected && m_selected != view) {
        m_selected->setSelected(false);
        m_selected->update();
    }
    m_selected = view;
}

CVideoView* CVideoOneByOneLayout::selectUserVideo(const QString& userId, int state)
{
    for (int i = 0; i < pageCount(); ++i) {
        if (CVideoView* v = page(i)->findByUserId(userId)) {
            onVideoSelected(v, state);
            return v;
        }
    }
    return nullptr;
}

void CVideoOneByOneLayout::onvideoRightClick(CVideoView* view)
{
    emit videoRightClick(view);
}

void CVideoOneByOneLayout::clearVideos(bool)
{
    if (!m_stack)
        return;
    const int pages = pageCount();
    for (int i = 0; i < pages; ++i) {
        // Dropping a page shifts the others down, so the next one is at 0 again. clearAll() hands
        // the tiles to the owner widget before their page is deleted.
        Clayoutpage* p = page(0);
        p->clearAll();
        dropPage(p);
    }
    m_selected = nullptr;
    m_stack = nullptr;
}

void CVideoOneByOneLayout::swapVideos(CVideoView* a, CVideoView* b)
{
    if (!m_stack || !a || !b || a == b)
        return;
    QMutexLocker lock(&m_mutex);
    Clayoutpage* pa = nullptr;
    Clayoutpage* pb = nullptr;
    for (int i = 0; i < pageCount(); ++i) {
        if (page(i)->contains(a))
            pa = page(i);
        if (page(i)->contains(b))
            pb = page(i);
    }
    if (!pa || !pb)
        return;
    int ra, ca, rb, cb;
    // Both cells are read before anything moves, because a tile taken out of the grid has no
    // position.
    if (!pa->positionOf(a, ra, ca) || !pb->positionOf(b, rb, cb))
        return;
    if (pa == pb) {
        // The list order follows the cells, so the next re-placement keeps the swap.
        CVideoList& list = pa->videoList();
        const int ia = list.indexOf(a);
        const int ib = list.indexOf(b);
        CVideoView* low = ia < ib ? a : b;
        CVideoView* high = ia < ib ? b : a;
        // Swapping B and D in A B C D: moving B to 3 gives A C D B, then moving D to 1 gives A D C
        // B, and the other tiles keep their places.
        list.moveTo(low, qMax(ia, ib));
        list.moveTo(high, qMin(ia, ib));
        pa->takeFromGrid(a);
        pa->takeFromGrid(b);
        pa->putAt(a, rb, cb);
        pa->putAt(b, ra, ca);
        return;
    }
    // Tiles on different pages first trade list places and signal connections, then cells; putAt()
    // also makes each tile a child of its new page.
    pa->exchange(a, b);
    pb->exchange(b, a);
    pa->takeFromGrid(a);
    pb->takeFromGrid(b);
    pa->putAt(b, ra, ca);
    pb->putAt(a, rb, cb);
}
