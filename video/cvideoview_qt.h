// The renderer inside a tile: the engine draws the tile's stream into its render
// view, whose frames this widget receives on an engine thread and paints.
#pragma once

#include "orv/ivideorenderview.h"

#include <QImage>
#include <QMutex>
#include <QWidget>

#include <memory>

class CVideoView_qt : public QWidget {
    Q_OBJECT
public:
    CVideoView_qt(QWidget* parent, bool flag);
    ~CVideoView_qt() override;

    // The render target, created with the render view on first use; null when the
    // engine gave none (the next paint or refresh tries again).
    kovi::orv::VideoRenderTarget* renderView();
    void refresh();

    // The latest frame received (a shared copy) and the counts of frames received
    // and painted since the renderer was made.
    QImage currentFrame() const;
    int receivedFrames() const;
    int paintedFrames() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private slots:
    void onFrameArrived();

private:
    class FrameSlot;
    void ensureRender();

    kovi::orv::IVideoRenderView* m_view = nullptr;
    kovi::orv::VideoRenderTarget* m_render = nullptr;
    const bool m_flag;
    // The frame sink handed to the engine; written on an engine thread.
    std::unique_ptr<FrameSlot> m_slot;
    bool m_keepAspect = false;
    QImage m_shown;
    unsigned m_shownSequence = 0;
    unsigned m_paintedSequence = 0;
    int m_painted = 0;
};
