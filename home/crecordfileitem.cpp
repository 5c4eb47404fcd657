/*
 * Shows one recording folder as a list row and acts on its buttons. Opening and deleting are done
 * here, while a conversion is only announced by a signal carrying the path. A deletion runs from
 * the question through remove_recording_folder and reaches the list entry only when the folder is
 * gone, so a failed one leaves the row in place.
 */
#include "home/crecordfileitem.h"

#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/msgbox.h"
#include "shell/qsfconverter.h"
#include "ui_recordFileItem.h"

#include "sys/removetree.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QUrl>

#include <cerrno>
#include <cstring>

bool has_unconverted_recordings(const QString& folder)
{
    return !list_qsf_files(folder).isEmpty();
}

bool remove_recording_folder(const QString& recordingsFolder, const QString& folder, QString* error)
{
    const QFileInfo target(folder);
    const QString parent = QDir::cleanPath(target.absolutePath());
    // canonicalFilePath is empty for a path that does not exist. Without the isEmpty test below, a
    // missing root and a missing parent would compare as equal. With the root "/r", "/r/a" passes,
    // while "/r/a/b" is refused because its parent is "/r/a".
    const QString root = QFileInfo(recordingsFolder).canonicalFilePath();
    // The folder must be an entry of the recordings folder itself, reached by name.
    if (root.isEmpty() || QFileInfo(parent).canonicalFilePath() != root || target.fileName().isEmpty()) {
        if (error)
            *error = QStringLiteral("not in the recordings folder");
        return false;
    }
    if (orvsys::remove_folder_tree(QFile::encodeName(root).toStdString(),
                                   QFile::encodeName(target.fileName()).toStdString()))
        return true;
    // The reason comes from errno as the removal left it, so another call placed before this one
    // could change what is reported.
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

CRecordFileItem::CRecordFileItem(QString name, QString time, QString path, QListWidgetItem* item)
    : CitemBase(nullptr), ui(new Ui::recordFileItem), m_name(name), m_time(time), m_path(path), m_item(item)
{
    ui->setupUi(this);
    QFont font(ui_font_family(), 10);
    // Cut once, to the width the label has right after setupUi; a later resize does not cut it
    // again, and the tooltip keeps the whole path.
    ui->label_path->setText(QFontMetrics(font).elidedText(m_path, Qt::ElideRight, ui->label_path->width()));
    ui->label_path->setToolTip(m_path);
    ui->label_subject->setText(m_name);
    ui->label_time->setText(m_time);
    ui->btn_delDir->hide();
    ui->btn_openDir->hide();
    ui->btn_convert->hide();
    connect(ui->btn_delDir, SIGNAL(clicked(bool)), this, SLOT(slot_delDir(bool)));
    connect(ui->btn_openDir, SIGNAL(clicked(bool)), this, SLOT(slot_openDir(bool)));
    connect(ui->btn_convert, SIGNAL(clicked(bool)), this, SLOT(slot_convert()));
}

CRecordFileItem::~CRecordFileItem()
{
    delete ui;
}

void CRecordFileItem::enterEvent(QEvent* event)
{
    ui->btn_delDir->show();
    ui->btn_openDir->show();
    // Asked at each entry of the pointer and not remembered, so the button follows what the folder
    // holds at that moment.
    if (QFileInfo(m_path).isDir() && has_unconverted_recordings(m_path))
        ui->btn_convert->show();
    CitemBase::enterEvent(event);
}

void CRecordFileItem::leaveEvent(QEvent* event)
{
    ui->btn_delDir->hide();
    ui->btn_openDir->hide();
    ui->btn_convert->hide();
    CitemBase::leaveEvent(event);
}

void CRecordFileItem::slot_openDir(bool)
{
    if (!open_url_or_offer_copy(QUrl::fromLocalFile(m_path),
                                QString::fromUtf8("未找到文件管理器，无法打开文件夹。复制路径？"), window()))
        qDebug() << "open folder failed";
}

void CRecordFileItem::slot_delDir(bool)
{
    if (show_question_box(QString::fromUtf8("确定删除该录制文件吗？"), window()) != QDialog::Accepted)
        return;
    QString error;
    if (!remove_recording_folder(CAppSettings::instance()->recordingsFolder(), m_path, &error)) {
        qDebug() << "delete record folder failed:" << error;
        show_error_box(QString::fromUtf8("删除失败：%1").arg(error), window());
        return;
    }
    if (m_item) {
        // The list disposes of a row widget through deleteLater, so this object lives on until
        // control is back in the event loop and may still use its members below.
        if (QListWidget* list = m_item->listWidget())
            list->removeItemWidget(m_item);
        QListWidgetItem* item = m_item;
        // Cleared before the delete, so a further call finds null and cannot delete the item
        // twice. Deleting a QListWidgetItem also takes it out of its list.
        m_item = nullptr;
        delete item;
    }
}

void CRecordFileItem::slot_convert()
{
    // The folder may have vanished since the button was shown; then the click does nothing.
    if (QFileInfo(m_path).isDir())
        emit sig_convert_recordfile(m_path);
}
