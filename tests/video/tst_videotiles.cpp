// Tiles, their list, the strip, the speaker and gallery layouts and the floating
// window, driven as widgets (no engine streams: the tiles here have no video page).
#include "video/cfloatvideos.h"
#include "video/clayoutpage.h"
#include "video/cvideolist.h"
#include "video/cvideoonebyonelayout.h"
#include "video/cvideoonecenterlayout.h"
#include "video/cvideosbar.h"
#include "video/cvideoview.h"
#include "video/cvideoview_qt.h"
#include "webclient/paramparser.h"

#include "support/testsupport.h"
#include "ui_floatWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QToolButton>
#include "support/connectionguard.h"

#include <QtTest>

#include <memory>
#include <vector>

// Qt Test cases that build small sets of tiles, hand them to one container at a time and read the
// result back through hidden flags, geometry, list order, signal spies and grabbed pixels. Tiles
// owns the widgets while the containers only borrow and reparent them, so the order in which a
// test declares its locals matters. Gallery tests also put a GallerySize first, because the grid
// size is a pair of globals shared by the whole process. Slots with a _data partner run once per
// table row, with fresh widgets each time. The metatype declared here lets tile pointers recorded
// by the spies be read back from a QVariant.
Q_DECLARE_METATYPE(CVideoView*)

namespace {

// Tiles made for one test, deleted after it like the video page deletes its own.
class Tiles {
public:
    // The returned pointer is borrowed: the tile stays owned by m_tiles even after a container has
    // made it its own child, so a test must not delete it.
    CVideoView* make(const QString& user, const QString& device, bool video = false, QWidget* parent = nullptr)
    {
        auto* v = new CVideoView(parent, false);
        v->setUserId(user);
        v->setUserName(QStringLiteral("Name ") + user);
        v->setDeviceId(device);
        v->setHasVideo(video);
        m_tiles.emplace_back(v);
        return v;
    }
    // n tiles u0..u(n-1) with devices d0..
    QList<CVideoView*> many(int n)
    {
        QList<CVideoView*> out;
        // User and device share the index, so a test can name a tile by number: all[3] is the tile
        // of user u3 on device d3.
        for (int i = 0; i < n; ++i)
            out << make(QStringLiteral("u%1").arg(i), QStringLiteral("d%1").arg(i));
        return out;
    }

private:
    // Where tiles go into a widget, Tiles has to be declared after that widget. The tiles then die
    // first, and ~QWidget detaches each from its parent. The other way round the parent would
    // delete its child tiles and the unique_ptr would delete them a second time.
    std::vector<std::unique_ptr<CVideoView>> m_tiles;
};

// grab() renders the widget even if it was never shown, so a resize is enough beforehand. x and y
// index the grabbed image, which matches widget coordinates at a device pixel ratio of 1.
QRgb pixel(QWidget* w, int x, int y)
{
    return w->grab().toImage().pixel(x, y);
}

// Grid cells of the page's tiles in list order, as "row,column".
QStringList cells(Clayoutpage* page)
{
    QStringList out;
    for (CVideoView* v : page->videoList().toList()) {
        // Starting from -1 makes a tile for which positionOf sets nothing appear as "-1,-1", which
        // no expected list contains.
        int r = -1, c = -1;
        page->positionOf(v, r, c);
        out << QStringLiteral("%1,%2").arg(r).arg(c);
    }
    return out;
}

// Keeps list order and repeats a user who has several tiles, so one comparison covers order, count
// and membership.
QStringList users(CVideoList& list)
{
    QStringList out;
    for (CVideoView* v : list.toList())
        out << v->userId();
    return out;
}

// A layout of kind L made for owner, its grid set as owner's layout as the video
// page does.
template <class L>
L* laid(QWidget& owner)
{
    auto* layout = new L(&owner);
    // initLayout has to run before layout() is read: it is what makes the grid, as speakerRules
    // shows, where layout() is null after clearing until initLayout is called again.
    layout->initLayout();
    owner.setLayout(layout->layout());
    return layout;
}

// The gallery size for the pages made while it lives.
class GallerySize {
public:
    // The initializer list saves both globals before the body overwrites them. Declare it ahead of
    // the pages, so that the old size returns only after they are gone.
    explicit GallerySize(int side) : m_cols(g_gallery_grid_cols), m_rows(g_gallery_grid_rows)
    {
        g_gallery_grid_cols = side;
        g_gallery_grid_rows = side;
    }
    // A failing QVERIFY or QCOMPARE returns from the test function early; restoring in the
    // destructor keeps the changed size from leaking into the next test even then.
    ~GallerySize()
    {
        g_gallery_grid_cols = m_cols;
        g_gallery_grid_rows = m_rows;
    }

private:
    int m_cols, m_rows;
};

}  // namespace

// Qt Test calls the private slots in declaration order, initTestCase before the others. Tests
// share no tiles or containers, so any of them can be run alone by name.
class TestVideoTiles : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

private slots:
    void initTestCase()
    {
        // QSignalSpy can only record arguments whose type is known at run time, and it looks the
        // type up by the name in the signal's signature.
        qRegisterMetaType<CVideoView*>();
    }

    // A tile

    void nameOnDarkPanelWithoutVideo()
    {
        Tiles t;
        CVideoView* v = t.make("a", "a/cam");
        v->resize(320, 180);
        // The tile is not shown here, so isVisible() would be false for every child. isHidden()
        // reports the child's own state, which is what the tile controls.
        QVERIFY(v->renderer()->isHidden());
        QVERIFY(v->nameLabel()->isHidden());
        QCOMPARE(QColor(pixel(v, 10, 10)), QColor(34, 34, 34));
        // The tile is 320 wide, so x runs from 0 to 319; 1 and 318 each lie one pixel in from an
        // edge, on the frame, at half the height.
        QCOMPARE(QColor(pixel(v, 1, 90)), QColor(Qt::white));
        QCOMPARE(QColor(pixel(v, 318, 90)), QColor(Qt::white));
        // The name is drawn in white in the middle.
        const QImage img = v->grab().toImage();
        // Counts bright pixels in a central 240 x 60 area, far enough in to leave out the white
        // frame. The low limit of 20 keeps the check independent of the font in use.
        int white = 0;
        for (int x = 40; x < 280; ++x)
            for (int y = 60; y < 120; ++y)
                white += QColor(img.pixel(x, y)).lightness() > 200;
        QVERIFY(white > 20);
    }

    void videoShowsRendererAndName()
    {
        Tiles t;
        CVideoView* v = t.make("a", "a/cam");
        v->resize(320, 180);
        v->show();
        v->setHasVideo(true);
        QVERIFY(!v->renderer()->isHidden());
        // The renderer leaves 2 pixels free on each side for the frame: 320 - 4 = 316 and 180 - 4
        // = 176.
        QCOMPARE(v->renderer()->geometry(), QRect(2, 2, 316, 176));
        QVERIFY(!v->nameLabel()->isHidden());
        QCOMPARE(v->nameLabel()->text(), QStringLiteral("Name a"));
        v->setAudioTipVisible(true);
        // The name starts at x = 20 while the audio tip is shown and at x = 1 without it. Its top
        // works out as 180 - 20 - 1 = 159.
        QCOMPARE(v->nameLabel()->pos(), QPoint(20, 180 - 20 - 1));
        v->setAudioTipVisible(false);
        QCOMPARE(v->nameLabel()->x(), 1);
        v->setHasVideo(false);
        QVERIFY(v->renderer()->isHidden());
        QVERIFY(v->nameLabel()->isHidden());
    }

    void frameColours_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("large");
        QTest::addColumn<QColor>("frame");
        // Green needs the selected mark and state 1 together, outside large mode. Either one
        // alone, or selection with state 2 or 3, leaves the frame white.
        QTest::newRow("plain") << false << 0 << false << QColor(Qt::white);
        QTest::newRow("lecturer, selected") << true << 1 << false << QColor(Qt::green);
        QTest::newRow("lecturer, not selected") << false << 1 << false << QColor(Qt::white);
        QTest::newRow("locked, selected") << true << 2 << false << QColor(Qt::white);
        QTest::newRow("focus, selected") << true << 3 << false << QColor(Qt::white);
        // The invalid QColor stands for "no frame colour": the test then requires the edge to be
        // neither white nor green instead of comparing it with one value.
        QTest::newRow("large view") << true << 1 << true << QColor();
    }
    void frameColours()
    {
        QFETCH(bool, selected);
        QFETCH(int, state);
        QFETCH(bool, large);
        QFETCH(QColor, frame);
        Tiles t;
        CVideoView* v = t.make("a", "a/cam");
        v->resize(320, 180);
        v->setSelectState(state);
        v->setSelected(selected);
        v->setLargeMode(large);
        const QColor edge(pixel(v, 1, 90));
        if (frame.isValid())
            QCOMPARE(edge, frame);
        else
            QVERIFY(edge != QColor(Qt::white) && edge != QColor(Qt::green));
    }

    void centerStateButton_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("width");
        QTest::newRow("none") << 0 << false << 0;
        QTest::newRow("lecturer") << 1 << false << 0;
        // Only states 2 and 3 show the button, each with its own width. The 0 in the other rows is
        // never compared, since the test returns early for a hidden button.
        QTest::newRow("locked") << 2 << true << 135;
        QTest::newRow("focus") << 3 << true << 100;
        QTest::newRow("shared screen") << 4 << false << 0;
    }
    void centerStateButton()
    {
        QFETCH(int, state);
        QFETCH(bool, shown);
        QFETCH(int, width);
        Tiles t;
        CVideoView* v = t.make("a", "a/cam");
        v->resize(320, 180);
        v->show();
        v->setCenterState(state);
        QCOMPARE(!v->centerButton()->isHidden(), shown);
        if (!shown)
            return;
        QCOMPARE(v->centerButton()->geometry(), QRect(5, 2, width, 25));
        QVERIFY(!v->centerButton()->text().isEmpty());
        v->setSelectState(state);
        // The select state is set before the resize, so the check covers the joint result of both:
        // the left edge goes from 5 to 15 while top and size stay.
        v->resize(330, 180);
        QCOMPARE(v->centerButton()->geometry(), QRect(15, 2, width, 25));
        // The signal is named by text, so renaming it or changing its argument list still
        // compiles; the mismatch shows only when the test runs.
        QSignalSpy selected(v, SIGNAL(sig_status_selected(CVideoView*)));
        QTest::mouseClick(v->centerButton(), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
    }

    void setFocusButtonOnlyForFocus()
    {
        Tiles t;
        CVideoView* v = t.make("a", "a/cam");
        // State 2 does show the button through setCenterState, but not through this call, which
        // reacts to state 3 and gives the same width of 100.
        v->showSetFocusButton(2);
        QVERIFY(v->centerButton()->isHidden());
        v->showSetFocusButton(3);
        QVERIFY(!v->centerButton()->isHidden());
        QCOMPARE(v->centerButton()->width(), 100);
    }

    void doubleClickWhere_data()
    {
        QTest::addColumn<bool>("inBar");
        QTest::addColumn<bool>("inGrid");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("emitted");
        // The rows set at most one mark at a time: with none the double click is swallowed, and
        // each mark is enough by itself to let it out.
        QTest::newRow("free") << false << false << false << 0;
        QTest::newRow("strip") << true << false << false << 1;
        QTest::newRow("grid") << false << true << false << 1;
        QTest::newRow("large") << false << false << true << 1;
    }
    void doubleClickWhere()
    {
        QFETCH(bool, inBar);
        QFETCH(bool, inGrid);
        QFETCH(bool, large);
        QFETCH(int, emitted);
        Tiles t;
        CVideoView* v = t.make("a", "a/cam");
        v->resize(320, 180);
        v->setInBar(inBar);
        v->setInGrid(inGrid);
        v->setLargeMode(large);
        QSignalSpy spy(v, SIGNAL(doubleClick(CVideoView*)));
        // This spy is already listening during the double click, so the total of 1 at the end also
        // means that the double click added no click of its own.
        QSignalSpy click(v, SIGNAL(click(CVideoView*)));
        QTest::mouseDClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(spy.count(), emitted);
        QTest::mouseClick(v->renderer(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QCOMPARE(click.count(), 1);  // a click on the renderer reaches the tile
    }

    void streamStatsNeedBothTexts()
    {
        Tiles t;
        CVideoView* v = t.make("a", "a/cam");
        QLabel* rate = v->findChild<QLabel*>(QStringLiteral("video_bitstream"));
        QLabel* size = v->findChild<QLabel*>(QStringLiteral("video_size_lab"));
        // The labels are looked up by object name, and findChild gives null once a name changes.
        // The check turns that into a test failure instead of a crash further down.
        QVERIFY(rate && size);
        v->setStreamStats(QStringLiteral("300k 15fps"), QString());
        QVERIFY(rate->isHidden());
        v->setStreamStats(QStringLiteral("300k 15fps"), QStringLiteral("320x180"));
        QVERIFY(!rate->isHidden() && !size->isHidden());
        QCOMPARE(size->text(), QStringLiteral("320x180"));
        v->setStatsVisible(false);
        QVERIFY(rate->isHidden() && size->isHidden());
    }

    void stripMarkRestoresFreeSizing()
    {
        Tiles t;
        CVideoView* v = t.make("a", "a/cam");
        v->setInBar(true);
        // Equal minimum and maximum pin the tile to one size, as a strip tile would be. Unless
        // leaving the strip undoes this, a gallery cell could not stretch the tile.
        v->setMinimumSize(220, 120);
        v->setMaximumSize(220, 120);
        // In the strip a width of 200 asks for a height of 200, not for the roughly 112 of a 16:9
        // picture.
        QCOMPARE(v->heightForWidth(200), 200);
        v->setInBar(false);
        QCOMPARE(v->minimumSize(), QSize(160, 90));
        QCOMPARE(v->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(v->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }

    // The list

    void listLookups()
    {
        Tiles t;
        CVideoList list;
        // Unlike QList, the list answers an empty container or an index out of range with null, so
        // callers test the pointer and not the index.
        QVERIFY(!list.first() && !list.last() && !list.at(0) && !list.at(-1));
        CVideoView* a = t.make("a", "a/cam");
        CVideoView* b = t.make("b", "b/cam");
        CVideoView* c = t.make("c", "c/cam");
        list.append(a);
        list.append(b);
        list.append(c);
        QCOMPARE(list.at(2), c);
        QVERIFY(!list.at(3));
        QVERIFY(!list.at(-1));
        QVERIFY(!list.takeByDeviceId("x/cam"));
        QCOMPARE(list.count(), 3);
        // From a, b, c the tile c moves to the front and the other two shift back without changing
        // their order.
        list.moveTo(c, 0);
        QCOMPARE(users(list), QStringList({"c", "a", "b"}));
        list.moveTo(a, 3);  // out of range: nothing
        list.moveTo(nullptr, 0);
        QCOMPARE(users(list), QStringList({"c", "a", "b"}));
        QVERIFY(list.changeDeviceId("a/cam", "a/cam2"));
        // The first call already renamed the tile, so nothing carries a/cam any more and a second
        // rename from the old id reports failure.
        QVERIFY(!list.changeDeviceId("a/cam", "a/cam3"));
        QCOMPARE(a->deviceId(), QStringLiteral("a/cam2"));
        QCOMPARE(list.takeByDeviceId("b/cam"), b);
        QCOMPARE(list.findByUserId("c"), c);
        // The tiles still belong to Tiles at this point, so emptying the list must not delete
        // them.
        list.ClearAllVideos();
        QVERIFY(list.isEmpty());
    }

    void listTakeDuplicate()
    {
        Tiles t;
        CVideoList list;
        CVideoView* a1 = t.make("a", "a/cam");
        list.append(a1);
        // found receives the tile that matches the device even when the call takes nothing. The
        // return value alone says whether a tile left the list.
        CVideoView* found = nullptr;
        // The user's only tile of the device stays.
        QVERIFY(!list.takeDuplicate("a/cam", "a", &found));
        QCOMPARE(found, a1);
        QCOMPARE(list.count(), 1);
        // A second tile of the same user: the device's tile goes.
        CVideoView* a2 = t.make("a", "a/screen");
        list.append(a2);
        QCOMPARE(list.takeDuplicate("a/cam", "a", &found), a1);
        // The entry left is a2: the new tile stays and the one that held the device a/cam was
        // taken.
        QCOMPARE(users(list), QStringList({"a"}));
        // A tile of another user showing the device goes at once.
        CVideoView* b = t.make("b", "a/screen");
        list.append(b);
        // Both remaining tiles carry a/screen and a2 stands first, yet b is taken, because its
        // user is not the one asked for.
        QCOMPARE(list.takeDuplicate("a/screen", "a", &found), b);
        QCOMPARE(found, b);
        QCOMPARE(list.count(), 1);
    }

    void listTakeUserVideos()
    {
        Tiles t;
        CVideoList list;
        list.append(t.make("a", "a/1"));
        list.append(t.make("b", "b/1"));
        list.append(t.make("a", "a/2"));
        QList<CVideoView*> out;
        // Matches are handed over in list order, a/1 before a/2, although a tile of another user
        // stood between them.
        list.takeUserVideos("a", out);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0]->deviceId(), QStringLiteral("a/1"));
        QCOMPARE(out[1]->deviceId(), QStringLiteral("a/2"));
        QCOMPARE(users(list), QStringList({"b"}));
    }

    // The strip

    void verticalStripPages()
    {
        QWidget owner;
        CVideosBar strip(&owner, true);
        Tiles t;
        for (CVideoView* v : t.many(6)) {
            v->setHasVideo(true);
            strip.addVideo(v);
        }
        strip.relayout();
        QCOMPARE(strip.perPage(), 4);
        // The front button shows while tiles remain beyond the page and the back button once the
        // start has left 0. With 6 tiles and 4 per page, only the front one applies at first.
        QVERIFY(strip.isFrontButtonVisible());
        QVERIFY(!strip.isBackButtonVisible());
        QSignalSpy turned(&strip, SIGNAL(sig_change_views_page()));
        strip.RightPage();
        QCOMPARE(turned.count(), 1);
        // The last page is kept full: the furthest start is 6 - 4 = 2, which shows tiles 2 to 5.
        // Starting at 4 would leave half of the strip empty.
        QCOMPARE(strip.first(), 2);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(!strip.videoList().at(i)->isHidden(), i >= 2);
        QVERIFY(strip.isBackButtonVisible());
        QVERIFY(!strip.isFrontButtonVisible());
        QCOMPARE(strip.tileSize(), QSize(220, 160));
        QCOMPARE(strip.shownCount(), 4);
    }

    void stripBackWithFewTilesStaysAtStart()
    {
        QWidget owner;
        CVideosBar strip(&owner, true);
        Tiles t;
        for (CVideoView* v : t.many(2))
            strip.addVideo(v);
        // With 2 tiles and room for 4, count minus page is -2. The start must stay at 0 in both
        // directions, or the strip would begin before its first tile.
        strip.RightPage();
        QCOMPARE(strip.first(), 0);
        strip.LeftPage();
        QCOMPARE(strip.first(), 0);
        strip.relayout();
        QVERIFY(!strip.videoList().at(0)->isHidden());
        QVERIFY(!strip.videoList().at(1)->isHidden());
    }

    void horizontalStripFollowsItsWidth_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("perPage");
        // The two lists run in parallel, one expected page size per width. Even at 200 one tile
        // remains, so a page is never empty.
        QTest::newRow("wide then narrower") << QList<int>{1320, 1100, 660, 200} << QList<int>{4, 3, 1, 1};
        QTest::newRow("narrow then wide") << QList<int>{660, 1320} << QList<int>{1, 4};
        // The same width has to give the same result whatever came before: 1100 yields 3 tiles
        // both before and after 1320.
        QTest::newRow("back and forth") << QList<int>{1100, 1320, 1100} << QList<int>{3, 4, 3};
    }
    void horizontalStripFollowsItsWidth()
    {
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, perPage);
        QWidget owner;
        CVideosBar strip(&owner, false);
        Tiles t;
        for (CVideoView* v : t.many(8))
            strip.addVideo(v);
        // Qt holds back resize events for a widget that is not visible, so the owner is shown for
        // the strip to react to each new width.
        owner.show();
        for (int i = 0; i < widths.size(); ++i) {
            strip.resize(widths[i], 130);
            // Delivers layout requests still waiting in the event queue before the page size is
            // read.
            QCoreApplication::sendPostedEvents();
            QCOMPARE(strip.perPage(), perPage[i]);
            QCOMPARE(strip.step(), perPage[i]);  // a turn moves by a whole page
            // Eight tiles are more than the largest page of 4, so the number of tiles shown must
            // equal the page size exactly.
            int shown = 0;
            for (CVideoView* v : strip.videoList().toList())
                shown += !v->isHidden();
            QCOMPARE(shown, perPage[i]);
        }
    }

    void stripOrder()
    {
        QWidget owner;
        CVideosBar strip(&owner, false);
        Tiles t;
        CVideoView* other = t.make("o", "o/cam", true);
        CVideoView* nameOnly = t.make("n", "n/cam");
        CVideoView* self = t.make("s", "s/cam", true);
        // The self mark is set before the tile is added, so that it is already there when addVideo
        // picks the place.
        self->setSelf(true);
        CVideoView* late = t.make("l", "l/cam");
        strip.addVideo(other);
        strip.addVideo(nameOnly);
        strip.addVideo(self);
        strip.addVideo(late);
        // The order is the own tile, then tiles with video, then name-only tiles, with arrival
        // order kept inside each group. Here s was added third and still leads.
        QCOMPARE(users(strip.videoList()), QStringList({"s", "o", "n", "l"}));
        late->setHasVideo(true);
        // Adding a tile that is already in the strip moves it instead of listing it twice: l
        // passes n but stays behind o, which had video earlier.
        strip.addVideo(late);
        QCOMPARE(users(strip.videoList()), QStringList({"s", "o", "l", "n"}));
    }

    void stripRemovals()
    {
        QWidget owner;
        CVideosBar strip(&owner, false);
        Tiles t;
        CVideoView* a = t.make("a", "a/cam", true);
        strip.addVideo(a);
        QCOMPARE(a->parentWidget(), &strip);
        QVERIFY(a->isInBar());
        // An empty device or user id matches nothing, so the call returns null and the strip keeps
        // its tile.
        QVERIFY(!strip.RemoveVideoByDuplicateId(QString(), "a"));
        QVERIFY(!strip.RemoveVideoByDuplicateId("a/cam", QString()));
        QCOMPARE(strip.count(), 1);
        // The user's only tile becomes a name tile and stays.
        QVERIFY(!strip.RemoveVideoByDuplicateId("a/cam", "a"));
        QCOMPARE(strip.count(), 1);
        QVERIFY(!a->isInUse());
        QCOMPARE(strip.removeVideo("a/cam"), a);
        // A removed tile goes to the strip's own parent, hidden and without the strip's mark and
        // size limits. It no longer dies with the strip and can be placed elsewhere.
        QCOMPARE(a->parentWidget(), &owner);
        QVERIFY(a->isHidden());
        QVERIFY(!a->isInBar());
        QCOMPARE(a->minimumSize(), QSize(160, 90));
    }

    void stripSelections()
    {
        QWidget owner;
        CVideosBar strip(&owner, false);
        Tiles t;
        CVideoView* a = t.make("a", "a/cam", true);
        CVideoView* b = t.make("b", "b/cam", true);
        strip.addVideo(a);
        strip.addVideo(b);
        QSignalSpy selected(&strip, SIGNAL(videoSelected(CVideoView*, CVideoView*, int)));
        // Selecting looks the tile up by user id, marks it, clears the mark on the others and
        // emits once, with the chosen tile as argument 1 and the state as argument 2.
        QCOMPARE(strip.SelcetVideo("b", 1), b);
        QVERIFY(b->isSelected());
        QVERIFY(!a->isSelected());
        QCOMPARE(b->getSelectState(), 1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.last().at(2).toInt(), 1);
        QCOMPARE(strip.SelcetVideo("a", 1), a);
        QVERIFY(a->isSelected() && !b->isSelected());
        // An unknown user gives null and leaves the marks alone: a is still the selected tile in
        // the last check of this test.
        QVERIFY(!strip.SelcetVideo("nobody", 1));

        // A double click selects with state 2 and leaves the marks as they are.
        selected.clear();
        a->resize(220, 120);
        QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.last().at(1).value<CVideoView*>(), b);
        QCOMPARE(selected.last().at(2).toInt(), 2);
        QVERIFY(a->isSelected() && !b->isSelected());
    }

    // The speaker layout

    void speakerVisibility_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<bool>("center");
        QTest::newRow("none") << 0 << false << false;
        // A single tile is shown in the centre alone; the strip joins in from the second tile on.
        QTest::newRow("one") << 1 << false << true;
        QTest::newRow("two") << 2 << true << true;
    }
    void speakerVisibility()
    {
        QFETCH(int, tiles);
        QFETCH(bool, strip);
        QFETCH(bool, center);
        QWidget owner;
        Tiles t;
        auto* speaker = laid<CVideoOneCenterLayout>(owner);
        QList<CVideoView*> all = t.many(3);
        // Adding one tile too many makes the expected state the result of a removal. For 2 tiles
        // d0, d1 and d2 go in and d2 leaves; for 0 only d0 goes in and leaves.
        speaker->addVideos(all.mid(0, tiles + 1));  // one more, taken out again below
        speaker->removeVideo(QStringLiteral("d%1").arg(tiles));
        QCOMPARE(!speaker->strip()->isHidden(), strip);
        QCOMPARE(!speaker->centerView()->isHidden(), center);
        QVERIFY(speaker->screenView()->isHidden());
        QVERIFY(speaker->centerView()->isLargeMode());
    }

    void speakerRules()
    {
        QWidget owner;
        Tiles t;
        auto* speaker = laid<CVideoOneCenterLayout>(owner);
        // A tile without a user id is ignored and does not reach the strip.
        speaker->addVideo(t.make(QString(), "x/cam"));
        QCOMPARE(speaker->strip()->count(), 0);
        QList<CVideoView*> all = t.many(3);
        speaker->addVideos(all);
        // Puts d1 in the centre by hand. Removing the tile of the device shown there must make the
        // strip select its first remaining tile, and do so once.
        speaker->centerView()->setDeviceId("d1");
        QSignalSpy selected(speaker->strip(), SIGNAL(videoSelected(CVideoView*, CVideoView*, int)));
        speaker->nextPage();
        QCOMPARE(speaker->strip()->first(), 0);
        QCOMPARE(speaker->removeVideo("d1"), all[1]);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.last().at(1).value<CVideoView*>(), speaker->strip()->videoList().at(0));
        // The tile of d1 has left the strip by now, but the centre view still carries that id, so
        // the rename has to reach the centre view too.
        speaker->changeVideoId("d1", "d9");
        QCOMPARE(speaker->centerView()->deviceId(), QStringLiteral("d9"));

        speaker->clearVideos(true);
        QVERIFY(!speaker->layout());
        QCOMPARE(speaker->strip()->count(), 0);
        QVERIFY(all[0]->isHidden());
        // QWidget::setLayout refuses a new layout while an old one is installed, so the old one is
        // deleted first. If it is already gone, deleting null does nothing.
        delete owner.layout();
        speaker->initLayout();
        QVERIFY(speaker->layout());
        owner.setLayout(speaker->layout());
    }

    // The gallery

    void galleryPlacementThroughPages_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("columns");
        // The columns are the smallest number whose square holds all tiles. The rows sit on both
        // sides of the squares: 4 tiles need 2 columns and 5 need 3, 16 need 4 and 17 need 5.
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("5") << 5 << 3;
        QTest::newRow("9") << 9 << 3;
        QTest::newRow("10") << 10 << 4;
        QTest::newRow("16") << 16 << 4;
        QTest::newRow("17") << 17 << 5;
    }
    void galleryPlacementThroughPages()
    {
        QFETCH(int, tiles);
        QFETCH(int, columns);
        // Five by five gives 25 cells, so the largest row of 17 tiles still fits on one page.
        GallerySize size(5);
        QWidget owner;
        Clayoutpage page(&owner);
        Tiles t;
        QList<CVideoView*> all = t.many(tiles);
        // Tiles go in one by one, so the grid passes through each smaller size and must end up as
        // if all had been placed at once.
        for (CVideoView* v : all)
            page.addVideo(v);
        QCOMPARE(page.columns(), columns);
        QStringList expected;
        // Cells fill row by row. With 5 tiles in 3 columns the last one, k = 4, belongs in row 4 /
        // 3 = 1 and column 4 % 3 = 1.
        for (int k = 0; k < tiles; ++k)
            expected << QStringLiteral("%1,%2").arg(k / columns).arg(k % columns);
        QCOMPARE(cells(&page), expected);
        QVERIFY(all.last()->isInGrid());
    }

    void growingKeepsTheFirstCells()
    {
        GallerySize size(3);
        QWidget owner;
        Clayoutpage page(&owner);
        Tiles t;
        QList<CVideoView*> all = t.many(5);
        for (int i = 0; i < 4; ++i)
            page.addVideo(all[i]);
        QCOMPARE(cells(&page), QStringList({"0,0", "0,1", "1,0", "1,1"}));
        // The fifth tile widens the grid from 2 to 3 columns. The first two tiles keep their
        // cells, u2 goes from 1,0 up to 0,2 and u3 from 1,1 to 1,0.
        page.addVideo(all[4]);
        QCOMPARE(cells(&page), QStringList({"0,0", "0,1", "0,2", "1,0", "1,1"}));
        // Removing the first re-places all without a hole.
        QCOMPARE(page.removeVideo("d0"), all[0]);
        QCOMPARE(cells(&page), QStringList({"0,0", "0,1", "1,0", "1,1"}));
        QVERIFY(!all[0]->isInGrid());
        QCOMPARE(all[0]->parentWidget(), &owner);
    }

    void galleryPaging_data()
    {
        // Gallery size, tiles added, tiles then taken out (by index); the tiles of each
        // page afterwards and the page shown.
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("added");
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("shown");
        QTest::newRow("nine fit") << 3 << 9 << QList<int>{} << QList<int>{9} << 0;
        QTest::newRow("the tenth opens a page") << 3 << 10 << QList<int>{} << QList<int>{9, 1} << 0;
        QTest::newRow("a departure pulls the last forward, drops the page")
            << 3 << 10 << QList<int>{2} << QList<int>{9} << 0;
        // Twelve tiles make pages of 9 and 3. Taking the first leaves 8 and 3, then one tile moves
        // forward to refill page one, giving 9 and 2.
        QTest::newRow("two pages stay") << 3 << 12 << QList<int>{0} << QList<int>{9, 2} << 0;
        QTest::newRow("last page's own tile") << 3 << 11 << QList<int>{10} << QList<int>{9, 1} << 0;
        QTest::newRow("the second page empties") << 3 << 10 << QList<int>{9} << QList<int>{9} << 0;
        // Without tiles no page is left and the current index is -1, so the arrow checks are
        // skipped for this row.
        QTest::newRow("all gone") << 3 << 2 << QList<int>{0, 1} << QList<int>{} << -1;
        // A page takes 26 tiles at most, even when its grid has more cells, so the 27th opens a
        // second page.
        QTest::newRow("36 cells cap at 26") << 6 << 27 << QList<int>{} << QList<int>{26, 1} << 0;
        QTest::newRow("4 cells") << 2 << 9 << QList<int>{} << QList<int>{4, 4, 1} << 0;
    }
    void galleryPaging()
    {
        QFETCH(int, side);
        QFETCH(int, added);
        QFETCH(QList<int>, removed);
        QFETCH(QList<int>, pages);
        QFETCH(int, shown);
        GallerySize size(side);
        QWidget owner;
        Tiles t;
        auto* gallery = laid<CVideoOneByOneLayout>(owner);
        QList<CVideoView*> all = t.many(added);
        gallery->addVideos(all);
        for (int index : removed)
            QCOMPARE(gallery->removeVideo(QStringLiteral("d%1").arg(index)), all[index]);
        QList<int> got;
        for (int i = 0; i < gallery->pageCount(); ++i)
            got << gallery->page(i)->count();
        QCOMPARE(got, pages);
        QCOMPARE(gallery->currentIndex(), shown);
        if (!pages.isEmpty()) {
            // The left arrow needs a page before the shown one and the right arrow a page after
            // it: with 2 pages and the first shown, only the right one is on.
            QCOMPARE(gallery->leftArrow(), shown > 0);
            QCOMPARE(gallery->rightArrow(), shown < pages.size() - 1);
        }
        for (int index : removed) {
            QVERIFY(all[index]->isHidden());
            QVERIFY(!all[index]->isInGrid());
        }
    }

    void galleryArrowsAndUserLeaving()
    {
        GallerySize size(3);
        QWidget owner;
        Tiles t;
        auto* gallery = laid<CVideoOneByOneLayout>(owner);
        QList<CVideoView*> all = t.many(10);
        QSignalSpy arrows(gallery, SIGNAL(pageArrowsChanged(bool, bool)));
        gallery->addVideos(all);
        QVERIFY(gallery->rightArrow() && !gallery->leftArrow());
        gallery->nextPage();
        QCOMPARE(gallery->currentIndex(), 1);
        QVERIFY(!gallery->rightArrow() && gallery->leftArrow());
        gallery->nextPage();
        QCOMPARE(gallery->currentIndex(), 1);
        gallery->prevPage();
        QCOMPARE(gallery->currentIndex(), 0);
        // The filling, the turn forward and the turn back each change the arrows, which makes
        // three. The lower bound leaves room for repeated signals.
        QVERIFY(arrows.count() >= 3);
        // A second tile of user u3 and then the user leaving from page 1: page 2's one
        // tile comes forward, page 2 goes, the last remaining page is shown.
        CVideoView* extra = t.make("u3", "u3/screen");
        gallery->addVideo(extra);
        QCOMPARE(gallery->pageCount(), 2);
        QCOMPARE(gallery->page(1)->count(), 2);
        QList<CVideoView*> removed;
        gallery->removeUserVideos("u3", removed);
        QCOMPARE(removed, QList<CVideoView*>({all[3]}));
        QCOMPARE(gallery->page(0)->count(), 9);
        QCOMPARE(gallery->page(1)->count(), 1);  // only page 1 lost tiles of u3
        // The call appends to the list it is given, so all[3] from the first call is still there
        // and the size becomes 2. Of 11 tiles 9 are left, which fit on one page.
        gallery->removeUserVideos("u3", removed);
        QCOMPARE(removed.size(), 2);
        QCOMPARE(gallery->pageCount(), 1);
        QCOMPARE(gallery->currentIndex(), 0);
        QVERIFY(!gallery->leftArrow() && !gallery->rightArrow());
    }

    void swapSurvivesReplacement()
    {
        GallerySize size(3);
        QWidget owner;
        Tiles t;
        auto* gallery = laid<CVideoOneByOneLayout>(owner);
        QList<CVideoView*> all = t.many(4);
        gallery->addVideos(all);
        Clayoutpage* page = gallery->page(0);
        gallery->swapVideos(all[0], all[3]);
        int r, c;
        QVERIFY(page->positionOf(all[3], r, c));
        QCOMPARE(QPoint(c, r), QPoint(0, 0));
        // The swap exchanges the places in the list as well as the cells. Tiles are placed again
        // in list order, so swapping only the cells would be undone by the next change.
        QCOMPARE(users(page->videoList()), QStringList({"u3", "u1", "u2", "u0"}));
        // A fifth tile re-places part of the grid, a removal all of it: the swap holds.
        gallery->addVideo(t.make("u4", "d4"));
        gallery->removeVideo("d4");
        QVERIFY(page->positionOf(all[3], r, c));
        QCOMPARE(QPoint(c, r), QPoint(0, 0));
        QVERIFY(page->positionOf(all[0], r, c));
        QCOMPARE(QPoint(c, r), QPoint(1, 1));
    }

    void swapAcrossPages()
    {
        GallerySize size(2);
        QWidget owner;
        Tiles t;
        auto* gallery = laid<CVideoOneByOneLayout>(owner);
        QList<CVideoView*> all = t.many(6);
        gallery->addVideos(all);
        // Two by two cells put u0 to u3 on the first page and u4 and u5 on the second. After the
        // swap u5 takes the place of u1 in list, grid and parent alike.
        gallery->swapVideos(all[1], all[5]);
        QVERIFY(gallery->page(0)->contains(all[5]));
        QVERIFY(gallery->page(1)->contains(all[1]));
        QCOMPARE(users(gallery->page(0)->videoList()), QStringList({"u0", "u5", "u2", "u3"}));
        QCOMPARE(all[5]->parentWidget(), gallery->page(0));
        int r, c;
        QVERIFY(gallery->page(0)->positionOf(all[5], r, c));
        QCOMPARE(QPoint(c, r), QPoint(1, 0));
        // Right clicks now arrive through the tile's new page.
        QSignalSpy right(gallery, SIGNAL(videoRightClick(CVideoView*)));
        // Emitting straight from the tile tests only the forwarding. A count of exactly 1 also
        // rules out a second delivery through the page it left.
        emit all[5]->rightClick(all[5]);
        QCOMPARE(right.count(), 1);
    }

    void gallerySelectionAndClearing()
    {
        GallerySize size(3);
        QWidget owner;
        Tiles t;
        auto* gallery = laid<CVideoOneByOneLayout>(owner);
        QList<CVideoView*> all = t.many(3);
        gallery->addVideos(all);
        // State 2 does not mark the tile. State 1, used below, marks it, makes it the current one
        // and clears the previous mark.
        gallery->onVideoSelected(all[1], 2);
        QVERIFY(!all[1]->isSelected());
        QCOMPARE(gallery->selectUserVideo("u1", 1), all[1]);
        QVERIFY(all[1]->isSelected());
        gallery->onVideoSelected(all[2], 1);
        QVERIFY(all[2]->isSelected() && !all[1]->isSelected());
        QCOMPARE(gallery->currentVideo(), all[2]);
        QTest::mouseDClick(all[0], Qt::LeftButton);
        QCOMPARE(gallery->currentVideo(), all[2]);
        gallery->clearVideos(true);
        QVERIFY(!gallery->layout());
        QCOMPARE(gallery->pageCount(), 0);
        for (CVideoView* v : all) {
            // Tiles have to be back with the owner before their pages go, because a page that is
            // deleted takes its child widgets with it.
            QCOMPARE(v->parentWidget(), &owner);
            QVERIFY(v->isHidden());
        }
    }

    // The floating window

    void floatModes()
    {
        CFloatVideos win;
        Tiles t;
        const QRect screen = QGuiApplication::screens().first()->geometry();
        QCOMPARE(win.mode(), 1);
        win.addVideos(t.many(3));
        QVERIFY(win.strip()->isVertical());
        win.show();
        QVERIFY(win.isVisible());
        // QRect::right() is the last column inside, so + 1 gives the real edge. On a screen 1920
        // wide starting at 0 this is 1919 + 1 - 240 = 1680.
        QCOMPARE(win.pos(), QPoint(screen.right() + 1 - 240, screen.y() + 160));

        win.form()->toolButton_muti->click();
        QCOMPARE(win.mode(), 2);
        QCOMPARE(win.size(), QSize(228, 521));
        QVERIFY(!win.form()->toolButton_mini->isChecked());

        win.form()->toolButton_hide->click();
        QCOMPARE(win.mode(), 0);
        QCOMPARE(win.size(), QSize(228, 60));

        win.form()->toolButton_mini->click();
        QCOMPARE(win.size(), QSize(228, 206));

        // Near the right edge the large window is pulled back inside the screen.
        win.move(screen.right() - 100, screen.y() + 100);
        win.form()->toolButton_max->click();
        QCOMPARE(win.size(), QSize(400, 256));
        QCOMPARE(win.geometry().right(), screen.right());
        QCOMPARE(win.y(), screen.y() + 100);

        // Unchecking the current mode's button keeps the mode.
        win.form()->toolButton_max->click();
        QVERIFY(!win.form()->toolButton_max->isChecked());
        QCOMPARE(win.mode(), 3);
        QCOMPARE(win.size(), QSize(400, 256));

        win.setSpeakerName(QStringLiteral("张三"));
        QCOMPARE(win.form()->label_hide->text(), QString::fromUtf8("说话者:张三"));
    }

    void floatShowing()
    {
        // Whether show() takes effect depends on the number of tiles: none or two let the window
        // appear, exactly one keeps it hidden.
        CFloatVideos win;
        Tiles t;
        win.show();
        QVERIFY(win.isVisible());  // no tiles: shown
        win.hide();
        win.addVideo(t.make("a", "a/cam"));
        win.addVideo(t.make(QString(), "x/cam"));  // no user: ignored
        QCOMPARE(win.strip()->count(), 1);
        win.show();
        QVERIFY(!win.isVisible());  // one tile: stays hidden
        win.addVideo(t.make("b", "b/cam"));
        win.show();
        QVERIFY(win.isVisible());
        // Moved by hand, it stays there on the next showing on the same screen.
        win.move(100, 100);
        win.hide();
        win.show();
        QCOMPARE(win.pos(), QPoint(100, 100));
        QSignalSpy esc(&win, SIGNAL(sig_esc_key_press()));
        QTest::keyClick(&win, Qt::Key_Escape);
        QCOMPARE(esc.count(), 1);
        QSignalSpy closed(&win, SIGNAL(sig_floatWnd_closed()));
        // The window lives on the stack and is used again below, so closing it may hide it and
        // emit the signal but must not delete it.
        win.close();
        QCOMPARE(closed.count(), 1);
        win.clearVideos(true);
        QCOMPARE(win.strip()->count(), 0);
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so its moc output has to
// be included at the end, where the class is complete.
ORV_TEST_MAIN(TestVideoTiles)
#include "tst_videotiles.moc"
