/*
 * Runs a batch of conversions from a window: recordings come from the command line, the file
 * dialog or the line edit, and go to the CTrans worker one at a time. The head of m_pending is the
 * recording in hand; the worker's finished or error signal takes it off the queue and counts it as
 * done or failed. advance() then asks for the next one, until both counts add up to m_total. The
 * worker emits from its own threads, so its signals reach the slots here through the GUI thread's
 * event queue. parseArgs() has to come before start(), which acts on the settings it stores.
 */
#include "converter/qsfrecorder.h"

#include "converter/convertrules.h"
#include "converter/ctrans.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QUrl>

namespace {

// A code without a text of its own, such as Skipped, gives an empty string, and
// slot_error_occured() then shows no box.
QString error_text(int code)
{
    switch (code) {
    case CTrans::FileMissing:
        return QStringLiteral("指定文件不存在，请检查后重试");
    case CTrans::ChineseInPath:
        return QStringLiteral("文件名或路径不能包含中文字符");
    case CTrans::ConvertFailed:
        return QStringLiteral("转码失败");
    case CTrans::StillRecording:
        return QStringLiteral("录制文件仍在写入，请在录制结束后再转码");
    default:
        return QString();
    }
}

// The window while it shows the end of a run: taller than the other pages.
const QSize kDoneSize(420, 140);

// Said under the path when the desktop has no program that opens a folder.
QString no_folder_opener_text()
{
    return QStringLiteral("（没有能打开文件夹的程序，请按上面的路径查找）");
}

// Workers still converting when their window goes keep their object to the end
// of the process (the list itself is never destroyed).
QList<CTrans*>& kept_workers()
{
    static QList<CTrans*>* kept = new QList<CTrans*>;
    return *kept;
}

}  // namespace

QsfRecorder::QsfRecorder(QWidget* parent) : QMainWindow(parent), m_trans(nullptr)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setWindowTitle(QStringLiteral("转换录制文件"));
    setWindowIcon(QIcon(QStringLiteral(":/QsfRecorder/icon.ico")));
    connect(ui.btn_selSource, SIGNAL(clicked()), this, SLOT(slot_chooseSouceFile()));
    connect(ui.btn_convert, SIGNAL(clicked()), this, SLOT(slot_convert_singleFile()));
    buildDonePage();
    // The worker gets no Qt parent, so the destructor here decides whether it may be deleted.
    m_trans = new CTrans(this);
    connect(m_trans, SIGNAL(sig_progress_value(int)), this, SLOT(slot_set_convert_progress(int)));
    connect(m_trans, SIGNAL(sig_error_occured(int)), this, SLOT(slot_error_occured(int)));
    connect(m_trans, SIGNAL(sig_convert_finished()), this, SLOT(slot_convert_finished()));
    connect(m_trans, SIGNAL(sig_converting_elsewhere(QString, QString)), this,
            SLOT(slot_converting_elsewhere(QString, QString)));
    connect(m_trans, SIGNAL(sig_recording_incomplete(QString)), this, SLOT(slot_recording_incomplete(QString)));
}

QsfRecorder::~QsfRecorder()
{
    // A detached thread still uses the worker's members until its count drops, so a busy worker
    // must outlive the window.
    if (m_trans->runningWorkers() == 0)
        delete m_trans;
    else
        kept_workers() << m_trans;
}

void QsfRecorder::parseArgs(QMap<QString, QString> args)
{
    // An option that is absent leaves its member as it was.
    if (args.contains(QStringLiteral("--multiQsf"))) {
        m_multiQsf = args.value(QStringLiteral("--multiQsf"));
        m_pending = qsf_pending_list(m_multiQsf);
    }
    if (args.contains(QStringLiteral("--progress-only")))
        m_progressOnly = qsf_switch_on(args.value(QStringLiteral("--progress-only")));
    if (args.contains(QStringLiteral("--addTimeStamp")))
        m_timestamp = qsf_switch_on(args.value(QStringLiteral("--addTimeStamp")));
}

void QsfRecorder::start()
{
    if (m_progressOnly) {
        ui.stackedWidget->setCurrentIndex(1);
        // Nothing to convert: nothing to show either.
        if (m_pending.isEmpty()) {
            quitApplication();
            return;
        }
        slot_start_convert();
    } else {
        ui.stackedWidget->setCurrentIndex(0);
    }
    show();
}

QString QsfRecorder::firstPending() const
{
    return m_pending.isEmpty() ? QString() : m_pending.first();
}

void QsfRecorder::slot_chooseSouceFile()
{
    // Several files start a run at once; a single one is put in the line edit and waits for the
    // convert button. A cancelled dialog gives an empty list, which clears the line edit.
    m_pending = QFileDialog::getOpenFileNames(this, QStringLiteral("Select one or more files to open"),
                                              QStringLiteral("./"), QStringLiteral("Source File(*.qsf)"));
    if (m_pending.size() > 1)
        slot_start_convert();
    else
        ui.lineEdit_sourceFile->setText(firstPending());
}

void QsfRecorder::slot_convert_singleFile()
{
    // The line edit decides here, not the earlier choice in the dialog, since its text may have
    // been changed by hand.
    m_pending.clear();
    const QString path = ui.lineEdit_sourceFile->text();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        QMessageBox::warning(this, QStringLiteral("error"), error_text(CTrans::FileMissing), QMessageBox::Ok);
        return;
    }
    // completeSuffix() is all that follows the first dot, so "a.b.qsf" gives "b.qsf"; hence the
    // test for containing "qsf" rather than being equal to it. The comparison is case-sensitive.
    if (!info.isFile() || !info.completeSuffix().contains(QLatin1String("qsf"))) {
        QMessageBox::warning(this, QStringLiteral("error"), QStringLiteral("不是有效的源文件，请检查后重试"),
                             QMessageBox::Ok);
        return;
    }
    m_pending << path;
    slot_start_convert();
}

void QsfRecorder::slot_start_convert()
{
    if (m_pending.isEmpty())
        return;
    m_done = 0;
    m_failed = 0;
    m_outputs.clear();
    // Fixed for the whole run, because m_pending shrinks as files end and advance() needs the
    // original number to see the end.
    m_total = m_pending.size();
    ui.stackedWidget->setCurrentIndex(1);
    ui.label_sucTip->setText(QStringLiteral("%1/%2").arg(0).arg(m_total));
    ui.progressBar_3->setValue(0);
    ui.label_percent->setText(QString());
    m_trans->setTimestamp(m_timestamp);
    // On failure slot_error_occured() has already run inside this call, dropped the first file and
    // requested the next. Going on from here would start that next file a second time.
    if (!checkOutputFolder())
        return;  // the error's handling goes on with the next file
    m_trans->transRecordFile(firstPending());
    QThread::msleep(30);
}

bool QsfRecorder::checkOutputFolder()
{
    // Taken from the first recording and kept for the run: with "/a/1.qsf" and "/b/2.qsf" both
    // videos go to "/a".
    if (m_outputFolder.isEmpty())
        m_outputFolder = QFileInfo(firstPending()).absolutePath();
    if (!QFileInfo(m_outputFolder).exists())
        QDir().mkdir(m_outputFolder);
    // Made absolute before the check, so that Chinese characters in a parent folder are found for
    // a relative name too.
    m_outputFolder = QFileInfo(m_outputFolder).absoluteFilePath();
    if (has_chinese_characters(m_outputFolder)) {
        slot_error_occured(CTrans::ChineseInPath);
        return false;
    }
    // mkdir() makes one level and can fail; the run then falls back to the process's working
    // directory.
    if (QFileInfo(m_outputFolder).isDir()) {
        m_trans->setOutputFolder(m_outputFolder);
    } else {
        m_trans->setOutputFolder(QStringLiteral("."));
        m_outputFolder = QStringLiteral(".");
    }
    return true;
}

void QsfRecorder::slot_set_convert_progress(int value)
{
    value = qBound(0, value, 100);
    ui.stackedWidget->setCurrentIndex(1);
    ui.progressBar_3->setValue(value);
    ui.label_percent->setText(QStringLiteral("%1%").arg(value));
}

// Also called directly by checkOutputFolder(), not just by the worker's signal. The box holds this
// slot until it is closed, so the next file starts after that. A skipped file counts as failed
// too, which advance() needs to reach m_total.
void QsfRecorder::slot_error_occured(int code)
{
    const QString text = error_text(code);
    if (!text.isEmpty())
        QMessageBox::warning(this, QStringLiteral("error"), text, QMessageBox::Ok);
    if (!m_pending.isEmpty())
        m_pending.removeFirst();
    ++m_failed;
    advance();
}

void QsfRecorder::slot_convert_finished()
{
    // A failure to list it is silent; the recording still counts as converted.
    if (!firstPending().isEmpty()) {
        // Both lines read the head of the queue, so they must come before it is removed. The
        // video's path follows the worker's own naming rule: "/r/a.qsf" with the folder "/r" gives
        // "/r/a.mp4".
        append_trans_entry(firstPending());
        m_outputs << QFileInfo(qsf_output_base(firstPending(), m_outputFolder) + QStringLiteral(".mp4")).absoluteFilePath();
    }
    if (!m_pending.isEmpty())
        m_pending.removeFirst();
    ++m_done;
    // Failed files are left out of this number: with one converted and one failed of three, it
    // reads "1/3".
    ui.label_sucTip->setText(QStringLiteral("%1/%2").arg(m_done).arg(m_total));
    advance();
}

void QsfRecorder::slot_converting_elsewhere(QString path, QString host)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("%1 正在另一台电脑（%2）上转码，可以等待它完成，或跳过此文件")
                        .arg(QFileInfo(path).fileName(), host),
                    QMessageBox::Retry | QMessageBox::Ignore, this);
    box.button(QMessageBox::Retry)->setText(QStringLiteral("等待"));
    box.button(QMessageBox::Ignore)->setText(QStringLiteral("跳过"));
    box.setDefaultButton(QMessageBox::Retry);
    // Waiting needs no call, as the worker keeps trying for the lock by itself. It may get the
    // lock while the box is open; skipWaiting() then finds that the path no longer waits and does
    // nothing.
    if (box.exec() == QMessageBox::Ignore)
        m_trans->skipWaiting(path);
}

void QsfRecorder::slot_recording_incomplete(QString path)
{
    // A notice that leaves queue and counts alone; the sig_convert_finished that follows does the
    // counting. The box runs an event loop of its own, so that signal can be handled, and the next
    // file started, while the box is still open.
    QMessageBox::warning(this, QStringLiteral("warning"),
                         QStringLiteral("%1 的录制未正常结束，文件不完整，已转换其中保存下来的部分")
                             .arg(QFileInfo(path).fileName()),
                         QMessageBox::Ok);
}

// The next file, or the end of the run.
void QsfRecorder::advance()
{
    // With three files, two done and one failed give 3 and end the run. The worker is connected to
    // this signal by a queued connection, so its slot runs after this call has returned.
    if (m_done + m_failed < m_total) {
        emit sig_start_trans(firstPending());
        return;
    }
    // The conditions are tested in order, so the folder is opened just when something was
    // converted and the box is ticked. A progress-only run in which no file succeeded gets no done
    // page and quits through finishConvert().
    const bool opened = m_done > 0 && ui.checkBox_openFolder->isChecked() && openOutputFolder(m_outputFolder);
    if (m_progressOnly && m_done > 0) {
        showDone(opened);
        return;
    }
    finishConvert();
}

bool QsfRecorder::openOutputFolder(QString folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // The folder may be ".", which has to be made absolute to give a usable file URL.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath())))
        return true;
    qDebug().noquote() << "no program opened the folder" << folder;
    return false;
}

// Needs setupUi() to have run, as the page joins its stacked widget, which takes ownership. The
// fixed positions fit kDoneSize: the button row ends at 106 + 25 = 131 of 140, the close button at
// 320 + 81 = 401 of 420.
void QsfRecorder::buildDonePage()
{
    m_donePage = new QWidget;
    m_donePage->setObjectName(QStringLiteral("page_done"));
    m_doneTitle = new QLabel(m_donePage);
    m_doneTitle->setGeometry(20, 8, 381, 21);
    m_doneTitle->setStyleSheet(QStringLiteral("background-color:transparent;font-weight:bold;"));
    // The path is text to read and copy, wrapped anywhere: a folder name has no spaces.
    m_donePath = new QPlainTextEdit(m_donePage);
    m_donePath->setGeometry(16, 30, 389, 72);
    m_donePath->setReadOnly(true);
    m_donePath->setFrameShape(QFrame::NoFrame);
    m_donePath->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_donePath->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_donePath->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_donePath->setStyleSheet(QStringLiteral("background-color:transparent;"));
    m_openFolder = new QPushButton(QStringLiteral("打开文件夹"), m_donePage);
    m_openFolder->setGeometry(210, 106, 101, 25);
    m_doneClose = new QPushButton(QStringLiteral("关闭"), m_donePage);
    m_doneClose->setGeometry(320, 106, 81, 25);
    ui.stackedWidget->addWidget(m_donePage);
    connect(m_openFolder, &QPushButton::clicked, this, &QsfRecorder::slot_open_folder_clicked);
    // Closing goes through closeEvent(), which requests the quit when this page is current.
    connect(m_doneClose, &QPushButton::clicked, this, &QWidget::close);
}

void QsfRecorder::showDone(bool folderOpened)
{
    const QString count = m_failed > 0 ? QStringLiteral("转码完成（%1 个失败），").arg(m_failed) : QStringLiteral("转码完成，");
    if (m_outputs.size() == 1) {
        m_doneTitle->setText(count + QStringLiteral("视频文件："));
        m_donePath->setPlainText(QDir::toNativeSeparators(m_outputs.first()));
    } else {
        m_doneTitle->setText(count + QStringLiteral("%1 个视频文件在：").arg(m_outputs.size()));
        m_donePath->setPlainText(QDir::toNativeSeparators(m_outputFolder));
    }
    // folderOpened is also false when opening was not asked for, so the checkbox is tested again
    // before the hint is added.
    if (!folderOpened && ui.checkBox_openFolder->isChecked())
        m_donePath->appendPlainText(no_folder_opener_text());
    ui.stackedWidget->setCurrentWidget(m_donePage);
    setFixedSize(kDoneSize);  // room for a long path in whole
    show();
    raise();
    activateWindow();
}

void QsfRecorder::slot_open_folder_clicked()
{
    const QString folder = m_outputs.isEmpty() ? m_outputFolder : QFileInfo(m_outputs.last()).absolutePath();
    // The text is searched first, so repeated clicks do not add the hint again.
    if (!openOutputFolder(folder) && !m_donePath->toPlainText().contains(no_folder_opener_text()))
        m_donePath->appendPlainText(no_folder_opener_text());
}

void QsfRecorder::finishConvert()
{
    if (m_progressOnly) {
        quitApplication();
        return;
    }
    ui.stackedWidget->setCurrentIndex(0);
    // Cleared so that the next run takes its folder from its own first recording.
    m_outputFolder.clear();
}

void QsfRecorder::quitApplication()
{
    m_quitRequested = true;
    emit sig_quit_requested();
}

void QsfRecorder::closeEvent(QCloseEvent* event)
{
    // The start page closes at once and the done page also requests the quit; on the progress page
    // the user is asked first.
    if (ui.stackedWidget->currentIndex() == 0) {
        event->accept();
        return;
    }
    if (ui.stackedWidget->currentWidget() == m_donePage) {
        event->accept();
        quitApplication();
        return;
    }
    // The conversion goes on in the worker's thread while the question is open.
    const int answer = QMessageBox::warning(this, QStringLiteral("warning"), QStringLiteral("是否终止此次转换"),
                                            QMessageBox::Ok | QMessageBox::Cancel);
    // On OK the GUI thread waits up to three seconds for the workers. The result is not needed:
    // main() ends the process directly if one is still running.
    if (answer == QMessageBox::Ok) {
        event->accept();
        // The file being converted is given up: its unfinished output is removed.
        m_trans->abortAll(3000);
        quitApplication();
        return;
    }
    event->ignore();
    show();
    activateWindow();
}
