// HTTP/1.1 (and, with a certificate, HTTPS) front of the stand-in service on a
// loopback address: GET requests only, one request per connection.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QTcpSocket;
class WebStubService;

class WebStubServer : public QTcpServer {
    Q_OBJECT
public:
    explicit WebStubServer(WebStubService* service, QObject* parent = nullptr);

    // Serves HTTPS with the PEM certificate chain (server first) and key.
    bool setTlsFiles(const QString& certificatePath, const QString& keyPath, QString* error = nullptr);
    bool isTls() const { return !m_chain.isEmpty(); }

    // Listens on a loopback address only; port 0 picks a free one.
    bool start(const QHostAddress& address, quint16 port, QString* error = nullptr);

    // "http://127.0.0.1:<port>" or "https://...".
    QString baseUrl() const;

    WebStubService* service() const { return m_service; }

signals:
    void requestServed(QByteArray target, int status);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    WebStubService* m_service;
    QList<QSslCertificate> m_chain;
    QSslKey m_key;
};

// One client connection: reads the request head, answers, closes.
class WebStubConnection : public QObject {
    Q_OBJECT
public:
    WebStubConnection(WebStubServer* server, QTcpSocket* socket);

private slots:
    void slot_read();
    void slot_send();
    void slot_closed();

private:
    void answer(int status, const QByteArray& body);

    WebStubServer* m_server;
    QTcpSocket* m_socket;
    QByteArray m_head;
    QByteArray m_target;
    int m_status = 200;
    QByteArray m_body;
    bool m_answered = false;
};
