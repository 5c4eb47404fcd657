// orvroomd: the room server beside a media server (see roomserver.h).
#include "roomserver.h"
#include "roomtoken.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

namespace {

// Joins the signal handler to the event loop: the handler writes to end 1, the loop watches end 0.
int g_stopPipe[2] = {-1, -1};

// Runs in signal context, where few calls are allowed; write() is one of them, ending Qt's loop is
// not. The byte's value does not matter, only that there is something to read.
void on_stop_signal(int)
{
    const char byte = 1;
    (void)!write(g_stopPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so that the server goes as after a quit.
void quit_on_stop_signals(QCoreApplication& app)
{
    // Without the pipe the handlers are not set, and the signals keep their usual effect of ending
    // the process at once.
    if (pipe(g_stopPipe) != 0)
        return;
    // Works once the loop runs: a signal that comes earlier leaves its byte in the pipe and ends
    // the loop as soon as it starts.
    auto* notifier = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Takes at most 4096 bytes and drops white space at both ends, so the newline an editor adds is
// not part of the secret. A file of nothing but white space counts as empty.
bool read_secret(const QString& path, QString* secret, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + path;
        return false;
    }
    *secret = QString::fromUtf8(file.read(4096)).trimmed();
    if (secret->isEmpty()) {
        *error = path + " is empty";
        return false;
    }
    return true;
}

// StrictMode makes a malformed address invalid instead of mending it. url is written even when the
// answer is false.
bool ws_url(const QString& text, QUrl* url)
{
    *url = QUrl(text, QUrl::StrictMode);
    return url->isValid() && (url->scheme() == "ws" || url->scheme() == "wss") && !url->host().isEmpty();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("orvroomd");

    QCommandLineParser parser;
    parser.setApplicationDescription("Room server of orvmeeting beside a Janus media server.");
    parser.addHelpOption();
    const QCommandLineOption listenOption("listen", "Address and port to serve clients on (port 0: a free one).",
                                          "host:port", "127.0.0.1:0");
    const QCommandLineOption janusOption("janus", "The media server's WebSocket API, as clients reach it.", "url");
    const QCommandLineOption adminOption("janus-admin", "The media server's WebSocket admin API.", "url");
    const QCommandLineOption secretOption("admin-secret", "File holding the media server's admin secret.", "file");
    const QCommandLineOption keyOption("room-key", "Key file of the web service's room tokens (32 bytes).", "file");
    const QCommandLineOption graceOption("grace-ms", "How long a dropped participant may come back.", "ms", "30000");
    const QCommandLineOption idleOption("idle-ms", "How long a connection may stay silent.", "ms", "30000");
    const QCommandLineOption helloOption("hello-ms", "How long a new connection has to say hello.", "ms", "5000");
    const QCommandLineOption maxOption("max-connections", "Connections served at once.", "n", "2000");
    const QCommandLineOption perAddressOption("max-per-address", "Connections served at once from one address.", "n",
                                              "200");
    parser.addOptions({listenOption, janusOption, adminOption, secretOption, keyOption, graceOption, idleOption,
                       helloOption, maxOption, perAddressOption});
    // Ends the program by itself for --help and for an unknown option.
    parser.process(app);

    QTextStream err(stderr);
    // Gives the exit code as well, so that "return fail(...)" both tells the reason and leaves
    // main().
    const auto fail = [&err](const QString& why) {
        err << "orvroomd: " << why << Qt::endl;
        return 2;
    };
    orvroom::RoomServerOptions options;
    QString error;
    if (!ws_url(parser.value(janusOption), &options.janusApi))
        return fail("--janus needs a ws:// or wss:// address");
    if (!ws_url(parser.value(adminOption), &options.janusAdmin))
        return fail("--janus-admin needs a ws:// or wss:// address");
    // read_secret() is not called when the option is missing, and error is then empty; hence the
    // choice between two messages.
    if (!parser.isSet(secretOption) || !read_secret(parser.value(secretOption), &options.adminSecret, &error))
        return fail(parser.isSet(secretOption) ? error : "--admin-secret is needed");
    if (!parser.isSet(keyOption) || !orvroom::read_room_key(parser.value(keyOption), &options.roomKey, &error))
        return fail(parser.isSet(keyOption) ? error : "--room-key is needed");
    bool ok[3];
    // toInt() gives 0 for text that is no number, so the flag is needed to tell that from a real
    // 0. A grace of 0 is accepted: a dropped participant then goes at the next turn of the event
    // loop.
    options.graceMs = parser.value(graceOption).toInt(&ok[0]);
    options.idleMs = parser.value(idleOption).toInt(&ok[1]);
    options.helloMs = parser.value(helloOption).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || options.graceMs < 0 || options.idleMs <= 0 || options.helloMs <= 0)
        return fail("bad time");
    bool capsOk[2];
    options.maxConnections = parser.value(maxOption).toInt(&capsOk[0]);
    options.maxPerAddress = parser.value(perAddressOption).toInt(&capsOk[1]);
    if (!capsOk[0] || !capsOk[1] || options.maxConnections <= 0 || options.maxPerAddress <= 0)
        return fail("bad connection limit");

    const QString listen = parser.value(listenOption);
    // The last colon, because an IPv6 address has colons of its own. It is -1 when there is none
    // and 0 when no address stands before it; both are refused below.
    const int colon = listen.lastIndexOf(':');
    bool portOk = false;
    const uint port = listen.mid(colon + 1).toUInt(&portOk);
    const QHostAddress address(listen.left(colon));
    if (colon <= 0 || !portOk || port > 65535 || address.isNull())
        return fail("--listen needs HOST:PORT");

    quit_on_stop_signals(app);
    // Made after app and so destroyed before it, while Qt's application object still exists.
    orvroom::RoomServer server(options);
    if (!server.listen(address, quint16(port), &error))
        return fail(error);
    // Comes when the media server's link is up, not when the port opens, and again after each new
    // connection to it. server.port() tells the port really taken where port 0 was asked for.
    QObject::connect(&server, &orvroom::RoomServer::janusReady, &server, [&server, address] {
        // An IPv6 address is put in brackets, to set its colons apart from the one before the
        // port.
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]"
                                                                                 : address.toString();
        QTextStream(stdout) << "orvroomd ready on ws://" << host << ":" << server.port() << Qt::endl;
    });
    return QCoreApplication::exec();
}
