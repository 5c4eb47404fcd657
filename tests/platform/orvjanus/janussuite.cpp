/*
 * Makes each call on the engine or room, then takes the matching line from what the listener
 * heard, so a zero return alone does not count as success. start has to come before join and
 * claimHost, which work on the engine it initialised.
 */
#include "janussuite.h"

#include "orv/enginechoice.h"

using namespace kovi::orv;

QString JanusSuite::start(JanusStack& stack, EngineLines& heard)
{
    const QString reason = JanusStack::unavailableReason();
    if (!reason.isEmpty())
        return reason;
    QString error;
    if (!stack.start(&error))
        return error + "\n" + stack.logs();
    // Chosen before Instance() is used, so that init goes to the engine for this server.
    chooseEngineFor(stack.roomServerUrl().toStdString());
    const QByteArray token = stack.makeToken(kSelf, "Alice", "*");
    const int r = IORVEngine::Instance()->init(&heard, stack.roomServerUrl().toStdString(), token.toStdString());
    if (r != 0)
        return QString("init returned %1").arg(r);
    const QString line = heard.take("init");
    if (line != "init 0")
        return "init heard as '" + line + "'\n" + heard.all();
    return QString();
}

void JanusSuite::finish()
{
    IORVEngine::Instance()->release();
    chooseEngineFor("");
}

bool JanusSuite::join(IRoom* room, HeardLines& heard, int timeoutMs)
{
    User self;
    self.userId = kSelf;
    self.userName = "Alice";
    if (room->join(self, std::string(), 0) != 0)
        return false;
    // A refusal is heard too, as "joined" with another number, and gives false.
    return heard.take("joined", timeoutMs) == "joined 0";
}

bool JanusSuite::claimHost(IRoom* room, HeardLines& heard)
{
    if (room->updateAppData("meeting_host", kSelf) != 0)
        return false;
    return !heard.take("appdata meeting_host").isEmpty();
}
