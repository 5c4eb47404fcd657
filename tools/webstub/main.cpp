// orvwebstub: a local stand-in of the web service for running and testing the
// client without the operator's service.
#include "roomtoken.h"
#include "webstubserver.h"
#include "webstubservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

namespace {

// Names only: values (passwords, tokens, session ids) stay out of the output.
QString describe(const QByteArray& target)
{
    // "/a/login?email=x&password=y" is printed as "/a/login ?email,password"; going through the
    // service's own parser keeps the names the same as those it acts on.
    const WebStubRequest request = WebStubService::parseTarget(target);
    QStringList names;
    for (const auto& item : request.items)
        names << item.first;
    return request.path + (request.hasQuery ? " ?" + names.join(',') : QString());
}

}  // namespace

// Lives on the main thread while the server emits from its workers, so Qt queues the calls and the
// lines are written one at a time by the event loop.
class RequestPrinter : public QObject {
    Q_OBJECT
public slots:
    void slot_served(QByteArray target, int status)
    {
        QTextStream(stdout) << "GET " << describe(target) << " -> " << status << Qt::endl;
    }
};

// Sets everything up in order, leaving with 2 on the first bad option or file, and then runs the
// event loop, which delivers the served requests to the printer; the HTTP work happens on the
// server's own threads.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("orvwebstub");

    QCommandLineParser parser;
    parser.setApplicationDescription("Local stand-in of the orvmeeting web service.");
    parser.addHelpOption();
    const QCommandLineOption dataOption("data", "JSON data file (default: webstub-demo-data.json beside the program).",
                                        "file");
    const QCommandLineOption hostOption("host", "Loopback address to listen on (default 127.0.0.1; see --lan).", "address",
                                        "127.0.0.1");
    const QCommandLineOption portOption("port", "Port to listen on (default 18080, 0 picks a free one).", "port",
                                        "18080");
    const QCommandLineOption certOption("cert", "PEM certificate chain: serve HTTPS.", "file");
    const QCommandLineOption keyOption("key", "PEM private key of the certificate.", "file");
    const QCommandLineOption ttlOption("session-ttl", "Session lifetime in seconds.", "seconds");
    const QCommandLineOption roomServerOption("room-server",
                                              "Room server (ws:// or wss://) that sign-ins and room tokens name.", "url");
    const QCommandLineOption roomKeyOption("room-key", "Key file the room tokens are signed with (32 bytes).", "file");
    const QCommandLineOption lanOption("lan", "Let --host name an address of this machine on its network.");
    parser.addOptions({dataOption, hostOption, portOption, certOption, keyOption, ttlOption, roomServerOption,
                       roomKeyOption, lanOption});
    parser.process(app);

    QTextStream err(stderr);
    const QString data = parser.isSet(dataOption)
                             ? parser.value(dataOption)
                             : QCoreApplication::applicationDirPath() + "/webstub-demo-data.json";
    // Declared before the server, so it is destroyed after it: the server's destructor joins the
    // threads that may still be calling the service.
    WebStubService service;
    QString error;
    if (!service.loadFile(data, &error)) {
        err << "orvwebstub: " << error << Qt::endl;
        return 2;
    }
    // A room server without a key could not be given signed tokens, and a key without a server
    // would have no use, so either both are set or neither.
    if (parser.isSet(roomServerOption) != parser.isSet(roomKeyOption)) {
        err << "orvwebstub: --room-server and --room-key go together" << Qt::endl;
        return 2;
    }
    if (parser.isSet(roomServerOption)) {
        const QUrl url(parser.value(roomServerOption), QUrl::StrictMode);
        QByteArray roomKey;
        if (!url.isValid() || (url.scheme() != "ws" && url.scheme() != "wss") || url.host().isEmpty()) {
            err << "orvwebstub: --room-server needs a ws:// or wss:// address" << Qt::endl;
            return 2;
        }
        if (!orvroom::read_room_key(parser.value(roomKeyOption), &roomKey, &error)) {
            err << "orvwebstub: " << error << Qt::endl;
            return 2;
        }
        service.setRoomServer(url.toString(), roomKey);
    }
    // Comes after loadFile, because the data file may carry a session_ttl of its own and the
    // command line is to win.
    if (parser.isSet(ttlOption))
        service.setSessionTtlSeconds(parser.value(ttlOption).toInt());

    WebStubServer server(&service);
    server.setLanAllowed(parser.isSet(lanOption));
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        err << "orvwebstub: --cert and --key go together" << Qt::endl;
        return 2;
    }
    // Must come before start(), which makes a plain HTTP server when none has been set up.
    if (parser.isSet(certOption) && !server.setTlsFiles(parser.value(certOption), parser.value(keyOption), &error)) {
        err << "orvwebstub: " << error << Qt::endl;
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // toUInt accepts 70000, which quint16 would cut to 4464, so the range is checked apart from
    // the parse.
    if (!portOk || port > 65535) {
        err << "orvwebstub: bad port" << Qt::endl;
        return 2;
    }
    // QHostAddress takes numeric addresses and looks no names up: "localhost" becomes a null
    // address, which start() refuses.
    if (!server.start(QHostAddress(parser.value(hostOption)), quint16(port), &error)) {
        err << "orvwebstub: " << error << Qt::endl;
        return 2;
    }
    RequestPrinter printer;
    QObject::connect(&server, SIGNAL(requestServed(QByteArray, int)), &printer, SLOT(slot_served(QByteArray, int)));
    QTextStream(stdout) << "orvwebstub serving " << QFileInfo(data).fileName() << " on " << server.baseUrl()
                        << Qt::endl;
    return QCoreApplication::exec();
}

#include "main.moc"
