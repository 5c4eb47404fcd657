/*
 * Keeps a strip of CVideoView tiles and shows one page of them between two buttons. m_list holds
 * the whole strip in order, while m_tileBox holds the tiles of the page that starts at m_first. A
 * new tile is appended to the list, attached and then sorted to its place; a tile that leaves is
 * taken from the list first and then detached. relayout brings the box back in line with the list
 * and asks for video for the tiles it shows. The buttons are worked out apart from that, in
 * updatePageButtons, from the count, m_first and m_perPage.
 */
#include "video/cvideosbar.h"

#include "video/cvideoview.h"
#include "video/videorules.h"

#include <QBoxLayout>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

using namespace videorules;

CVideosBar::CVideosBar(QWidget* parent, bool vertical) : QWidget(parent), m_vertical(vertical)
{
    if (m_vertical) {
        m_box = new QVBoxLayout;
        m_box->setAlignment(Qt::AlignHCenter);
        m_tileBox = new QVBoxLayout;
    } else {
        m_box = new QHBoxLayout;
        m_box->setAlignment(Qt::AlignVCenter);
        // One stretch ends up on each side of the row and keeps it centred; the buttons are
        // inserted before the last one.
        m_box->addStretch();
        m_box->addStretch();
        m_tileBox = new QHBoxLayout;
    }
    m_box->setSpacing(m_spacing);
    m_box->setContentsMargins(2, 2, 2, 2);
    setLayout(m_box);

    m_backButton = new QPushButton(this);
    m_frontButton = new QPushButton(this);
    for (QPushButton* b : {m_backButton, m_frontButton})
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (m_vertical) {
        m_backButton->setObjectName(QStringLiteral("videosbar_up"));
        m_backButton->setToolTip(tr("Up"));
        m_frontButton->setObjectName(QStringLiteral("videosbar_down"));
        m_frontButton->setToolTip(tr("Down"));
        for (QPushButton* b : {m_backButton, m_frontButton}) {
            b->setMaximumHeight(m_buttonSize);
            b->resize(m_tileWidth, m_buttonSize);
            m_box->addWidget(b);
        }
    } else {
        m_backButton->setObjectName(QStringLiteral("videosbar_back"));
        m_backButton->setToolTip(tr("Back"));
        m_frontButton->setObjectName(QStringLiteral("videosbar_front"));
        m_frontButton->setToolTip(tr("Front"));
        for (QPushButton* b : {m_backButton, m_frontButton}) {
            b->setMaximumWidth(m_buttonSize);
            b->resize(m_buttonSize, m_tileHeight);
            m_box->insertWidget(m_box->count() - 1, b);
        }
    }
    connect(m_backButton, SIGNAL(clicked()), this, SLOT(LeftPage()));
    connect(m_frontButton, SIGNAL(clicked()), this, SLOT(RightPage()));
    m_backButton->hide();
    m_frontButton->hide();

    m_tileBox->setAlignment(m_vertical ? Qt::AlignHCenter : Qt::AlignVCenter);
    // Index 2 of stretch, back, front, stretch and index 1 of up, down both fall between the
    // buttons, so this has to come after the buttons are added.
    m_box->insertLayout(m_vertical ? 1 : 2, m_tileBox);
    setMouseTracking(true);
}

CVideosBar::~CVideosBar()
{
    m_list.releaseFrom(this);
}

QSize CVideosBar::tileSize() const
{
    // With the default sizes a tile is 220 by 120 in a row and 220 by 160 in a column.
    return QSize(m_tileWidth, m_tileHeight + (m_vertical ? 40 : 0));
}

bool CVideosBar::isFrontButtonVisible() const
{
    // isHidden reads the button's own flag, so the answer holds while the strip itself is not on
    // screen; isVisible would then give false.
    return !m_frontButton->isHidden();
}

bool CVideosBar::isBackButtonVisible() const
{
    return !m_backButton->isHidden();
}

// Expects the view to be in m_list already, as its last entry. setParent hides a widget, so the
// setVisible at the end is what brings a tile of the current page on screen.
void CVideosBar::attachTile(CVideoView* view)
{
    view->setParent(this);
    view->setMinimumSize(tileSize());
    view->setSizePolicy(m_vertical ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Preferred);
    view->setInBar(true);
    connect(view, SIGNAL(doubleClick(CVideoView*)), this, SLOT(onVideoSelectedWarper(CVideoView*)));
    connect(view, SIGNAL(rightClick(CVideoView*)), this, SLOT(onRightClicked(CVideoView*)));
    // The new tile is the last one: it stands in the tile box when the page reaches it.
    const int index = qMax(0, m_list.count() - 1);
    const bool on = onStripPage(index, m_first, m_perPage);
    if (on)
        m_tileBox->addWidget(view);
    view->setVisible(on);
}

// The list must already have its new order, because the boxed tiles are compared by their list
// index. The box may hold fewer tiles than the list, so a list index cannot serve as a box index.
void CVideosBar::placeInBox(CVideoView* view, int listIndex)
{
    // The box keeps the strip's order: the tile goes before the first boxed tile that
    // stands after it in the list.
    int at = m_tileBox->count();
    for (int k = 0; k < m_tileBox->count(); ++k) {
        auto* boxed = static_cast<CVideoView*>(m_tileBox->itemAt(k)->widget());
        if (boxed != view && m_list.indexOf(boxed) > listIndex) {
            at = k;
            break;
        }
    }
    const int now = m_tileBox->indexOf(view);
    // Directly before or at the insertion point means the tile already stands right, and the
    // layout is left alone.
    if (now >= 0 && (now == at || now + 1 == at))
        return;
    m_tileBox->removeWidget(view);
    // Taking the tile out moves the later ones down by one. With A, B, C in the box and A now last
    // in the list, at is 3 and now is 0, so A goes in at 2 and gives B, C, A.
    m_tileBox->insertWidget(now >= 0 && now < at ? at - 1 : at, view);
}

// Undoes attachTile; callers take the view out of m_list before this. The view ends up hidden
// under the strip's parent. Without the disconnects, a view added again later would deliver each
// click twice.
void CVideosBar::detachTile(CVideoView* view)
{
    disconnect(view, SIGNAL(doubleClick(CVideoView*)), this, SLOT(onVideoSelectedWarper(CVideoView*)));
    disconnect(view, SIGNAL(rightClick(CVideoView*)), this, SLOT(onRightClicked(CVideoView*)));
    m_tileBox->removeWidget(view);  // nothing when the tile was off the page
    view->setParent(parentWidget());
    view->setInBar(false);
    view->hide();
    // m_selected must not go on pointing at a tile that has left the strip.
    if (view == m_selected) {
        view->setSelected(false);
        m_selected = nullptr;
    }
}

void CVideosBar::moveTile(CVideoView* view, int index)
{
    if (m_list.at(index) == view)
        return;
    m_list.moveTo(view, index);
    // A tile outside the box stays outside here; relayout decides which tiles enter the page.
    if (m_tileBox->indexOf(view) >= 0)
        placeInBox(view, index);
}

// Works out the tile's list index from its kind and moves it there. The view must be in the list.
void CVideosBar::sortTile(CVideoView* view)
{
    const int n = m_list.count();
    if (n == 0)
        return;
    int index;
    if (view->isSelf()) {
        index = 0;
    } else if (view->isInUse()) {
        // Index 0 is left out of the count, as the own tile's place. For own, A in use, B not in
        // use and a new C in use, withVideo is 1, so C goes to index 2, before B. The cap at n - 1
        // covers a strip of one tile, where 1 + 0 would be past the end.
        int withVideo = 0;
        for (int i = 1; i < n; ++i) {
            CVideoView* v = m_list.at(i);
            if (v && v != view && v->isInUse())
                ++withVideo;
        }
        index = qMin(1 + withVideo, n - 1);
    } else {
        index = n - 1;
    }
    moveTile(view, index);
    // Moving the own tile to the front shifts the tiles it passes, so the page may now hold
    // different ones.
    if (view->isSelf())
        relayout();
}

void CVideosBar::addVideo(CVideoView* view)
{
    if (!view)
        return;
    // A view that is already here is sorted again but not attached again, which would double its
    // signal connections.
    if (m_list.contains(view)) {
        sortTile(view);
        relayout();
        return;
    }
    // Has to come before attachTile, which takes count - 1 as the new tile's index.
    m_list.append(view);
    attachTile(view);
    sortTile(view);
    if (m_list.count() > m_perPage)
        updatePageButtons();
}

CVideoView* CVideosBar::removeVideo(const QString& deviceId)
{
    CVideoView* view = m_list.takeByDeviceId(deviceId);
    if (view) {
        detachTile(view);
        updatePageButtons();
    }
    return view;
}

// A null result has two meanings: no tile matched, or the tile was found but stays in the strip
// with its video turned off. A returned tile is already detached.
CVideoView* CVideosBar::RemoveVideoByDuplicateId(const QString& deviceId, const QString& userId)
{
    if (deviceId.isEmpty() || userId.isEmpty()) {
        qDebug() << "CVideosBar::RemoveVideoByDuplicateId id/duplicateId is invalid";
        return nullptr;
    }
    CVideoView* found = nullptr;
    CVideoView* removed = m_list.takeDuplicate(deviceId, userId, &found);
    if (removed) {
        detachTile(removed);
        return removed;
    }
    if (found) {
        found->setHasVideo(false);
        // Without a device the tile belongs among the later ones, so it is sorted again.
        if (!found->hasDevice()) {
            sortTile(found);
            relayout();
        }
    }
    return nullptr;
}

void CVideosBar::changeVideoId(const QString& oldId, const QString& newId)
{
    m_list.changeDeviceId(oldId, newId);
}

// Adds the detached tiles to the end of removed and keeps what the caller already had there.
void CVideosBar::removeUserVideos(const QString& userId, QList<CVideoView*>& removed)
{
    QList<CVideoView*> taken;
    m_list.takeUserVideos(userId, taken);
    for (CVideoView* v : taken)
        detachTile(v);
    removed.append(taken);
    relayout();
    updatePageButtons();
}

void CVideosBar::clearVideos(bool)
{
    // Makes relayout return at once, so no page is rebuilt from a half-emptied list.
    m_clearing = true;
    while (CVideoView* v = m_list.first()) {
        v->resetModes();
        if (!removeVideo(v->deviceId())) {
            // Never loop on a tile the device id does not find.
            m_list.remove(v);
            detachTile(v);
        }
    }
    m_clearing = false;
    m_first = 0;
    m_step = 2;
    updatePageButtons();
}

// Only state 1 moves the selection frame from the old tile to the new one. Other states change
// m_selected and leave both frames as they are.
void CVideosBar::onVideoSelected(CVideoView* view, int state)
{
    if (!view)
        return;
    view->requestSubscribe();
    CVideoView* previous = m_selected;
    if (state == 1) {
        view->setSelected(true);
        view->update();
        if (previous && previous != view) {
            previous->setSelected(false);
            previous->update();
        }
    }
    // Set before the signal, so a slot that calls selectedVideo gets the new tile.
    m_selected = view;
    emit videoSelected(previous, view, state);
}

void CVideosBar::onVideoSelectedWarper(CVideoView* view)
{
    onVideoSelected(view, 2);
}

void CVideosBar::onRightClicked(CVideoView* view)
{
    if (view)
        emit rightClicked(view);
}

// Just emits the signal: m_selected stays as it was, and the previous tile is given as null. The
// list's first tile stands in when there is none at m_first.
void CVideosBar::selectFirstVisible()
{
    CVideoView* view = m_list.at(m_first);
    if (!view)
        view = m_list.first();
    if (!view)
        return;
    emit videoSelected(nullptr, view, m_selectState);
}

// Needs the own id and exactly two tiles. The first tile is taken unless it is the own one, then
// the second.
void CVideosBar::selectOtherOfTwo()
{
    if (m_selfId.isEmpty() || m_list.count() != 2)
        return;
    CVideoView* first = m_list.at(0);
    onVideoSelected(first && first->userId() == m_selfId ? m_list.at(1) : first, 0);
}

CVideoView* CVideosBar::SelcetVideo(const QString& userId, int state)
{
    qDebug() << "CVideosBar::SelcetVideo" << ",uid:" << userId << ",st:" << state;
    CVideoView* view = m_list.findByUserId(userId);
    if (!view) {
        qDebug() << "selectVide failed, didn't find the view;"
                 << "_wnd_list size:" << m_list.count() << ",selectUid:" << userId << ",st:" << state;
        return nullptr;
    }
    view->requestSubscribe();
    // With two tiles the other one loses its frame even if it is not m_selected; the general path
    // below clears just the previous selection.
    if (state == 1 && m_list.count() == 2) {
        CVideoView* previous = m_selected;
        CVideoView* other = m_list.at(0) == view ? m_list.at(1) : m_list.at(0);
        view->setSelectState(1);
        view->setSelected(true);
        if (other)
            other->setSelected(false);
        m_selected = view;
        emit videoSelected(previous, view, 1);
        return view;
    }
    // Set before the selection, since the view's paintEvent reads the select state to choose the
    // frame colour.
    view->setSelectState(state);
    onVideoSelected(view, state);
    qDebug() << "CVideosBar::SelcetVideo"
             << " e";
    update();
    return view;
}

void CVideosBar::relayout()
{
    if (m_clearing)
        return;
    // Only the tiles of the shown page stand in the tile box; a tile off the page is
    // hidden outside it, so that a strip of a thousand tiles lays out a page's worth.
    const int n = m_list.count();
    QList<CVideoView*> page;
    for (int i = std::max(0, m_first); i < n && onStripPage(i, m_first, m_perPage); ++i)
        page << m_list.at(i);
    // Runs from the back, because removing an item shifts the indexes after it.
    for (int k = m_tileBox->count() - 1; k >= 0; --k) {
        auto* v = static_cast<CVideoView*>(m_tileBox->itemAt(k)->widget());
        if (!page.contains(v))
            m_tileBox->removeWidget(v);
    }
    // Leaving a layout does not hide a widget, so tiles off the page are hidden here.
    for (CVideoView* v : m_list.toList())
        if (!v->isHidden() && !page.contains(v))
            v->hide();
    for (int k = 0; k < page.size(); ++k) {
        CVideoView* v = page[k];
        if (m_tileBox->indexOf(v) != k) {
            m_tileBox->removeWidget(v);
            m_tileBox->insertWidget(k, v);
        }
        v->show();
        v->requestSubscribe();
        // Pins the tile to the size attachTile gave it; setInBar(false) lifts the limit when the
        // tile leaves.
        v->setMaximumSize(v->minimumSize());
    }
    // Removals can leave m_first past the last tile. Turning back comes here again through turnTo.
    if (page.isEmpty() && n > 0 && m_first > 0)
        LeftPage();
}

void CVideosBar::updatePageButtons()
{
    m_backButton->setVisible(stripBackVisible(m_first));
    m_frontButton->setVisible(stripFrontVisible(m_list.count(), m_first, m_perPage));
}

void CVideosBar::RightPage()
{
    turnTo(stripTurnForward(m_first, m_step, m_list.count(), m_perPage));
}

void CVideosBar::LeftPage()
{
    turnTo(stripTurnBack(m_first, m_step, m_list.count(), m_perPage));
}

void CVideosBar::turnTo(int first)
{
    m_backButton->hide();
    m_frontButton->hide();
    // Stored first, since both the buttons and relayout read it; the signal goes last, when the
    // new page is in place.
    m_first = first;
    updatePageButtons();
    relayout();
    update();
    emit sig_change_views_page();
}

void CVideosBar::updateVisibility(bool hide)
{
    // A strip with one tile or none stays hidden whatever the caller asks.
    setVisible(!(hide || m_list.count() <= 1));
}

int CVideosBar::shownCount()
{
    return stripShownCount(m_list.count(), m_first, m_perPage);
}

void CVideosBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void CVideosBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A column does not derive its page size from its own size: it keeps m_perPage as set and a
    // step of 2.
    if (m_vertical)
        return;
    const int perPage = stripPerPage(event->size().width(), m_tileWidth);
    // The step is compared too because clearVideos puts it back to 2 and leaves m_perPage. With 4
    // per page, the next resize to a width for 4 finds 4 != 2 and sets the step again.
    if (perPage != m_perPage || perPage != m_step) {
        // A changed count of tiles per page takes effect at once, and a page turn
        // moves by a whole page.
        m_perPage = perPage;
        m_step = perPage;
        // Comes before the buttons, since it may turn back a page and change m_first.
        relayout();
        updatePageButtons();
    }
}

void CVideosBar::mousePressEvent(QMouseEvent* event)
{
    // Ends the press here, including one that a tile ignored, so it does not reach the strip's
    // parent.
    event->accept();
}

// Mouse events start out accepted, so the empty body is enough to keep the release from the
// parent.
void CVideosBar::mouseReleaseEvent(QMouseEvent*) {}

void CVideosBar::mouseDoubleClickEvent(QMouseEvent*) {}
