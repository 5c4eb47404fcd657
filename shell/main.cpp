/*
 * Carries the client from process setup to shutdown. The crash handler, log and single-instance
 * check come first; then the HTTP object gets a thread of its own, the update request goes out,
 * and the login window is shown or told to join directly. After the event loop ends, the HTTP
 * thread is stopped before the login window is deleted and the log is closed.
 */
#include "shell/applog.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/joinparams.h"
#include "shell/loginframe.h"
#include "shell/startup.h"
#include "shell/updatecheck.h"
#include "webclient/chttphandle.h"
#include "webclient/httpsender.h"

#include <QApplication>
#include <QThread>

int main(int argc, char* argv[])
{
    turn_off_gl_integration();
    QApplication app(argc, argv);
    install_crash_handler();
    install_font_substitutes();

    open_log_file();
    purge_old_logs();
    qInstallMessageHandler(log_message_handler);

    // Plug-ins load from the application directory only, never from the working directory.
    QCoreApplication::addLibraryPath(app_dir_path() + "plugins");

    if (check_single_instance() == 1)
        return 0;

    CHttpHandle::instance();
    register_meta_types();

    QThread httpThread;
    HttpSender::instance()->initConnect();
    CHttpHandle::instance()->moveToThread(&httpThread);
    httpThread.start(QThread::InheritPriority);

    // The answer may open a box and creates a child of the application: GUI thread only.
    QObject::connect(CHttpHandle::instance(), &CHttpHandle::sig_check_update_respond, &app, on_check_update_result);

    CAppSettings* settings = CAppSettings::instance();
    emit HttpSender::instance()->sig_http_check_update_request(QStringLiteral("v3.5.1"), settings->getSiteId(),
                                                               settings->getAppScheme(), settings->getInitSite());

    app.setStyleSheet(read_qss_file("custom/qss/loginframe.qss"));
    // Closing the last visible window does not end the event loop; it runs until something asks
    // the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QCoreApplication::arguments();
    QMap<QString, QString> map = parse_command_line(arguments);

    loginframe* login = new loginframe(nullptr);
    // The first argument is the program itself, so a plain start has size 1; one more argument
    // makes it 2 and takes the join path.
    if (arguments.size() <= 1)
        login->showStart();
    else
        login->directJoinMeeting(map);

    // Libraries started above may have replaced the crash handler.
    block_exception_filter_changes();

    QApplication::exec();

    httpThread.quit();
    // quit only asks the thread's event loop to end; destroying a QThread that still runs would
    // abort the process.
    httpThread.wait();
    delete login;
    close_log_file();
    return 0;
}
