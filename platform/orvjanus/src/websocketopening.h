// Opening the engine's WebSockets: the sub-protocol asked for, and one answer per
// opening, whether it connects, closes first or takes too long.
#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>

class QWebSocket;

namespace orvjanus {

// Opens socket to url asking for protocol; done(true) once connected, done(false)
// when it closes first or has not connected within 5 s (then it is aborted). done
// is called once.
void openWebSocket(QWebSocket* socket, const QUrl& url, const QByteArray& protocol, std::function<void(bool)> done);

}  // namespace orvjanus
