/*
 * Starts a WebSocket connection and lets three possible endings, connected, disconnected or timed
 * out, compete for a single call of done.
 */
#include "websocketopening.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace orvjanus {

namespace {

const int kConnectTimeoutMs = 5000;

}  // namespace

void openWebSocket(QWebSocket* socket, const QUrl& url, const QByteArray& protocol, std::function<void(bool)> done)
{
    // Shared by the copies of finish in all three handlers, so the first to run silences the
    // others.
    auto finished = std::make_shared<bool>(false);
    auto finish = [finished, done](bool ok) {
        if (*finished)
            return;
        *finished = true;
        done(ok);
    };
    QObject::connect(socket, &QWebSocket::connected, socket, [finish] { finish(true); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [finish] { finish(false); });
    QTimer::singleShot(kConnectTimeoutMs, socket, [socket, finish] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            // Answers before aborting: the abort may emit disconnected, which then finds the
            // question settled.
            finish(false);
            socket->abort();
        }
    });
    QNetworkRequest request(url);
    // Qt 5 asks for a sub-protocol through the request's header.
    request.setRawHeader("Sec-WebSocket-Protocol", protocol);
    socket->open(request);
}

}  // namespace orvjanus
