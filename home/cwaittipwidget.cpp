/*
 * Lays an animated image over the centre of a parent widget. The constructor builds a label and a
 * movie as children and starts hidden; showWait then switches visibility and playback together.
 */
#include "home/cwaittipwidget.h"

#include "shell/apputils.h"

#include <QLabel>
#include <QMovie>

CWaitTipWidget::CWaitTipWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(96, 96);
    m_label = new QLabel(this);
    m_label->setFixedSize(96, 96);
    m_label->setStyleSheet("background-color:transparent");
    m_movie = new QMovie(app_dir_path() + "custom/images/loading_max.gif", QByteArray(), this);
    m_label->setMovie(m_movie);
    hide();
}

CWaitTipWidget::~CWaitTipWidget()
{
    m_movie->stop();
}

void CWaitTipWidget::showWait(bool show)
{
    if (show) {
        // The place is worked out on each show, so it follows a resized parent: 800 pixels of
        // width give x = (800 - 96) / 2 = 352.
        if (parentWidget())
            move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
        QWidget::show();
        m_movie->start();
    } else {
        close();
        m_movie->stop();
    }
}
