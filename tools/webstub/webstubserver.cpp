#include "webstubserver.h"

#include "webstubservice.h"

#include <QFile>
#include <QSslSocket>
#include <QTimer>

namespace {

constexpr int kMaxHead = 16 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

WebStubServer::WebStubServer(WebStubService* service, QObject* parent)
    : QTcpServer(parent)
    , m_service(service)
{
}

bool WebStubServer::setTlsFiles(const QString& certificatePath, const QString& keyPath, QString* error)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    QFile keyFile(keyPath);
    QSslKey key;
    if (keyFile.open(QIODevice::ReadOnly)) {
        const QByteArray pem = keyFile.readAll();
        key = QSslKey(pem, QSsl::Rsa);
        if (key.isNull())
            key = QSslKey(pem, QSsl::Ec);
    }
    if (chain.isEmpty() || key.isNull()) {
        if (error)
            *error = QStringLiteral("cannot read the certificate or the key");
        return false;
    }
    m_chain = chain;
    m_key = key;
    return true;
}

bool WebStubServer::start(const QHostAddress& address, quint16 port, QString* error)
{
    if (!address.isLoopback()) {
        if (error)
            *error = QStringLiteral("the stand-in listens on loopback addresses only");
        return false;
    }
    if (!listen(address, port)) {
        if (error)
            *error = errorString();
        return false;
    }
    return true;
}

QString WebStubServer::baseUrl() const
{
    QString host = serverAddress().toString();
    if (serverAddress().protocol() == QAbstractSocket::IPv6Protocol)
        host = "[" + host + "]";
    return QStringLiteral("%1://%2:%3").arg(isTls() ? "https" : "http", host).arg(serverPort());
}

void WebStubServer::incomingConnection(qintptr descriptor)
{
    if (isTls()) {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificateChain(m_chain);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        new WebStubConnection(this, socket);
        socket->startServerEncryption();
    } else {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new WebStubConnection(this, socket);
    }
}

WebStubConnection::WebStubConnection(WebStubServer* server, QTcpSocket* socket)
    : QObject(socket)
    , m_server(server)
    , m_socket(socket)
{
    connect(socket, SIGNAL(readyRead()), this, SLOT(slot_read()));
    connect(socket, SIGNAL(disconnected()), this, SLOT(slot_closed()));
}

void WebStubConnection::slot_read()
{
    if (m_answered)
        return;
    m_head += m_socket->readAll();
    const int end = m_head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_head.size() > kMaxHead)
            answer(431, QByteArray());
        return;
    }
    const QList<QByteArray> line = m_head.left(m_head.indexOf("\r\n")).split(' ');
    if (line.size() != 3 || !line.at(2).startsWith("HTTP/1.") || !line.at(1).startsWith('/')) {
        answer(400, QByteArray());
        return;
    }
    if (line.at(0) != "GET") {
        answer(405, QByteArray());
        return;
    }
    m_target = line.at(1);
    const WebStubReply reply = m_server->service()->handle(m_target);
    if (reply.delayMs > 0) {
        m_answered = true;
        m_status = reply.status;
        m_body = reply.body;
        QTimer::singleShot(reply.delayMs, this, SLOT(slot_send()));
        return;
    }
    answer(reply.status, reply.body);
}

void WebStubConnection::slot_send()
{
    m_answered = false;
    answer(m_status, m_body);
}

void WebStubConnection::answer(int status, const QByteArray& body)
{
    if (m_answered)
        return;
    m_answered = true;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    m_socket->write(out);
    m_socket->disconnectFromHost();
    emit m_server->requestServed(m_target, status);
}

void WebStubConnection::slot_closed()
{
    m_socket->deleteLater();
}
