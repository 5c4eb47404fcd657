// Whiteboard module page: the room's boards. The page is the window the engine draws
// boards in: it opens the local user's board or re-shows it, opens the boards other
// participants create, follows their share, close and remove notices, and reports
// saved pictures. It also keeps the board-open flag with which the room keeps a board
// and a screen share from running at once. Its tool row sets the pen and takes
// strokes back; the annotation notices of the board are received and dropped.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/iboardwindow.h"
#include "orv/imwhiteboardmodule.h"
#include "shell/enginetypes.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QToolButton;

class CWhiteBoard : public CDetailMod<kovi::orv::IMWhiteboardModule, kovi::orv::IMWhiteboardModule::IListener>,
                    public kovi::orv::IMAnnotaionInternal::IListener,
                    public kovi::orv::IBoardCanvas {
    Q_OBJECT
public:
    using Whiteboard = kovi::orv::Whiteboard;
    using BoardId = kovi::orv::BoardId;
    using AnnotationId = kovi::orv::AnnotationId;
    // Runs work after ms milliseconds on the GUI thread (a single-shot timer unless a
    // test puts its own clock in).
    using Scheduler = std::function<void(int ms, std::function<void()> work)>;

    CWhiteBoard(QWidget* roomWindow, kovi::orv::IMWhiteboardModule* module);
    ~CWhiteBoard() override;

    // Opens the local user's board: re-shows the one the user has, or opens the given one.
    void OpenWhiteBoard(Whiteboard* board);
    // The local user's boards are removed and the others' put away: on ending the
    // meeting and when the room stops working.
    void removeAllBoards();
    // Puts away every board of a participant who left.
    void removeBoardsOf(std::string userId);
    bool isBoardOpen() const { return m_open; }
    void closeBoard(const BoardId& boardId);

    // The handle of the window the engine draws in, made on first use.
    int boardWindowId();
    // Where the board's picture is drawn in the window, and the picture itself.
    QRect boardRect() const { return m_boardRect; }
    QImage boardPicture() const { return m_picture; }
    BoardId shownBoardId() const { return m_shownBoard; }
    void setScheduler(Scheduler scheduler) { m_later = std::move(scheduler); }

    // IMWhiteboardModule::IListener (engine threads)
    void onCreateBoardNotify(const Whiteboard& board) override;
    void onRemoveBoardNotify(const BoardId& boardId) override;
    void onUpdateBoardNotify(const Whiteboard& board) override;
    void onShareBoardNotify(const Whiteboard& board) override;
    void onCloseBoardNotify(const BoardId& boardId) override;
    void onSaveBmpNotify(Result result, const std::string& fileName) override;

    // IMAnnotaionInternal::IListener (engine threads)
    void onAnnotationAddNotifiy(const BoardId& boardId, void* annotation) override;
    void onAnnotationDelNotifiy(const BoardId& boardId, const AnnotationId& annotationId) override;
    void onAnnotationUpdateNotifiy(const BoardId& boardId, const AnnotationId& annotationId,
                                   void* annotation) override;
    void onAnnotationAddNotifiyStr(const BoardId& boardId, const std::string& annotation) override;
    void onAnnotationUpdateNotifiyStr(const BoardId& boardId, const AnnotationId& annotationId,
                                      const std::string& annotation) override;
    void onAnnotaionClearNotfiy(const BoardId& boardId, const std::string& userId) override;

    // IBoardCanvas (engine thread)
    void onBoardPicture(const kovi::orv::BoardPicture& picture) override;
    void onBoardHidden(const BoardId& boardId) override;

signals:
    void sig_onCreateBoardNotify(const Whiteboard board);
    void sig_onUpdateBoardNotify(const Whiteboard board);
    void sig_onRemoveBoardNotify(const BoardId boardId);
    void sig_onAnnotationAddNotifiy(const BoardId boardId, void* annotation);
    void sig_onAnnotationDelNotifiy(const BoardId boardId, const AnnotationId& annotationId);
    void sig_onAnnotationUpdateNotifiy(const BoardId boardId, const AnnotationId& annotationId, void* annotation);
    void sig_onAnnotationAddNotifiyStr(const BoardId boardId, const std::string& annotation);
    void sig_onAnnotationUpdateNotifiyStr(const BoardId boardId, const AnnotationId& annotationId,
                                          const std::string& annotation);
    void sig_onAnnotaionClearNotfiy(const BoardId boardId, const std::string userId);
    void sig_onShareBoardNotify(const Whiteboard board);
    void sig_onCloseBoardNotify(const BoardId boardId);
    void sig_onSaveBmpNotify(Result result, std::string fileName);

public slots:
    void slot_getannotaionList();

private slots:
    void slot_onCreateBoardNotify(const Whiteboard board);
    void slot_onUpdateBoardNotify(const Whiteboard board);
    void slot_onRemoveBoardNotify(const BoardId boardId);
    void slot_onAnnotationAddNotifiy(const BoardId boardId, void* annotation);
    void slot_onAnnotationDelNotifiy(const BoardId boardId, const AnnotationId& annotationId);
    void slot_onAnnotationUpdateNotifiy(const BoardId boardId, const AnnotationId& annotationId, void* annotation);
    void slot_onAnnotationAddNotifiyStr(const BoardId boardId, const std::string& annotation);
    void slot_onAnnotationUpdateNotifiyStr(const BoardId boardId, const AnnotationId& annotationId,
                                           const std::string& annotation);
    void slot_onAnnotaionClearNotfiy(const BoardId boardId, const std::string userId);
    void slot_onShareBoardNotify(const Whiteboard board);
    void slot_onCloseBoardNotify(const BoardId boardId);
    void slot_onSaveBmpNotify(Result result, std::string fileName);

    void penChanged();
    void undoStroke();
    void clearStrokes();
    void saveBoard();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshBoards();
    void showPicture(const QImage& picture, const BoardId& boardId, const QString& name);
    void hidePicture(const BoardId& boardId);
    void layoutBoard();
    QPoint toBoard(const QPoint& pos) const;
    QToolButton* toolButton(const char* objectName, const QString& text);

    kovi::orv::IMAnnotaionInternal* m_annotation = nullptr;
    std::vector<Whiteboard> m_boards;
    bool m_open = false;
    int m_window = 0;
    Scheduler m_later;

    QWidget* m_tools = nullptr;
    QButtonGroup* m_colors = nullptr;
    QComboBox* m_widths = nullptr;
    QImage m_picture;
    BoardId m_shownBoard;
    QRect m_boardRect;
    bool m_drawing = false;
};
