/*
 * Turns a start request into an engine choice followed by init, and reports the outcome through
 * one signal, whether init fails at once or answers later through the listener callback. The
 * engine is a shared instance that is never stored here, so each slot asks for it again.
 */
#include "shell/initworker.h"

#include "shell/cappsettings.h"

#include "orv/enginechoice.h"

#include <QDebug>

using kovi::orv::IORVEngine;

initworker::initworker() : QObject(nullptr) {}

initworker::~initworker()
{
    // No listener call follows release, so nothing reaches this object afterwards.
    IORVEngine::Instance()->release();
}

void initworker::slot_initSdkWithToken(QString token, bool join_tag, QString room_server)
{
    Q_UNUSED(join_tag);
    IORVEngine::Instance()->uninit();
    const QByteArray server = room_server.trimmed().toUtf8();
    const kovi::String serverText(server.constData(), static_cast<size_t>(server.size()));
    // The choice comes before the instance is fetched for init: a pointer taken earlier could
    // belong to the engine just uninitialised.
    kovi::orv::chooseEngineFor(serverText);
    IORVEngine* engine = IORVEngine::Instance();
    const QByteArray url = kovi::orv::isMediaServerAddress(serverText)
                               ? server
                               : CAppSettings::instance()->getInitSite().toUtf8();
    const QByteArray tokenBytes = token.toUtf8();
    const Result result = engine->init(this, kovi::String(url.constData(), static_cast<size_t>(url.size())),
                                       kovi::String(tokenBytes.constData(), static_cast<size_t>(tokenBytes.size())));
    // A zero return only means the start was accepted; onInitResult brings the final result.
    // Emitting here for zero as well would report one start twice.
    if (result != 0)
        emit sig_onInitResult(result);
}

void initworker::slot_uinitEngin()
{
    IORVEngine::Instance()->uninit();
}

void initworker::onInitResult(Result result)
{
    qDebug() << "onInitResult=" << result;
    emit sig_onInitResult(result);
}

void initworker::onUninitResult(Result) {}
void initworker::onGetRoomResult(uint32, Result, const kovi::orv::RoomInfo&) {}
void initworker::onFindRoomsResult(uint32, Result, const kovi::orv::RoomInfosType&) {}
void initworker::onScheduleRoomResult(uint32, Result, const kovi::RoomId&) {}
void initworker::onCancelRoomResult(uint32, Result, const kovi::RoomId&) {}
void initworker::onGetUsersCountResult(uint32, Result, uint32, const kovi::RoomId&) {}
