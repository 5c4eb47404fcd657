/*
 * Runs the settings window: a list of rows on one side chooses the page of a stack on the other.
 * The constructor builds the rows and sets the boxes for microphone, camera and leaving;
 * loadSettings fills the recording fields each time the window is opened, and closeEvent writes
 * the values back to CAppSettings. Between those two the widgets themselves hold the state, which
 * is why the is...() getters read the boxes and not the stored settings.
 */
#include "home/csetpagesimple.h"

#include "home/homerules.h"
#include "room/citemset.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "ui_settingpage_simple.h"

#include "sys/privatefiles.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidgetItem>

namespace {

struct PageEntry {
    const char* rowName;
    const char* title;
    int page;
};

// rowName becomes the row's object name and is the key slot_itemClicked looks up; page is the
// index in stackedWidget. The order here is the order of the rows, and since the page is given by
// number, rows can be moved without touching the pages.
const PageEntry kPages[] = {
    {"itembase", "常规", 0}, {"itemaudio", "音频", 1}, {"itemvideo", "视频", 2},
    {"itemrecord", "录制", 3}, {"itemabout", "关于", 4},
};

// Creates folder when its parent exists (one level); true when it is a folder then.
bool make_one_level(const QString& folder)
{
    // Cleaning drops a trailing slash. Without it the path() of "/a/b/" would be "/a/b" itself and
    // not the parent "/a".
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    // With only "/a" present, "/a/b" is created but "/a/b/c" is refused.
    if (!QFileInfo(QFileInfo(clean).path()).isDir())
        return false;
    return orvsys::make_private_folder(QFile::encodeName(clean).toStdString());
}

}  // namespace

QString shown_recordings_folder(const QString& stored)
{
    const QString fallback = CAppSettings::defaultRecordedFilesPath();
    QString folder = stored.isEmpty() ? fallback : QFileInfo(stored).absoluteFilePath();
    // The fallback gets one attempt of its own, whose result is not looked at: its path is
    // returned even if the folder could not be made.
    if (!make_one_level(folder)) {
        folder = fallback;
        make_one_level(folder);
    }
    return QDir::cleanPath(folder);
}

CSetPageSimple::CSetPageSimple(QWidget* parent) : QWidget(parent), ui(new Ui::settingpage_simple)
{
    ui->setupUi(this);
    setWindowTitle(QString::fromUtf8("设置"));

    for (const PageEntry& entry : kPages) {
        auto* row = new CitemSet(this);
        row->setObjectName(QLatin1String(entry.rowName));
        row->setTitle(QString::fromUtf8(entry.title));
        auto* item = new QListWidgetItem(ui->listWidget);
        item->setSizeHint(QSize(0, 30));
        ui->listWidget->addItem(item);
        ui->listWidget->setItemWidget(item, row);
        // One entry has page 3, so the connection is made once; a second such entry would make the
        // slot run twice per change.
        if (entry.page == 3)
            connect(ui->recordType_com, SIGNAL(currentIndexChanged(int)), this, SLOT(slot_recordType_changed(int)));
    }
    connect(ui->listWidget, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(slot_itemClicked(QListWidgetItem*)));
    connect(ui->selRecordPath_btn, SIGNAL(clicked(bool)), this, SLOT(slot_click_selpath()));

    // This box starts checked and closeEvent does not store it, so a change lasts as long as this
    // page object does.
    ui->checkBox->setChecked(true);
    ui->checkBox_2->setChecked(CAppSettings::instance()->isOpenAudio());
    ui->checkBox_3->setChecked(CAppSettings::instance()->isOpenVideo());

    ui->label_version->setText(QStringLiteral("v3.5.1"));
    ui->label_sdkv->setText(QStringLiteral("v3.0.1.7"));
    ui->label_app_version->setText(get_string_var("orv3.name") + QString::fromUtf8("版本号"));
}

CSetPageSimple::~CSetPageSimple()
{
    delete ui;
}

bool CSetPageSimple::isMicOnJoin() const
{
    return ui->checkBox_2->isChecked();
}

bool CSetPageSimple::isCameraOnJoin() const
{
    return ui->checkBox_3->isChecked();
}

bool CSetPageSimple::isConfirmOnLeave() const
{
    return ui->checkBox->isChecked();
}

void CSetPageSimple::loadSettings()
{
    show();
    CAppSettings* s = CAppSettings::instance();
    ui->recordPath_lineEd->setText(shown_recordings_folder(s->recordedFilesPath()));
    ui->audioRecoredType_com->setCurrentIndex(s->audioRecordType());
    ui->checkBox_onlyRecordAudio->setChecked(s->onlyRecordAudio());
    ui->recordType_com->setCurrentIndex(s->recordType());
    ui->checkBox_4->setChecked(s->attachThumbnailToRecord());
    ui->checkBox_5->setChecked(s->attachTimestampToRecord());
    // setCurrentIndex emits nothing when the index stays the same, so the matching options page is
    // set directly as well.
    slot_recordType_changed(s->recordType());
}

void CSetPageSimple::slot_itemClicked(QListWidgetItem* item)
{
    // A null item, or one without a row widget, leaves the current page as it is.
    QWidget* row = item ? ui->listWidget->itemWidget(item) : nullptr;
    if (!row)
        return;
    for (const PageEntry& entry : kPages) {
        if (row->objectName() == QLatin1String(entry.rowName)) {
            ui->stackedWidget->setCurrentIndex(entry.page);
            return;
        }
    }
}

void CSetPageSimple::slot_click_selpath()
{
    QString start = ui->recordPath_lineEd->text();
    // The path field may name a folder that no longer exists; the dialog then starts in the
    // current directory.
    if (!QFileInfo(start).isDir())
        start = QStringLiteral(".");
    QFileDialog dialog(this, QString::fromUtf8("选择录屏文件目录"), start, QString());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The folder picked, not the one whose listing it was picked from.
    const QStringList picked = dialog.selectedFiles();
    const QString folder = picked.isEmpty() ? dialog.directory().absolutePath() : picked.first();
    ui->recordPath_lineEd->setText(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

void CSetPageSimple::slot_recordType_changed(int index)
{
    ui->stackedWidget_2->setCurrentIndex(index);
}

void CSetPageSimple::closeEvent(QCloseEvent* event)
{
    // There is no way to close without saving. All the fields are written, so loadSettings must
    // have filled them before, or the form's initial values would replace the stored ones.
    CAppSettings* s = CAppSettings::instance();
    s->setRecordedFilesPath(ui->recordPath_lineEd->text());
    // stored_choice is given the stored value along with the box's index, so the setting must be
    // read before it is set.
    s->setAudioRecordType(stored_choice(s->audioRecordType(), ui->audioRecoredType_com->currentIndex()));
    s->setOnlyRecordAudio(ui->checkBox_onlyRecordAudio->isChecked());
    s->setRecordType(stored_choice(s->recordType(), ui->recordType_com->currentIndex()));
    s->setAttachThumbnailToRecord(ui->checkBox_4->isChecked());
    s->setAttachTimestampToRecord(ui->checkBox_5->isChecked());
    s->setIsOpenAudio(ui->checkBox_2->isChecked());
    s->setIsOpenVideo(ui->checkBox_3->isChecked());
    QWidget::closeEvent(event);
}

CSetPageSimple* set_page_simple_instance()
{
    // A pointer and not a static object: a widget needs the QApplication to exist when it is
    // built, and must not be destroyed after the application is gone.
    static CSetPageSimple* page = nullptr;
    if (!page)
        page = new CSetPageSimple(nullptr);
    return page;
}
