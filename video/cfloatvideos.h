// The small frameless stay-on-top window that holds the tiles while the own screen
// is shared or the room window is full screen with the speaker layout: a speaker
// line, one speaker video, a vertical strip of all videos, or one large video.
#pragma once

#include "video/cvideosbar.h"
#include "video/cvideoview.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace Ui {
class floatWidget;
}

class CFloatVideos : public QWidget {
    Q_OBJECT
public:
    CFloatVideos();
    ~CFloatVideos() override;

    void addVideo(CVideoView* view);
    CVideoView* removeVideo(const QString& deviceId);
    CVideoView* removeVideoByDuplicateId(const QString& deviceId, const QString& userId);
    void changeVideoId(const QString& oldId, const QString& newId);
    void removeUserVideos(const QString& userId, QList<CVideoView*>& removed);
    void addVideos(const QList<CVideoView*>& views);
    void clearVideos(bool detach);
    void setSpeakerName(const QString& name);
    void setScreen(int index);
    int screenIndex() const { return m_screen; }
    CVideosBar* strip() { return &m_strip; }
    CVideoView* miniView() { return &m_miniView; }
    CVideoView* maxView() { return &m_maxView; }
    QSize multiSize() const { return m_multiSize; }
    // The mode shown: a videorules::FloatMode.
    int mode() const;
    void updateMultiSize();
    Ui::floatWidget* form() const { return ui; }
    // The widget whose window the float window belongs to: it is shown as that
    // window's tool window, which the window manager keeps above it even when the
    // window is full screen.
    void setOwner(QWidget* owner) { m_owner = owner; }

signals:
    void sig_esc_key_press();
    void sig_timer(int kind);
    void sig_floatWnd_closed();

public slots:
    void slot_hide_wnd(bool on);
    void slot_min_wnd(bool on);
    void slot_muti_wnd(bool on);
    void slot_max_wnd(bool on);
    void slot_resize_self();
    void show();
    void hide();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QRect screenGeometry(int index) const;
    QPoint defaultCorner() const;
    void checkOnly(int mode);

    Ui::floatWidget* ui;
    bool m_dragging = false;
    QPoint m_dragOffset;
    int m_unit = 160;
    CVideosBar m_strip;
    int m_screen = 0;
    int m_previousScreen = 0;
    bool m_placed = false;
    CVideoView m_miniView;
    CVideoView m_maxView;
    QSize m_multiSize;
    QSize m_maxSize;
    QPointer<QWidget> m_owner;
};
