// Whiteboard module page: the room's boards.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imwhiteboardmodule.h"
#include "shell/enginetypes.h"

class CWhiteBoard : public CDetailMod<kovi::orv::IMWhiteboardModule, kovi::orv::IMWhiteboardModule::IListener> {
    Q_OBJECT
public:
    CWhiteBoard(QWidget* parent, kovi::orv::IMWhiteboardModule* module);

    bool isOpen() const { return m_open; }
    void removeAllBoards();
    void removeBoardsOf(const kovi::orv::User& user);

    void onCreateBoardNotify(const kovi::orv::Whiteboard&) override {}
    void onRemoveBoardNotify(const kovi::orv::BoardId&) override {}
    void onUpdateBoardNotify(const kovi::orv::Whiteboard&) override {}
    void onShareBoardNotify(const kovi::orv::Whiteboard&) override {}
    void onCloseBoardNotify(const kovi::orv::BoardId&) override {}
    void onSaveBmpNotify(Result, const std::string&) override {}

private:
    bool m_open = false;
};
