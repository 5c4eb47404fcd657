// The share picker and its thumbnails: the PNG writer's bytes, the grey placeholder,
// the listing of sources into the user's own thumbnail folder in the order of their
// paths, the generic icon of a window that names none, the grid's height, the titles,
// the first choice, the space bar and the buttons' removal.
#include "room/roomtestkit.h"

#include "desktop/pngwriter.h"
#include "modules/cscreenpage.h"
#include "modules/csharedpage.h"
#include "modules/mytoolbutton.h"
#include "modules/sharethumbnails.h"
#include "ui_sharepage.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kovi::orv;
using orvsim::RoomControl;

namespace {

const QString kRoom = QStringLiteral("807");

// The writer takes a FILE*, so a memory stream stands in for a file. The pixels must be tightly
// packed rows from the top, w * h * 3 bytes, or w * h * 4 with alpha.
QByteArray pngOf(std::uint32_t w, std::uint32_t h, const std::vector<unsigned char>& pixels, bool alpha)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    orvdesktop::write_png(f, w, h, pixels.data(), alpha);
    // Closing comes before the buffer is read: only a flush or a close brings data and size up to
    // date. The buffer then belongs to the caller, hence the copy into the QByteArray and the
    // free.
    std::fclose(f);
    QByteArray out(data, int(size));
    std::free(data);
    return out;
}

// Uses lstat, so a link reports its own mode and not that of its target. A missing path gives -1,
// which equals no real mode, so a comparison fails instead of passing by chance.
int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The picker shown with one source offered, and chosen.
void showOneSourceChosen(CSharedPage* picker)
{
    const ScreenWindow source{"s", "Source", 0, 1};
    picker->addItem("x.png", &source);
    // Checks the first button, which is the only one here.
    picker->setItemClicked();
    picker->show();
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class TestSharePicker : public QObject {
    Q_OBJECT
private slots:
    // Set before any test runs, so that thumbnails land in the temporary directory and not in the
    // data folder of the user running the tests.
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    void pngWriterBytes()
    {
        // The whole file is pinned, not just the picture: a change of compression or chunk layout
        // fails here even if the image still decodes to the same pixel.
        const QByteArray golden = QByteArray::fromHex(
            "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000f494441547801010400fbff00"
            "11223300ae0067783b2eaa0000000049454e44ae426082");
        const QByteArray png = pngOf(1, 1, {0x11, 0x22, 0x33}, false);
        QCOMPARE(png.toHex(), golden.toHex());
        QImage img;
        QVERIFY(img.loadFromData(png, "PNG"));
        QCOMPARE(img.pixel(0, 0), qRgb(0x11, 0x22, 0x33));
    }

    void pngWriterRowsAndAlpha()
    {
        std::vector<unsigned char> pixels;
        // Red depends on x, green and alpha on y, so swapped rows, columns or channels would show.
        // The last pixel, x = 1 and y = 2, is 100, 160, 7 and 255 - 200 = 55.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                pixels.insert(pixels.end(), {static_cast<unsigned char>(x * 100), static_cast<unsigned char>(y * 80),
                                             7, static_cast<unsigned char>(255 - y * 100)});
        const QByteArray png = pngOf(2, 3, pixels, true);
        // Offset 25 follows from the PNG layout: 8 bytes of signature, 8 of chunk length and type,
        // 4 of width, 4 of height and 1 of bit depth.
        QCOMPARE(png.at(25), char(6));  // colour type with alpha
        QImage img;
        QVERIFY(img.loadFromData(png, "PNG"));
        QCOMPARE(img.size(), QSize(2, 3));
        // fromRgba keeps the alpha; the plain QColor constructor from a QRgb would drop it and
        // make the colour opaque.
        QCOMPARE(QColor::fromRgba(img.pixel(1, 2)), QColor(100, 160, 7, 55));
    }

    void placeholderIsGreyAndOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.png");
        QVERIFY(write_placeholder_png(path.toStdString()));
        QCOMPARE(modeOf(path), 0600);
        QImage img(path);
        QCOMPARE(img.size(), QSize(190, 125));
        // Three bytes a pixel whatever format the file was loaded in, so one loop can compare
        // every channel with the same value.
        const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < rgb.height(); ++y) {
            const uchar* line = rgb.constScanLine(y);
            // Stops at the 190 * 3 = 570 bytes of pixels; the scan line is padded to 572, and the
            // padding has no defined value.
            for (int x = 0; x < rgb.width() * 3; ++x)
                QCOMPARE(int(line[x]), 0x78);
        }
        // A link planted at the name is not followed.
        const QString target = dir.filePath("target");
        // The temporary QFile closes at the end of the statement and leaves an empty file behind.
        QFile(target).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(target, dir.filePath("link.png")));
        QVERIFY(!write_placeholder_png(dir.filePath("link.png").toStdString()));
        // Still empty, so nothing was written through the link before the call reported failure.
        QCOMPARE(QFileInfo(target).size(), qint64(0));
    }

    void twelveSourcesListInPathOrder()
    {
        auto& control = RoomControl::instance();
        control.setScreens({ScreenWindow{"screen-0", "Desktop", 0, 1}});
        // Eleven windows and the monitor make numbers 0 to 11. Two-digit numbers are needed to
        // tell text order from numeric order.
        std::vector<ScreenWindow> windows;
        for (int i = 0; i < 11; ++i)
            windows.push_back(ScreenWindow{"w" + std::to_string(i), "Window " + std::to_string(i), 0, 2});
        control.setWindows(windows);
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        CScreenPage* page = frame->roomWindow()->getScreenPage();

        const QString folder = CScreenPage::thumbnailFolder();
        QVERIFY(folder.startsWith(m_data.path()));
        // The folder name ends in a slash, as file names are appended to it directly. It is cut
        // off here because with it lstat would look through a link.
        QCOMPARE(modeOf(folder.chopped(1)), 0700);
        // A picture of an earlier listing goes before the new one is made.
        QFile stale(folder + "12.png");
        // The new listing makes no 12.png, so its absence later can only come from clearing the
        // folder, not from overwriting.
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        // A QMap iterates in the order of its keys, here the full paths, which fixes the order of
        // the sources.
        QMap<QString, ScreenWindow> items;
        QCOMPARE(page->GetAllItems(items), 0);
        QStringList names;
        for (const QString& key : items.keys())
            names << key.mid(folder.size());
        // The order of the paths as text: the underscore sorts after the digits.
        QCOMPARE(names, QStringList({"0.png", "10_kkg.png", "11_kkg.png", "1_kkg.png", "2_kkg.png", "3_kkg.png",
                                     "4_kkg.png", "5_kkg.png", "6_kkg.png", "7_kkg.png", "8_kkg.png", "9_kkg.png"}));
        // The monitor takes number 0, so window i gets number i + 1 and w9 is found under 10.
        QCOMPARE(items.value(folder + "10_kkg.png").id, std::string("w9#") + sourceTag(page));
        QCOMPARE(items.value(folder + "0.png").kind, 1);
        QVERIFY(!QFile::exists(folder + "12.png"));
        QCOMPARE(modeOf(folder + "0.png"), 0600);

        // Off an X display no window can be pictured: the grey placeholder with the
        // generic program icon at its top right.
        QImage mixed(folder + "2_kkg.png");
        QCOMPARE(mixed.size(), QSize(190, 125));
        QCOMPARE(mixed.pixel(5, 100), qRgb(0x78, 0x78, 0x78));
        const QImage icon(folder + "2_icon.png");
        QVERIFY(!icon.isNull() && icon.width() <= 32);
        // One differing pixel is enough, since parts of the icon may be transparent. The icon is
        // aligned right: one 32 wide starts at x = 190 - 32 = 158, well clear of the grey pixel
        // tested at x = 5.
        bool iconDrawn = false;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                iconDrawn = iconDrawn || mixed.pixel(190 - icon.width() + x, y) != qRgb(0x78, 0x78, 0x78);
        QVERIFY(iconDrawn);
    }

    // Four buttons fill a row. Two rows fit in the least height of 400, and each further row adds
    // 200: nine sources need three rows, so 600, and thirteen need four, so 800. The rows test
    // both sides of each step.
    void gridHeight_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        QTest::newRow("none") << 0 << 400;
        QTest::newRow("one") << 1 << 400;
        QTest::newRow("eight") << 8 << 400;
        QTest::newRow("nine") << 9 << 600;
        QTest::newRow("twelve") << 12 << 600;
        QTest::newRow("thirteen") << 13 << 800;
    }

    void gridHeight()
    {
        QFETCH(int, count);
        QFETCH(int, height);
        QCOMPARE(share_grid_height(count), height);
        CSharedPage picker(nullptr, nullptr);
        picker.setItemCount(count);
        // Minimum and maximum are both checked because together they fix the size, so no layout
        // can stretch or squeeze the grid.
        QCOMPARE(picker.gridWidget()->minimumSize(), QSize(821, height));
        QCOMPARE(picker.gridWidget()->maximumSize(), QSize(821, height));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        // Up to 24 characters a title stays whole; a longer one keeps 19 and gains three dots.
        const QString s24 = QString(24, 'a');
        QTest::newRow("24 stay") << s24 << 2 << s24;
        QTest::newRow("25 cut") << QString(25, 'b') << 2 << QString(19, 'b') + "...";
        // The kind decides, not the name alone: only kind 1 has "Desktop" translated, as the next
        // row shows.
        QTest::newRow("monitor") << "Desktop" << 1 << QString::fromUtf8("桌面");
        QTest::newRow("window keeps Desktop") << "Desktop" << 2 << "Desktop";
        // Measured before "Desktop" became "桌面": 25 characters are cut.
        QTest::newRow("long monitor") << "Desktop Desktop 123456789" << 1
                                      << QString::fromUtf8("桌面 桌面 123456789...");
        // Length counts characters, not UTF-8 bytes or width on the screen: these 25 characters
        // take 75 bytes, yet 19 of them are kept.
        QTest::newRow("wide characters") << QString::fromUtf8("共享屏幕共享屏幕共享屏幕共享屏幕共享屏幕共享屏幕共") << 2
                                         << QString::fromUtf8("共享屏幕共享屏幕共享屏幕共享屏幕共享屏") + "...";
    }

    void titles()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, title);
        // The "long monitor" row pins the order measure, translate, cut. Its 25 characters shrink
        // to 15 when translated, so the cut to 19 removes nothing and only the dots are added.
        // Cutting first would have lost the digits after 123.
        QCOMPARE(share_source_title(name, kind), title);
        CSharedPage picker(nullptr, nullptr);
        const ScreenWindow source{"id", name.toUtf8().toStdString(), 0, kind};
        // No picture exists at this path; the button must get its title and tooltip all the same.
        picker.addItem("/nowhere/0.png", &source);
        QCOMPARE(picker.items().first()->text(), title);
        // The tooltip keeps the full name, neither cut nor translated, so a shortened title can
        // still be told apart.
        QCOMPARE(picker.items().first()->toolTip(), name);
    }

    void buttonsFillTheGridInOrder()
    {
        CSharedPage picker(nullptr, nullptr);
        QTemporaryDir dir;
        const QString picture = dir.filePath("0.png");
        // Only the first source gets a picture file; the paths of the other five lead nowhere.
        QImage(300, 200, QImage::Format_RGB32).save(picture);
        std::vector<ScreenWindow> sources;
        for (int i = 0; i < 6; ++i)
            sources.push_back(ScreenWindow{"s" + std::to_string(i), "Source " + std::to_string(i), 0, 2});
        picker.setItemCount(int(sources.size()));
        for (const ScreenWindow& s : sources)
            picker.addItem(i_path(dir, s), &s);
        picker.setItemClicked();
        const QList<MyToolButton*> buttons = picker.items();
        QCOMPARE(buttons.size(), 6);
        QVERIFY(buttons.first()->isChecked());
        QCOMPARE(buttons.at(0)->text(), QString("Source 0"));
        QVERIFY(!buttons.at(0)->icon().isNull());
        QVERIFY(buttons.at(1)->icon().isNull());  // no picture: still offered
        QGridLayout* grid = qobject_cast<QGridLayout*>(picker.gridWidget()->layout());
        // With four columns, index 5 lands in row 5 / 4 = 1, column 5 % 4 = 1, and index 3 ends
        // the first row.
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), buttons.at(5));
        QCOMPARE(grid->itemAtPosition(0, 3)->widget(), buttons.at(3));
        // One choice at a time.
        buttons.at(4)->click();
        QVERIFY(buttons.at(4)->isChecked() && !buttons.first()->isChecked());
        picker.clearItems();
        QVERIFY(picker.items().isEmpty());
        // The buttons must leave the grid widget at once, not only the list, even where their
        // deletion is put off.
        QVERIFY(picker.gridWidget()->findChildren<MyToolButton*>().isEmpty());
    }

    // A double click chooses and closes the page, which clears its buttons: the
    // button double-clicked is still there when its own signal has returned.
    void aDoubleClickedButtonOutlivesItsSignal()
    {
        CSharedPage picker(nullptr, nullptr);
        showOneSourceChosen(&picker);
        QSignalSpy closed(&picker, SIGNAL(closeSharePage()));
        // The room window clears the page when it closes.
        connect(&picker, &CSharedPage::closeSharePage, &picker, &CSharedPage::clearItems);
        // A QPointer turns null when its object is destroyed, so the test can ask whether the
        // button lives without touching freed memory.
        QPointer<MyToolButton> button = picker.items().first();
        bool aliveAfter = false;
        // Direct connections run in the order they were made. This one comes after addItem, so it
        // looks at the button once the slots connected there have run.
        connect(button.data(), &MyToolButton::doubleClicked, this, [&] { aliveAfter = !button.isNull(); });
        QTest::mouseDClick(button.data(), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QVERIFY(aliveAfter);
        QVERIFY(picker.items().isEmpty());
        QVERIFY(picker.gridWidget()->findChildren<MyToolButton*>().isEmpty());
        // Deferred deletion needs the event loop, which QTRY_VERIFY keeps running while it waits.
        QTRY_VERIFY(button.isNull());  // deleted once its event was over
    }

    void spaceBarOnTheButtonsDoesNothing()
    {
        CSharedPage picker(nullptr, nullptr);
        showOneSourceChosen(&picker);
        QSignalSpy closed(&picker, SIGNAL(closeSharePage()));
        // A focused QPushButton normally clicks on the space bar, so each button gets the focus
        // first; without it the key would prove nothing.
        for (QPushButton* b : {picker.form()->pushButton_shared, picker.form()->pushButton_share_cancel}) {
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Space);
        }
        QCOMPARE(closed.count(), 0);
        QVERIFY(picker.isVisible());
        // A real click still closes the page, so it is the key that is ignored and not the button
        // that is dead.
        picker.form()->pushButton_share_cancel->click();
        QCOMPARE(closed.count(), 1);
    }

    void sharingWithoutAChoiceOnlyLogs()
    {
        CSharedPage picker(nullptr, nullptr);
        const ScreenWindow source{"s", "Source", 0, 1};
        // Unlike in showOneSourceChosen, setItemClicked is not called, so no button is checked.
        picker.addItem("x.png", &source);
        picker.show();
        QSignalSpy closed(&picker, SIGNAL(closeSharePage()));
        roomtest::LogCapture log;
        picker.form()->pushButton_shared->click();
        // The text has to match the logged message letter for letter.
        QCOMPARE(log.matching("no item selectd").size(), 1);
        QVERIFY(picker.isVisible());
        QCOMPARE(closed.count(), 0);
    }

    void theFormAndItsOptions()
    {
        CSharedPage picker(nullptr, nullptr);
        QCOMPARE(picker.windowTitle(), QString::fromUtf8("共享屏幕"));
        QCOMPARE(picker.minimumSize(), QSize(840, 450));
        QCOMPARE(picker.maximumSize(), QSize(840, 450));
        QVERIFY(picker.windowFlags() & Qt::WindowStaysOnTopHint);
        // Both options start off; checked before the boxes are set, so the later result must come
        // from them.
        QVERIFY(!picker.isFluencyFirst() && !picker.isSharePcAudio());
        picker.form()->checkBox_usePlayMode->setChecked(true);
        picker.form()->checkBox_sharePcAudio->setChecked(true);
        QVERIFY(picker.isFluencyFirst() && picker.isSharePcAudio());
    }

private:
    // Maps s0 to the one picture that exists, and s1 to s1.png and so on, which do not.
    static QString i_path(const QTemporaryDir& dir, const ScreenWindow& s)
    {
        return dir.filePath(QString::fromStdString(s.id == "s0" ? "0.png" : s.id + ".png"));
    }

    // The "#n" the engine gives this room object's sources.
    static std::string sourceTag(CScreenPage* page)
    {
        std::vector<ScreenWindow> sources;
        page->module()->getScreenWindows(sources);
        const std::string id = sources.empty() ? std::string() : sources.front().id;
        // Without a '#', find gives npos and npos + 1 wraps to 0, so the whole id is returned. An
        // empty list therefore yields an empty string and no exception.
        return id.substr(id.find('#') + 1);
    }

    // Declared before the fixture and so destroyed after it: the folder still exists while the
    // fixture is taken down.
    QTemporaryDir m_data;
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestSharePicker)
#include "tst_sharepicker.moc"
