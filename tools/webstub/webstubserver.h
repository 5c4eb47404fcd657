// HTTP/1.1 (and, with a certificate, HTTPS) front of the stand-in service on a
// loopback address, on cpp-httplib: GET requests only, answered on a pool of
// threads, with read, write and keep-alive time limits, a limit on the time a request
// head may take to arrive (plain HTTP) and limits on the size of the request head
// and body, so that idle, slow or oversized clients cannot wear it down.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

class WebStubService;

class WebStubServer : public QObject {
    Q_OBJECT
public:
    // Limits of one connection and of one request.
    // Enough for the demo and the tests with a few hundred slow clients besides.
    static constexpr int kThreads = 256;
    static constexpr int kReadTimeoutSeconds = 5;
    static constexpr int kWriteTimeoutSeconds = 5;
    static constexpr int kKeepAliveSeconds = 2;  // also how long a fresh, silent connection is kept
    static constexpr int kKeepAliveRequests = 100;
    static constexpr int kHeadMilliseconds = 1500;  // from a request's first byte to its empty line
    static constexpr int kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxBodyBytes = 64 * 1024;

    explicit WebStubServer(WebStubService* service, QObject* parent = nullptr);
    // Stops serving and joins the server's threads.
    ~WebStubServer() override;

    // Serves HTTPS with the PEM certificate chain (server first) and key. Before start.
    bool setTlsFiles(const QString& certificatePath, const QString& keyPath, QString* error = nullptr);
    bool isTls() const { return m_tls; }

    // Lets start() take one address of this machine on its network as well (never
    // a wildcard one), so that clients on other machines reach the stand-in. Before start.
    void setLanAllowed(bool allowed) { m_lanAllowed = allowed; }

    // Listens on a loopback address only (see setLanAllowed); port 0 picks a free one.
    bool start(const QHostAddress& address, quint16 port, QString* error = nullptr);

    // True from a successful start until the server goes.
    bool isListening() const;

    // "http://127.0.0.1:<port>" or "https://...".
    QString baseUrl() const;

    WebStubService* service() const { return m_service; }

signals:
    // After each answer, on one of the server's threads (queued to receivers elsewhere).
    void requestServed(QByteArray target, int status);

private:
    void configure();

    WebStubService* m_service;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    bool m_tls = false;
    bool m_lanAllowed = false;
    QHostAddress m_address;
    quint16 m_port = 0;
};
