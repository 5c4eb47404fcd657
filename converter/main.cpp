// QsfRecorder: converts the meeting client's ".qsf" recordings into MP4 files.
#include "converter/convertrules.h"
#include "converter/ctrans.h"
#include "converter/qsfrecorder.h"
#include "sys/crashdump.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    orvsys::install_crash_handler("core.dmp");
    orvsys::reassert_crash_handler();
    const QMap<QString, QString> args = qsf_argument_map(QCoreApplication::arguments());
    QsfRecorder window;
    // Queued: the run may be over at once, before the event loop runs.
    QObject::connect(&window, SIGNAL(sig_quit_requested()), &app, SLOT(quit()), Qt::QueuedConnection);
    window.parseArgs(args);
    window.start();
    app.exec();
    // A worker still waiting for its folder's lock ends with the process.
    if (window.worker()->runningWorkers() > 0) {
        std::fflush(nullptr);
        ::_exit(0);
    }
    return 0;
}
