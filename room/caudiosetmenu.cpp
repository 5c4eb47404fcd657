/*
 * Shows the microphones and speakers as two clickable lists in a popup menu and reports the user's
 * choice by signals. The setters rebuild a list and remember the current device; a click compares
 * its row's id with that memory and signals only a change. Switching the device is left to whoever
 * receives the signal.
 */
#include "room/caudiosetmenu.h"

#include "room/devicemenurow.h"

#include "shell/apputils.h"
#include "ui_audiosetmenu.h"

#include <QLayout>
#include <QListWidgetItem>

CAudioSetMenu::CAudioSetMenu(QWidget* parent) : QMenu(parent), ui(new Ui::audioSetMenu)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(read_qss_file("custom/qss/SetMenu.qss"));
    ui->listWidget_mic->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->listWidget_mic->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // These names are matched at run time: a renamed slot still compiles, but its clicks no longer
    // arrive.
    connect(ui->listWidget_mic, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(itemClicked_Mic(QListWidgetItem*)));
    connect(ui->listWidget_speaker, SIGNAL(itemClicked(QListWidgetItem*)), this,
            SLOT(itemClicked_Speaker(QListWidgetItem*)));
    connect(ui->pushButton_settingAudio, SIGNAL(clicked()), this, SLOT(setClicked()));
}

CAudioSetMenu::~CAudioSetMenu()
{
    delete ui;
}

// Takes the larger of both hints in each direction, so the form is not cut to the size of a menu
// without actions.
QSize CAudioSetMenu::sizeHint() const
{
    // The content is a form, not actions: the menu is as large as its layout asks.
    return layout() ? layout()->sizeHint().expandedTo(QMenu::sizeHint()) : QMenu::sizeHint();
}

// Replaces all rows. When currentId is not in the list no row is selected, and a click on any row
// then counts as a change.
void CAudioSetMenu::setMicrophones(const std::vector<kovi::orv::Microphone>& list, const kovi::DeviceId& currentId)
{
    ui->listWidget_mic->clear();
    m_microphones = list;
    m_currentMicrophone = currentId;
    int rows = 0;
    for (const kovi::orv::Microphone& m : list) {
        if (m.name == "fake_audio_device")
            continue;
        QListWidgetItem* item = device_row(m.name, m.id);
        ui->listWidget_mic->addItem(item);
        ++rows;
        if (m.id == currentId)
            ui->listWidget_mic->setCurrentItem(item);
    }
    // The height follows the rows shown, not the list's size: three microphones, one of them
    // skipped, give 60 pixels.
    ui->listWidget_mic->setFixedHeight(30 * rows);
}

void CAudioSetMenu::setSpeakers(const std::vector<kovi::orv::Speaker>& list, const kovi::DeviceId& currentId)
{
    ui->listWidget_speaker->clear();
    m_speakers = list;
    m_currentSpeaker = currentId;
    for (const kovi::orv::Speaker& s : list) {
        QListWidgetItem* item = device_row(s.name, s.id);
        ui->listWidget_speaker->addItem(item);
        if (s.id == currentId)
            ui->listWidget_speaker->setCurrentItem(item);
    }
    ui->listWidget_speaker->setFixedHeight(30 * int(list.size()));
}

void CAudioSetMenu::itemClicked_Mic(QListWidgetItem* item)
{
    if (!item)
        return;
    // Copied before the signal, because a receiver that calls setMicrophones clears the list and
    // deletes item.
    kovi::DeviceId id = device_id(item);
    if (id == m_currentMicrophone)
        return;
    emit switchMicrophone(id);
    // Stored after the signal, so this id stands even if a directly connected receiver set another
    // one meanwhile.
    m_currentMicrophone = id;
}

void CAudioSetMenu::itemClicked_Speaker(QListWidgetItem* item)
{
    if (!item)
        return;
    kovi::DeviceId id = device_id(item);
    // A click on the device in use ends here, without a signal.
    if (id == m_currentSpeaker)
        return;
    emit switchSpeaker(id);
    m_currentSpeaker = id;
}

void CAudioSetMenu::setClicked()
{
    emit clickAudioSet();
}
