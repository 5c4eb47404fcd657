/*
 * Runs a cpp-httplib server on a thread of its own and lets a WebStubService answer its GET
 * requests. start() makes a plain server unless setTlsFiles has put a TLS one in place, sets the
 * limits and handlers, binds on the caller's thread so that failures can be returned, and then
 * listens on m_thread. The handlers run on the pool's workers and pass on just the raw request
 * target. The service is borrowed and must outlive this object.
 */
#include "webstubserver.h"

#include "headlimitserver.h"
#include "webstubservice.h"

#include <httplib.h>

#include <QFile>

#include <chrono>

namespace {

const char* const kJson = "application/json; charset=utf-8";

// Request line and header fields, as they came (each with its line end).
size_t head_size(const httplib::Request& request)
{
    // The 4 stands for two spaces and "\r\n" on the request line, and for ": " and "\r\n" in a
    // field: "GET / HTTP/1.1" counts 3 + 1 + 8 + 4 = 16 bytes.
    size_t size = request.method.size() + request.target.size() + request.version.size() + 4;
    for (const auto& field : request.headers)
        size += field.first.size() + field.second.size() + 4;
    return size;
}

}  // namespace

WebStubServer::WebStubServer(WebStubService* service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
}

WebStubServer::~WebStubServer()
{
    // stop() makes listen_after_bind return, which lets the join finish; destroying a thread that
    // is still joinable would end the program.
    if (m_http)
        m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool WebStubServer::setTlsFiles(const QString& certificatePath, const QString& keyPath, QString* error)
{
    auto tls = std::make_unique<httplib::SSLServer>(QFile::encodeName(certificatePath).constData(),
                                                    QFile::encodeName(keyPath).constData());
    // m_http is replaced only by a usable server, so after a failure it still holds what it held
    // before.
    if (!tls->is_valid()) {
        if (error)
            *error = QStringLiteral("cannot read the certificate or the key");
        return false;
    }
    m_http = std::move(tls);
    m_tls = true;
    return true;
}

void WebStubServer::configure()
{
    httplib::Server& http = *m_http;
    http.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    http.set_read_timeout(kReadTimeoutSeconds);
    http.set_write_timeout(kWriteTimeoutSeconds);
    http.set_keep_alive_timeout(kKeepAliveSeconds);
    http.set_keep_alive_max_count(kKeepAliveRequests);
    http.set_payload_max_length(kMaxBodyBytes);

    http.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        // Answered here, without the service, so such a request is not in its record of requests.
        if (head_size(request) > size_t(kMaxHeadBytes)) {
            response.status = 431;
            return;
        }
        const WebStubReply reply = m_service->handle(QByteArray::fromStdString(request.target));
        // handle() has returned and let go of its lock, so a delayed answer holds up this worker
        // and not the service.
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        response.status = reply.status;
        response.set_content(reply.body.constData(), size_t(reply.body.size()), kJson);
    });
    // Other methods are read (within the body limit) and refused.
    const auto refuse = [](const httplib::Request& request, httplib::Response& response) {
        response.status = head_size(request) > size_t(kMaxHeadBytes) ? 431 : 405;
    };
    http.Post(".*", refuse);
    http.Put(".*", refuse);
    http.Patch(".*", refuse);
    http.Delete(".*", refuse);
    http.Options(".*", refuse);
    http.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        emit requestServed(QByteArray::fromStdString(request.target), response.status);
    });
}

bool WebStubServer::start(const QHostAddress& address, quint16 port, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Wildcards are singled out because with LAN access allowed they would pass as ordinary
    // non-loopback addresses; a null address, from text that did not parse, is refused in both
    // modes.
    const bool wildcard = address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 ||
                          address == QHostAddress::Any;
    if (!address.isLoopback() && (!m_lanAllowed || address.isNull() || wildcard))
        return fail(m_lanAllowed ? QStringLiteral("the stand-in listens on one address of this machine, not on all")
                                 : QStringLiteral("the stand-in listens on loopback addresses only"));
    if (m_thread.joinable())
        return fail(QStringLiteral("the stand-in is already serving"));
    if (!m_http)
        m_http = std::make_unique<HeadLimitServer>(std::chrono::milliseconds(kHeadMilliseconds));
    configure();

    const std::string host = address.toString().toStdString();
    int bound = port;
    if (port == 0)
        bound = m_http->bind_to_any_port(host);
    else if (!m_http->bind_to_port(host, port))
        bound = -1;
    // bind_to_any_port returns the chosen port, or a negative number on failure, so one test
    // covers both ways of binding.
    if (bound <= 0)
        return fail(QStringLiteral("cannot listen on %1 port %2").arg(address.toString()).arg(port));
    m_address = address;
    m_port = quint16(bound);

    httplib::Server* http = m_http.get();
    m_thread = std::thread([http] { http->listen_after_bind(); });
    // stop() only reaches a server that has begun to listen.
    while (!m_http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool WebStubServer::isListening() const
{
    return m_http && m_http->is_running();
}

QString WebStubServer::baseUrl() const
{
    QString host = m_address.toString();
    // The brackets keep the address's colons apart from the one before the port: "::1" is written
    // "[::1]".
    if (m_address.protocol() == QAbstractSocket::IPv6Protocol)
        host = "[" + host + "]";
    return QStringLiteral("%1://%2:%3").arg(isTls() ? "https" : "http", host).arg(m_port);
}
