// Whiteboards of a room and the annotations on them.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IRoom;

class IMAnnotaionInternal {
public:
    class IListener {
    public:
        virtual void onAnnotationAddNotifiy(const BoardId& boardId, void* annotation) = 0;
        virtual void onAnnotationDelNotifiy(const BoardId& boardId, const AnnotationId& annotationId) = 0;
        virtual void onAnnotationUpdateNotifiy(const BoardId& boardId, const AnnotationId& annotationId,
                                               void* annotation) = 0;
        virtual void onAnnotationAddNotifiyStr(const BoardId& boardId, const std::string& annotation) = 0;
        virtual void onAnnotationUpdateNotifiyStr(const BoardId& boardId, const AnnotationId& annotationId,
                                                  const std::string& annotation) = 0;
        virtual void onAnnotaionClearNotfiy(const BoardId& boardId, const std::string& userId) = 0;
        virtual ~IListener() = default;
    };

    virtual Result setListener(IListener* listener) = 0;
    // The annotations of a board, each as its text form.
    virtual Result getAnnotationList(const BoardId& boardId, std::vector<std::string>& annotations) = 0;
    virtual Result refreshAnnotations(const BoardId& boardId) = 0;

protected:
    virtual ~IMAnnotaionInternal() = default;
};

class IMWhiteboardModule {
public:
    class IListener {
    public:
        // Another participant created, removed, changed, shared or closed a board.
        virtual void onCreateBoardNotify(const Whiteboard& board) = 0;
        virtual void onRemoveBoardNotify(const BoardId& boardId) = 0;
        virtual void onUpdateBoardNotify(const Whiteboard& board) = 0;
        virtual void onShareBoardNotify(const Whiteboard& board) = 0;
        virtual void onCloseBoardNotify(const BoardId& boardId) = 0;
        virtual void onSaveBmpNotify(Result result, const std::string& fileName) = 0;
        virtual ~IListener() = default;
    };

    static IMWhiteboardModule* getWhiteboard(IRoom* room);

    virtual Result setListener(IListener* listener) = 0;
    // Every board of the room; queryBoards asks the server again.
    virtual Result getBoards(std::vector<Whiteboard>& boards) = 0;
    virtual Result queryBoards(std::vector<Whiteboard>& boards) = 0;
    // A new board (owned by the caller; the others hear onCreateBoardNotify), or one
    // of the room's boards opened here.
    virtual Result openBoard(Whiteboard* board) = 0;
    // Shows a board here; showing one's own board shares it (onShareBoardNotify).
    virtual Result showBoard(const BoardId& boardId) = 0;
    virtual Result attachBoardWindow(Whiteboard* board, int window) = 0;
    virtual Result closeBoard(const BoardId& boardId) = 0;
    // Removing one's own board removes it for everybody (onRemoveBoardNotify);
    // another's board is only put away here.
    virtual Result removeBoard(const BoardId& boardId) = 0;
    virtual IMAnnotaionInternal* getAnnotation() = 0;

protected:
    virtual ~IMWhiteboardModule() = default;
};

}  // namespace orv
}  // namespace kovi
