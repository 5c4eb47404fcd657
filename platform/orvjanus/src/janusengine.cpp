/*
 * Signs in to the server: init records the address and token, then opens a channel on the engine
 * thread and sends the token, and finishInit reports the answer to the listener. An accepted init,
 * an uninit and a release each raise m_attempt, by which outdated results are known and dropped.
 * m_mutex guards the state and is released before a listener is called; m_callMutex is held during
 * the call.
 */
#include "janusengine.h"

#include "controlchannel.h"
#include "enginethread.h"

#include <QUrl>

namespace orvjanus {

using namespace kovi::orv;

JanusEngine& JanusEngine::instance()
{
    static JanusEngine* e = new JanusEngine;  // lives for the whole process
    return *e;
}

Result JanusEngine::setOption(int id, const void* value)
{
    // A null value is refused whatever the id; the ids below are accepted, but their values are
    // not stored.
    if (!value)
        return kErrInvalidArgument;
    switch (id) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 27:
        return kOk;  // capture settings; they matter once pictures are sent
    default:
        return kErrUnknownOption;
    }
}

Result JanusEngine::init(IListener* listener, const kovi::String& serverUrl, const kovi::String& token)
{
    std::uint64_t attempt;
    QUrl url;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Comes before the argument checks, so an init while one is active gets kErrWrongState
        // whatever it passes.
        if (m_active)
            return kErrWrongState;
        if (!listener || serverUrl.empty() || token.empty())
            return kErrInvalidArgument;
        url = QUrl(QString::fromStdString(serverUrl));
        if (!url.isValid() || (url.scheme() != "ws" && url.scheme() != "wss"))
            return kErrInvalidArgument;
        m_active = true;
        m_listener = listener;
        m_url = QString::fromStdString(serverUrl);
        m_token = QString::fromStdString(token);
        attempt = ++m_attempt;
    }
    const QString tokenText = QString::fromStdString(token);
    EngineThread::instance().post([this, attempt, url, tokenText] {
        delete m_greeting;
        m_greeting = new ControlChannel(EngineThread::instance().context());
        ControlChannel* channel = m_greeting;
        channel->open(url, [this, attempt, channel, tokenText](bool ok) {
            if (!ok) {
                finishInit(attempt, kErrNetworkUnreachable);
                return;
            }
            channel->request(QJsonObject{{"req", "hello"}, {"token", tokenText}}, [this, attempt](const ControlFrame& f) {
                finishInit(attempt, f.ok ? kOk : f.code);
            });
        });
    });
    // Says only that the attempt has begun; its outcome comes with onInitResult.
    return kOk;
}

void JanusEngine::finishInit(std::uint64_t attempt, Result result)
{
    if (m_greeting) {
        m_greeting->close();
        // This runs inside a callback of the channel itself, so the channel must outlive the call
        // and is deleted later.
        m_greeting->deleteLater();
        m_greeting = nullptr;
    }
    std::lock_guard<std::mutex> calling(m_callMutex);
    IListener* listener;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // If init made attempt 1 and uninit then made it 2, the answer to 1 ends here and the
        // listener hears nothing of it.
        if (attempt != m_attempt || !m_active)
            return;
        listener = m_listener;
        // Made inactive before the listener hears of the failure, so it can call init again from
        // onInitResult.
        if (result != kOk) {
            m_active = false;
            m_listener = nullptr;
        }
    }
    if (listener)
        listener->onInitResult(result);
}

Result JanusEngine::uninit()
{
    IListener* listener;
    std::uint64_t attempt;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without an active init there is nobody to tell, and the call still returns kOk.
        listener = m_active ? m_listener : nullptr;
        m_active = false;
        m_listener = nullptr;
        attempt = ++m_attempt;
    }
    if (listener)
        EngineThread::instance().post([this, listener, attempt] {
            std::lock_guard<std::mutex> calling(m_callMutex);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_attempt != attempt)
                    return;  // released or started again since
            }
            listener->onUninitResult(kOk);
        });
    return kOk;
}

// The raised attempt stops tasks that have not yet checked it, and the wait covers a call already
// past that check. On the engine thread waiting is left out, because a listener that releases the
// engine from its own call would block on itself.
Result JanusEngine::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_active = false;
        m_listener = nullptr;
        ++m_attempt;
    }
    // A listener call in progress on the engine thread finishes first.
    if (!EngineThread::instance().onThread()) {
        std::lock_guard<std::mutex> calling(m_callMutex);
    }
    return kOk;
}

QString JanusEngine::serverUrl() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_url;
}

QString JanusEngine::token() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_token;
}

Result JanusEngine::setLogParams(const kovi::String&, const kovi::String&)
{
    return kOk;  // the engine writes into the program's log (qDebug)
}

}  // namespace orvjanus
