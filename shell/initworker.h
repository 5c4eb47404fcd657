// Starts and stops the meeting engine away from the GUI thread.
#pragma once

#include "orv/iorvengine.h"
#include "shell/enginetypes.h"

#include <QObject>
#include <QString>

// Lives on a thread of its own; requests arrive as queued signals in the order
// they were sent. Every initialisation gives exactly one sig_onInitResult. The
// engine is released when the worker is destroyed (as its thread finishes).
class initworker : public QObject, public kovi::orv::IORVEngine::IListener {
    Q_OBJECT
public:
    initworker();
    ~initworker() override;

    void onInitResult(Result result) override;
    void onUninitResult(Result result) override;
    void onGetRoomResult(uint32 callId, Result result, const kovi::orv::RoomInfo& info) override;
    void onFindRoomsResult(uint32 callId, Result result, const kovi::orv::RoomInfosType& rooms) override;
    void onScheduleRoomResult(uint32 callId, Result result, const kovi::RoomId& roomId) override;
    void onCancelRoomResult(uint32 callId, Result result, const kovi::RoomId& roomId) override;
    void onGetUsersCountResult(uint32 callId, Result result, uint32 usersCount, const kovi::RoomId& roomId) override;

public slots:
    // Uninitialises, then initialises with the token. The room server the web
    // service named chooses the engine: a media server's address starts the engine
    // over it at that address; any other keeps the in-process engine at the
    // configured site. join_tag is the caller's own mark; the worker does not use it.
    void slot_initSdkWithToken(QString token, bool join_tag = false, QString room_server = QString());
    void slot_uinitEngin();

signals:
    // 0 for success; an immediate failure of init and a later one come alike.
    void sig_onInitResult(Result result);
};
