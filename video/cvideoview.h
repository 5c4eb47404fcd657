// One participant's video tile: the renderer of the stream, the name, the audio
// icon, stream figures, the user-menu button and the centre-state button. Without
// video it shows the name on a dark panel. The video page owns every tile; layouts,
// strips and the floating window only borrow them. A tile of a video page makes its
// parts (renderer, labels, buttons) when it is first shown or asked for them, so a
// room of a thousand keeps a thousand plain records and only the shown tiles whole.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

class CVideoPage;
class CVideoView_qt;
class QLabel;
class QPushButton;

namespace kovi {
namespace orv {
class VideoRenderTarget;
}
}  // namespace kovi

class CVideoView : public QWidget {
    Q_OBJECT
public:
    static const int kMinWidth = 160;
    static const int kMinHeight = 90;
    static const int kNameHeight = 20;

    // parent: the owning video page when it is one (else no page is asked to
    // subscribe); renderFlag goes to the engine's render view unchanged.
    CVideoView(QWidget* parent, bool renderFlag);
    ~CVideoView() override;

    QString deviceId() const { return m_deviceId; }
    QString userId() const { return m_userId; }
    QString userName() const { return m_userName; }
    void setDeviceId(const QString& id) { m_deviceId = id; }
    void setUserId(const QString& id) { m_userId = id; }
    void setUserName(const QString& name);

    void setHasVideo(bool hasVideo);
    bool isInUse() const { return m_hasVideo; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setSelectState(int state) { m_selectState = state; }
    int getSelectState() const { return m_selectState; }
    void setLargeMode(bool large);
    bool isLargeMode() const { return m_largeMode; }
    void setInBar(bool inBar);
    bool isInBar() const { return m_inBar; }
    void setInGrid(bool inGrid) { m_inGrid = inGrid; }
    bool isInGrid() const { return m_inGrid; }
    void resetModes();
    void setMenuOnHover(bool on) { m_menuOnHover = on; }
    void setAudioTipVisible(bool visible);
    void setStreamStats(const QString& rate, const QString& size);
    void setStatsVisible(bool visible);
    void setCenterState(int state);
    void showSetFocusButton(int state);
    void setCenterButtonY(int y);
    void setBottomMargin(int margin);
    void setSelf(bool self) { m_self = self; }
    bool isSelf() const { return m_self; }
    void setHasDevice(bool has) { m_hasDevice = has; }
    bool hasDevice() const { return m_hasDevice; }
    void setPublishedDeviceId(const std::string& id) { m_publishedDeviceId = id; }
    std::string getDeviceId() const { return m_publishedDeviceId; }
    CVideoPage* ownerPage() const { return m_ownerPage; }

    // The renderer's render target, created on first request; null without one.
    kovi::orv::VideoRenderTarget* renderView();
    void refreshRender();
    void requestSubscribe();
    void requestUnsubscribe();

    // The parts, made on first request.
    CVideoView_qt* renderer() const;
    QLabel* nameLabel() const;
    QLabel* audioTip() const;
    QPushButton* menuButton() const;
    QPushButton* centerButton() const;
    bool hasParts() const { return m_renderer != nullptr; }

    int heightForWidth(int width) const override;
    void setVisible(bool visible) override;

signals:
    void doubleClick(CVideoView* view);
    void click(CVideoView* view);
    void rightClick(CVideoView* view);
    void sig_status_selected(CVideoView* view);

public slots:
    void slot_menu_btn_clicked();
    void slot_video_select_mode();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Makes the parts unless they exist; true when it made them.
    bool makeParts();
    void relayout();
    void setNameText(const QString& text);

    CVideoView_qt* m_renderer = nullptr;
    QLabel* m_audioTip = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_bitstreamLabel = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QString m_deviceId;
    QString m_userId;
    QString m_userName;
    bool m_selected = false;
    bool m_hasVideo = false;
    int m_borderWidth = 2;
    QPushButton* m_menuButton = nullptr;
    QPushButton* m_centerButton = nullptr;
    bool m_self = false;
    CVideoPage* m_ownerPage = nullptr;
    bool m_largeMode = false;
    bool m_inBar = false;
    bool m_inGrid = false;
    int m_selectState = 0;
    bool m_menuOnHover = true;
    int m_bottomMargin = 0;
    int m_centerButtonY = 2;
    bool m_hasDevice = false;
    std::string m_publishedDeviceId;
    const bool m_renderFlag;
    int m_audioTipWanted = -1;  // before the parts exist: -1 untouched, 0 hidden, 1 shown
};
