/*
 * Keeps the tiles in m_list and the grid layout in step: a tile's list index decides its cell
 * through galleryCell(). Tiles come in through addVideo() and leave through release(), which lays
 * out the remaining ones again and either hands the tile back to the owner widget or leaves it for
 * another page to adopt. The swap helpers putAt(), takeFromGrid() and exchange() each touch just
 * the grid or just the list, so a caller has to combine them.
 */
#include "video/clayoutpage.h"

#include "ui_layout_page.h"
#include "video/cvideoview.h"
#include "video/videorules.h"
#include "webclient/paramparser.h"

#include <QDebug>

using namespace videorules;

Clayoutpage::Clayoutpage(QWidget* owner) : QWidget(owner), ui(new Ui::layout_page), m_owner(owner)
{
    ui->setupUi(this);
    ui->widget->setFixedHeight(1);
    ui->widget->setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_rows = gridSide(g_gallery_grid_rows);
    m_cols = gridSide(g_gallery_grid_cols);
}

Clayoutpage::~Clayoutpage()
{
    qDebug() << "~Clayoutpage";
    m_list.releaseFrom(this);
    m_list.ClearAllVideos();
    qDebug() << "~Clayoutpage e";
    delete ui;
}

int Clayoutpage::capacity() const
{
    return pageCapacity(m_rows, m_cols);
}

bool Clayoutpage::isFull() const
{
    return m_list.count() >= capacity();
}

// Takes the tiles from index on out of the grid before adding any back, so no two of them share a
// cell while the column count changes. Tiles before index keep their cells.
void Clayoutpage::placeFrom(int index, int columns)
{
    const QList<CVideoView*> tiles = m_list.toList();
    for (int i = index; i < tiles.size(); ++i)
        ui->gridLayout->removeWidget(tiles[i]);
    for (int i = index; i < tiles.size(); ++i) {
        const Cell c = galleryCell(i, columns);
        ui->gridLayout->addWidget(tiles[i], c.row, c.column, 1, 1);
    }
    m_columns = columns;
}

// Refuses a tile without a user id, one already listed here and any beyond kMaxTilesPerPage. It
// does not check capacity(), so the caller asks isFull() first.
void Clayoutpage::addVideo(CVideoView* view)
{
    if (!view || view->userId().isEmpty() || m_list.contains(view) || m_list.count() >= kMaxTilesPerPage)
        return;
    const int n = m_list.count();
    m_list.append(view);
    const int columns = galleryColumns(n + 1);
    const Cell c = galleryCell(n, columns);
    view->setInGrid(true);
    // When the grid grows by one column, the tiles from index columns - 1 on are laid out again,
    // the new one included since it is already listed. Going from 2 to 3 columns this starts at
    // index 2, and tiles 0 and 1 stay put.
    if (columns >= 3 && columns == m_columns + 1) {
        placeFrom(columns - 1, columns);
    } else {
        ui->gridLayout->addWidget(view, c.row, c.column, 1, 1);
    }
    view->show();
    m_columns = columns;
    connect(view, SIGNAL(rightClick(CVideoView*)), this, SLOT(slot_rightClick(CVideoView*)));
}

// The view must already be out of m_list. Without handBack it stays a child of this page, so
// another page's grid has to adopt it before this page is deleted.
void Clayoutpage::release(CVideoView* view, bool handBack)
{
    ui->gridLayout->removeWidget(view);
    placeFrom(0, galleryColumns(qMax(2, m_list.count())));
    disconnect(view, SIGNAL(rightClick(CVideoView*)), this, SLOT(slot_rightClick(CVideoView*)));
    if (!handBack)
        return;
    view->setInGrid(false);
    view->setParent(m_owner);
    view->hide();
}

CVideoView* Clayoutpage::removeVideo(const QString& deviceId)
{
    CVideoView* view = m_list.takeByDeviceId(deviceId);
    if (view)
        release(view, true);
    return view;
}

CVideoView* Clayoutpage::removeDuplicate(const QString& deviceId, const QString& userId)
{
    CVideoView* found = nullptr;
    CVideoView* view = m_list.takeDuplicate(deviceId, userId, &found);
    if (view)
        release(view, true);
    return view;
}

void Clayoutpage::removeUserVideos(const QString& userId, QList<CVideoView*>& removed)
{
    QList<CVideoView*> taken;
    m_list.takeUserVideos(userId, taken);
    for (CVideoView* v : taken)
        release(v, true);
    removed.append(taken);
}

void Clayoutpage::clearAll()
{
    while (CVideoView* v = m_list.first()) {
        v->resetModes();
        if (!removeVideo(v->deviceId())) {
            m_list.remove(v);
            release(v, true);
        }
    }
}

bool Clayoutpage::changeVideoId(const QString& oldId, const QString& newId)
{
    return m_list.changeDeviceId(oldId, newId);
}

CVideoView* Clayoutpage::takeLastVideo()
{
    CVideoView* view = m_list.last();
    if (!view)
        return nullptr;
    m_list.removeLast();
    release(view, false);
    return view;
}

bool Clayoutpage::positionOf(CVideoView* view, int& row, int& column) const
{
    const int index = ui->gridLayout->indexOf(view);
    if (index < 0)
        return false;
    int rowSpan = 0, columnSpan = 0;
    ui->gridLayout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return true;
}

void Clayoutpage::setPageVisible(bool visible)
{
    for (CVideoView* v : m_list.toList()) {
        // A selected tile keeps its stream when the page is left.
        if (visible)
            v->requestSubscribe();
        else if (!v->isSelected())
            v->requestUnsubscribe();
    }
}

void Clayoutpage::putAt(CVideoView* view, int row, int column)
{
    ui->gridLayout->removeWidget(view);
    ui->gridLayout->addWidget(view, row, column, 1, 1);
}

void Clayoutpage::takeFromGrid(CVideoView* view)
{
    ui->gridLayout->removeWidget(view);
}

void Clayoutpage::exchange(CVideoView* gone, CVideoView* arrived)
{
    const int index = m_list.indexOf(gone);
    // Removing and appending leaves the length unchanged, so index stays valid: in a list of 5
    // with gone at 2, arrived lands at 4 and moves to 2.
    m_list.remove(gone);
    m_list.append(arrived);
    if (index >= 0)
        m_list.moveTo(arrived, index);
    disconnect(gone, SIGNAL(rightClick(CVideoView*)), this, SLOT(slot_rightClick(CVideoView*)));
    connect(arrived, SIGNAL(rightClick(CVideoView*)), this, SLOT(slot_rightClick(CVideoView*)));
}

void Clayoutpage::slot_rightClick(CVideoView* view)
{
    emit rightClick(view);
}
