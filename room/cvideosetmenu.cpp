/*
 * Fills a drop-down with cameras and turns a click on a row into a switchCamera signal carrying
 * the row's id. setCameras must run first, as it supplies the rows and the current id that clicks
 * are compared with.
 */
#include "room/cvideosetmenu.h"

#include "room/devicemenurow.h"
#include "shell/apputils.h"
#include "ui_videosetmenu.h"

#include <QDebug>

CVideoSetMenu::CVideoSetMenu(QWidget* parent) : QMenu(parent), ui(new Ui::videoSetMenu)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(read_qss_file("custom/qss/SetMenu.qss"));
    ui->listWidget_video->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->listWidget_video->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(ui->listWidget_video, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(itemClicked(QListWidgetItem*)));
    connect(ui->pushButton_settingVideo, SIGNAL(clicked()), this, SLOT(setClicked()));
}

CVideoSetMenu::~CVideoSetMenu()
{
    delete ui;
}

void CVideoSetMenu::setCameras(const std::vector<kovi::orv::Camera>& cameras, const kovi::DeviceId& currentId,
                               const kovi::DeviceId& publishedId)
{
    m_cameras = cameras;
    m_currentId = currentId;
    ui->listWidget_video->clear();
    bool publishedMet = false;
    for (const kovi::orv::Camera& c : cameras) {
        QListWidgetItem* row = device_row(c.name, c.id);
        ui->listWidget_video->addItem(row);
        // The published camera wins wherever it stands in the list: a current one met earlier
        // loses the mark to it, one met later does not take it. setCurrentItem emits no
        // itemClicked, so filling the list asks for no switch.
        if (c.id == publishedId) {
            ui->listWidget_video->setCurrentItem(row);
            publishedMet = true;
        } else if (!publishedMet && c.id == currentId) {
            ui->listWidget_video->setCurrentItem(row);
        }
    }
    qDebug() << "camera size = " << int(cameras.size());
    // 30 is the row height device_row sets. With both scroll bars off, the list has to be tall
    // enough for its rows.
    ui->listWidget_video->setFixedHeight(30 * int(cameras.size()));
}

void CVideoSetMenu::itemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    kovi::DeviceId id = device_id(item);
    if (id == m_currentId)
        return;
    // The id goes out by reference and is stored after the signal, so a repeated click on the same
    // row asks for nothing.
    emit switchCamera(id);
    m_currentId = id;
}

void CVideoSetMenu::setClicked()
{
    emit clickVideoSet();
}
