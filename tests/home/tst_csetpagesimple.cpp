// The settings window outside a meeting: its page list, the recording page filled at
// every showing, the folder choice, and the configuration written on close only.
#include "home/csetpagesimple.h"
#include "room/citemset.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "support/testsupport.h"
#include "ui_settingpage_simple.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

// Drives the settings window through its form and compares the widgets, the getters and the
// configuration file with what is expected. The slots share one page object, the settings store
// and two temporary folders, and Qt Test runs them in the order of declaration, so the first must
// find nothing stored and later ones meet what earlier ones left. The cycle under test is
// loadSettings(), which fills the recording page and shows the window, then edits that touch
// widgets alone, then close(), which writes.
class TestSetPageSimple : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;
    // Lives as long as the test object, not one slot: the folder that keysAreWrittenOnCloseOnly()
    // stores lies in here and must still exist when later slots call loadSettings().
    QTemporaryDir m_tmp;

    // Gives the file's raw text, so a slot can prove that a key is absent or that not one byte has
    // changed.
    QByteArray iniText() const { return m_app.readFile("custom/setting.ini"); }
    static CSetPageSimple* page() { return set_page_simple_instance(); }
    static Ui::settingpage_simple* ui() { return page()->form(); }

public:
    // The file gets a log level and no recording key, which is what firstStartShowsTheDefaults()
    // relies on. Members are built before this body runs, so m_app is ready.
    TestSetPageSimple() { m_app.writeFile("custom/setting.ini", "[setting]\nloglevel=info\n"); }

private slots:
    // Runs after each slot and each data row. hide() sends no close event, so edits left in the
    // widgets are not saved on the way to the next slot.
    void cleanup() { page()->hide(); }

    // Runs first: nothing stored yet.
    void firstStartShowsTheDefaults()
    {
        QVERIFY(CAppSettings::instance()->recordedFilesPath().isEmpty());
        QVERIFY(page()->isHidden());
        QCOMPARE(page()->windowTitle(), QString::fromUtf8("设置"));
        QCOMPARE(page()->size(), QSize(647, 404));
        QVERIFY(page()->isConfirmOnLeave());
        QVERIFY(!page()->isMicOnJoin() && !page()->isCameraOnJoin());

        const QString folder = m_app.file("custom/RecordFiles");
        // The folder must be absent here, otherwise the isDir() check after loadSettings() would
        // not prove that showing the page created it.
        QVERIFY(!QFileInfo::exists(folder));
        page()->loadSettings();
        QVERIFY(page()->isVisible());
        QCOMPARE(ui()->recordPath_lineEd->text(), folder);  // in the application directory
        QVERIFY(QFileInfo(folder).isDir());                  // created on showing
        // The mask is hexadecimal: in QFileDevice::Permissions 0x0070 holds the group bits and
        // 0x0007 the bits of others. An empty result means neither has any access.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());  // the user's alone
        QCOMPARE(ui()->audioRecoredType_com->currentText(), QString::fromUtf8("不录制"));
        QCOMPARE(ui()->recordType_com->currentText(), QString::fromUtf8("屏幕录制"));
        QCOMPARE(ui()->stackedWidget_2->currentIndex(), 0);
        for (QCheckBox* box : {ui()->checkBox_onlyRecordAudio, ui()->checkBox_4, ui()->checkBox_5})
            QVERIFY(!box->isChecked());
        // The default folder is displayed without becoming a stored choice, so the stored path
        // stays empty.
        QVERIFY(!iniText().contains("scRecordedFilesPath"));  // showing writes nothing
        QCOMPARE(ui()->label_version->text(), QString("v3.5.1"));
        QCOMPARE(ui()->label_sdkv->text(), QString("v3.0.1.7"));
        QCOMPARE(ui()->label_app_version->text(), get_string_var("orv3.name") + QString::fromUtf8("版本号"));
    }

    void listRowsChooseTheirPages()
    {
        QListWidget* list = ui()->listWidget;
        QCOMPARE(list->count(), 5);
        const QStringList names{"itembase", "itemaudio", "itemvideo", "itemrecord", "itemabout"};
        const QStringList titles{"常规", "音频", "视频", "录制", "关于"};
        for (int i = 0; i < list->count(); ++i) {
            QWidget* row = list->itemWidget(list->item(i));
            QVERIFY(qobject_cast<CitemSet*>(row));
            QCOMPARE(row->objectName(), names.at(i));
            QCOMPARE(row->findChild<QLabel*>("labtitle")->text(), titles.at(i));
            QCOMPARE(list->item(i)->sizeHint(), QSize(0, 30));
        }
        // The order jumps about so that each call after the first has to change the page. It ends
        // at 2, which the check of the renamed row below depends on.
        for (int i : {3, 0, 4, 1, 2}) {
            page()->slot_itemClicked(list->item(i));
            QCOMPARE(ui()->stackedWidget->currentIndex(), i);
        }
        // A row of another name changes nothing.
        list->itemWidget(list->item(4))->setObjectName("other");
        // Row 4 is clicked under the name "other" and the page stays at 2. Had the row number
        // decided, the index would now be 4, so the object name is what selects the page.
        page()->slot_itemClicked(list->item(4));
        QCOMPARE(ui()->stackedWidget->currentIndex(), 2);
        // The window is shared by all slots, so the name is put back.
        list->itemWidget(list->item(4))->setObjectName("itemabout");
    }

    void keysAreWrittenOnCloseOnly()
    {
        page()->loadSettings();
        const QString chosen = m_tmp.path() + "/chosen";
        // The folder has to exist before it is stored: loadSettings() further down must show this
        // very path, not a fallback.
        QVERIFY(QDir().mkpath(chosen));
        ui()->recordPath_lineEd->setText(chosen);
        ui()->audioRecoredType_com->setCurrentIndex(3);
        ui()->checkBox_onlyRecordAudio->setChecked(true);
        ui()->recordType_com->setCurrentIndex(1);
        QCOMPARE(ui()->stackedWidget_2->currentIndex(), 1);  // at once
        ui()->checkBox_4->setChecked(true);
        ui()->checkBox_5->setChecked(true);
        ui()->checkBox_2->setChecked(true);
        ui()->checkBox_3->setChecked(true);
        ui()->checkBox->setChecked(false);
        // A classroom opened now takes the boxes as they stand.
        QVERIFY(page()->isMicOnJoin() && page()->isCameraOnJoin() && !page()->isConfirmOnLeave());
        // The file is compared before and after a short run of the event loop, so a write put off
        // by a timer or a queued call would be noticed too.
        const QByteArray before = iniText();
        QTest::qWait(20);
        QCOMPARE(iniText(), before);

        QVERIFY(page()->close());
        QVERIFY(page()->isHidden());
        QSettings ini(m_app.file("custom/setting.ini"), QSettings::IniFormat);
        // Values are compared as text, which also pins their form: the recording boxes are stored
        // as "true", while the microphone and camera boxes are stored as "1".
        const QList<QPair<QString, QString>> expected{
            {"setting/scRecordedFilesPath", chosen}, {"setting/audioRecordType", "3"},
            {"setting/onlyRecordAudio", "true"},      {"setting/recordType", "1"},
            {"setting/attachThumbnailToRecord", "true"}, {"setting/attachTimestampToRecord", "true"},
            {"setting/isOpenAudio", "1"},             {"setting/isOpenVideo", "1"}};
        for (const auto& kv : expected)
            QCOMPARE(ini.value(kv.first).toString(), kv.second);
        QVERIFY(!iniText().contains("checkBox") && !iniText().toLower().contains("confirm"));  // not stored
        // The leave confirmation is not stored, so no later loading would bring it back; the slot
        // restores the checked state itself.
        ui()->checkBox->setChecked(true);

        // Shown again: the recording page comes from the store.
        ui()->audioRecoredType_com->setCurrentIndex(0);
        // The widgets now differ from the store, 0 against 3 and unchecked against checked, so the
        // comparisons below pass only if loadSettings() overwrites them.
        ui()->checkBox_5->setChecked(false);
        page()->loadSettings();
        QCOMPARE(ui()->audioRecoredType_com->currentIndex(), 3);
        QVERIFY(ui()->checkBox_5->isChecked());
        QCOMPARE(ui()->stackedWidget_2->currentIndex(), 1);
        QCOMPARE(ui()->recordPath_lineEd->text(), chosen);
    }

    // A value the page has no choice for (a cloud recording, say) is shown as no choice
    // and stays stored when the page is closed, unless the user picks one.
    void valuesOutsideTheChoicesAreKept_data()
    {
        QTest::addColumn<int>("recordType");
        QTest::addColumn<int>("audioRecordType");
        QTest::addColumn<bool>("pick");
        QTest::newRow("cloud recording, audio of a later version") << 2 << 4 << false;
        QTest::newRow("negative") << -1 << 9 << false;
        QTest::newRow("the user picks") << 2 << 4 << true;
    }
    // Follows one value through store, page and file. In the first row record type 2 is shown as
    // index -1, and closing must leave 2 in place instead of writing -1. In the last row the user
    // picks index 1, and closing replaces the 2.
    void valuesOutsideTheChoicesAreKept()
    {
        QFETCH(int, recordType);
        QFETCH(int, audioRecordType);
        QFETCH(bool, pick);
        // Set on the store directly, since the combo boxes offer no way to enter such a value.
        CAppSettings::instance()->setRecordType(recordType);
        CAppSettings::instance()->setAudioRecordType(audioRecordType);
        page()->loadSettings();
        QCOMPARE(ui()->recordType_com->currentIndex(), -1);
        QCOMPARE(ui()->audioRecoredType_com->currentIndex(), -1);
        if (pick) {
            ui()->recordType_com->setCurrentIndex(1);
            ui()->audioRecoredType_com->setCurrentIndex(2);
        }
        QVERIFY(page()->close());
        QSettings ini(m_app.file("custom/setting.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("setting/recordType").toInt(), pick ? 1 : recordType);
        QCOMPARE(ini.value("setting/audioRecordType").toInt(), pick ? 2 : audioRecordType);
        // The file and the settings object are both checked, so a value changed in only one of
        // them fails the row.
        QCOMPARE(CAppSettings::instance()->recordType(), pick ? 1 : recordType);
        QCOMPARE(CAppSettings::instance()->audioRecordType(), pick ? 2 : audioRecordType);
    }

    void storedFolderFallbacks_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("missing, parent there: created") << "/missing-one" << true;
        QTest::newRow("two levels missing: default") << "/missing-a/missing-b" << false;
        QTest::newRow("a file: default") << "/plain-file" << false;
    }
    // Calls the folder rule without the page. A stored folder is kept if it exists or if only its
    // last level has to be created; otherwise the default under custom/ is returned.
    void storedFolderFallbacks()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        QFile file(m_tmp.path() + "/plain-file");
        file.open(QIODevice::WriteOnly);
        file.close();
        const QString folder = m_tmp.path() + stored;
        QCOMPARE(shown_recordings_folder(folder), kept ? folder : m_app.file("custom/RecordFiles"));
        QCOMPARE(QFileInfo(folder).isDir(), kept);
        // For the two-level row this shows that the refusal leaves no half-made path: not even the
        // first missing level is created.
        QVERIFY(!QFileInfo::exists(m_tmp.path() + "/missing-a"));
    }

    void folderDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("fromParent");  // the folder picked in its parent's listing
        QTest::newRow("accepted") << true << false;
        QTest::newRow("picked in the parent") << true << true;
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("picked, then cancelled") << false << true;
    }
    void folderDialog()
    {
        QFETCH(bool, accept);
        QFETCH(bool, fromParent);
        page()->loadSettings();
        const QString before = ui()->recordPath_lineEd->text();
        const QString target = m_tmp.path() + "/picked";
        QDir().mkpath(target);
        QString title;
        // Must be set up before slot_click_selpath(), which returns only once the dialog has been
        // answered; the lambda runs while the dialog is open.
        orvtest::ModalAnswerer answerer(
            [&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog)
                    return;
                title = dialog->windowTitle();
                QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
                if (fromParent) {
                    // The folder's name in the name field, as typed or as a click in
                    // the listing puts it (the listing itself fills in later).
                    dialog->setDirectory(m_tmp.path());
                    // This name belongs to the field in Qt's own file dialog; a native dialog has
                    // no such child widget.
                    QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                    QVERIFY(name);
                    name->setText(QFileInfo(target).fileName());
                } else {
                    dialog->setDirectory(target);
                }
                // accept() is protected in QFileDialog but public in QDialog, hence the cast. The
                // call is virtual, so the file dialog's own version still runs.
                if (accept)
                    static_cast<QDialog*>(dialog)->accept();
                else
                    static_cast<QDialog*>(dialog)->reject();
            },
            "QFileDialog");
        page()->slot_click_selpath();
        // Without this check the cancelled rows would pass even if no dialog had appeared, because
        // the path stays unchanged in both cases.
        QVERIFY(answerer.answered());
        QCOMPARE(title, QString::fromUtf8("选择录屏文件目录"));
        QCOMPARE(ui()->recordPath_lineEd->text(), accept ? target : before);
    }
};

ORV_TEST_MAIN(TestSetPageSimple)
#include "tst_csetpagesimple.moc"
