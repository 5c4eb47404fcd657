// The servers a meeting across programs needs, started for one test in a folder of
// its own: the Janus media server with a private configuration on free ports, the
// room server orvroomd beside it and the web-service stand-in orvwebstub pointed at
// the room server, signing room tokens with the stack's key. Meant to run inside
// tests/janus/netns-run.sh, whose device orv0 (127.0.1.1) Janus gathers ICE
// candidates on.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class JanusStack {
public:
    struct Options {
        QString host = QStringLiteral("127.0.1.1");       // where Janus and orvroomd listen
        QString iceEnforce = QStringLiteral("orv0");      // Janus's ice_enforce_list; empty for none
        int graceMs = 30000;  // orvroomd --grace-ms
        int idleMs = 30000;   // orvroomd --idle-ms
        int helloMs = 5000;   // orvroomd --hello-ms
        int maxConnections = 0;  // orvroomd --max-connections; 0: its default
        int maxPerAddress = 0;   // orvroomd --max-per-address; 0: its default
        bool webStub = true;  // also start orvwebstub with the demo data
    };

    // Empty folder: a temporary one, removed with the stack.
    explicit JanusStack(const QString& folder = QString());
    ~JanusStack();
    JanusStack(const JanusStack&) = delete;
    JanusStack& operator=(const JanusStack&) = delete;

    // Starts everything and waits until each serves; false with the reason (and the
    // others stopped) when one does not.
    bool start(QString* error = nullptr);
    bool start(const Options& options, QString* error = nullptr);
    void stop();
    // Stops Janus alone (it forgets its rooms and stored tokens), or starts it again on
    // the same ports.
    void stopJanus();
    bool startJanus(QString* error = nullptr);
    // Stops orvroomd alone, or starts it again on the same port.
    void stopRoomServer();
    bool startRoomServer(QString* error = nullptr);

    // Why a stack cannot run here, or empty: outside the namespace of
    // netns-run.sh there is no device to gather ICE candidates on.
    static QString unavailableReason();

    QString folder() const { return m_folder; }
    QString webServiceUrl() const { return m_webUrl; }   // http://127.0.0.1:PORT
    QString roomServerUrl() const;                        // ws://HOST:PORT
    QString janusUrl() const;                             // ws://HOST:PORT, the API
    QString janusAdminUrl() const;                        // ws://HOST:PORT, the admin API
    QString keyFile() const { return m_folder + "/room.key"; }
    QByteArray roomKey() const { return m_roomKey; }
    QString adminSecret() const { return m_adminSecret; }
    // A room token signed with the stack's key (room "*": any room).
    QByteArray makeToken(const QString& uid, const QString& name, const QString& room, int secondsValid = 3600) const;
    // The media server's process id (0 when it does not run), for the benchmarks.
    qint64 janusPid() const { return m_janus.processId(); }
    // The media server's and the room server's output so far, for a failure's message.
    QString logs() const;

private:
    bool fail(QString* error, const QString& why);
    bool waitForLine(QProcess& process, const QString& prefix, QString* line, int timeoutMs);

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_folder;
    Options m_options;
    QByteArray m_roomKey;
    QString m_adminSecret;
    quint16 m_janusPort = 0, m_adminPort = 0, m_roomPort = 0;
    QString m_webUrl;
    QProcess m_janus, m_roomd, m_webstub;
};
