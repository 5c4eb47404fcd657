// Participant lists at scale: N remote participants join a joined room window in one
// burst from the server's side (both lists open), every third one's level changes five times a second for
// ten seconds, then all leave. Prints per N: time from the last join until both
// lists show everyone, the longest GUI-thread stall and its 99th percentile (the
// lateness of a 5 ms timer), resident memory per participant, the process's CPU in
// the level phase, and the time from the last leave until the lists are empty.
//
//   room_scale [--runs K] [N ...]   (default 100 300 1000 3000; with --runs each N runs K
//                                    times, each in a process of its own, and the medians
//                                    are printed; ORVMEETING_APP_DIR is the application
//                                    directory, default the program's folder)
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/startup.h"

#include "bench/benchutil.h"

#include "orvsim/roomcontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const char* const kRoom = "880";

// The lateness of a 5 ms timer on the GUI thread, sample by sample: how long the
// thread was kept from its event loop past the timer's period.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last)
                m_late.push_back(std::max<qint64>(0, now - m_last - 5000000) / 1000);
            m_last = now;
        });
    }
    void start()
    {
        m_late.clear();
        m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return m_late.empty() ? 0 : *std::max_element(m_late.begin(), m_late.end()) / 1000.0; }
    double p99Ms() const
    {
        if (m_late.empty())
            return 0;
        std::vector<qint64> v = m_late;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * 99 / 100)] / 1000.0;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<qint64> m_late;
};

// Runs the event loop until done() or the time runs out (checked every millisecond,
// without spinning); the milliseconds it took.
template <class F>
double waitUntil(F done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    if (!done()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done() || t.elapsed() >= timeoutMs)
                loop.quit();
        });
        poll.start();
        loop.exec();
    }
    return t.nsecsElapsed() / 1e6;
}

struct Figures {
    int n = 0;
    double shownMs = 0, joinStallMs = 0, joinP99Ms = 0, kibPerUser = 0, levelCores = 0, levelStallMs = 0, levelP99Ms = 0,
           leftMs = 0;
    bool complete = true;
};

Figures run(int n)
{
    Figures f;
    f.n = n;
    auto& control = orvsim::RoomControl::instance();
    control.reset();
    auto* frame = new CWndManger(QString::fromLatin1(kRoom), nullptr);
    RoomWindow* room = frame->roomWindow();
    room->setConfirmLeave(false);
    bool joined = false;
    QObject::connect(frame, &CWndManger::sig_mgr_wnd_joinresult, [&joined](Result r) { joined = r == 0; });
    if (room->join("Teacher", "self", QString(), true) != 0 || (waitUntil([&] { return joined; }, 5000), !joined)) {
        std::fprintf(stderr, "join failed\n");
        f.complete = false;
        delete frame;
        return f;
    }
    frame->resize(1280, 800);
    frame->show();
    CUserPageUi* docked = room->getUsersPage()->dockedList();
    CUserPageUi* separate = room->getUsersPage()->separateList();
    docked->show();
    separate->resize(320, 700);
    separate->show();
    room->onUserListShown();  // the level monitor runs while the list is open
    waitUntil([] { return false; }, 200);

    StallMeter meter;
    const long before = bench::status_kib("VmRSS:");
    meter.start();
    // The burst comes from the server's side, not from the GUI thread.
    std::atomic<bool> sent{false};
    QElapsedTimer sinceLast;
    std::thread server([&] {
        for (int i = 0; i < n; ++i) {
            orvsim::RemoteUser u;
            u.userId = "r" + std::to_string(i);
            u.name = "学生" + std::to_string(i);
            u.microphoneOpen = i % 3 == 0;
            control.addRemoteUser(kRoom, u);
        }
        sinceLast.start();
        sent = true;
    });
    const auto everyone = [&] { return sent && docked->count() == n + 1 && separate->count() == n + 1; };
    waitUntil(everyone, 60000);
    server.join();
    f.shownMs = sinceLast.nsecsElapsed() / 1e6;
    f.complete = everyone();
    meter.stop();
    f.joinStallMs = meter.longestMs();
    f.joinP99Ms = meter.p99Ms();
    waitUntil([] { return false; }, 300);
    f.kibPerUser = double(bench::status_kib("VmRSS:") - before) / n;

    // Levels: every third participant, five times a second, for ten seconds.
    std::mt19937 rng(7);
    QTimer levels;
    levels.setInterval(200);
    QObject::connect(&levels, &QTimer::timeout, [&] {
        for (int i = 0; i < n; i += 3)
            control.setAudioLevel(kRoom, "r" + std::to_string(i), int(rng() % 10));
    });
    meter.start();
    const double cpu0 = bench::cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    levels.start();
    waitUntil([] { return false; }, 10000);
    levels.stop();
    f.levelCores = (bench::cpu_seconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
    meter.stop();
    f.levelStallMs = meter.longestMs();
    f.levelP99Ms = meter.p99Ms();

    std::atomic<bool> gone{false};
    std::thread leaving([&] {
        for (int i = 0; i < n; ++i)
            control.removeRemoteUser(kRoom, "r" + std::to_string(i));
        sinceLast.start();
        gone = true;
    });
    const auto alone = [&] { return gone && docked->count() == 1 && separate->count() == 1; };
    waitUntil(alone, 60000);
    leaving.join();
    f.leftMs = sinceLast.nsecsElapsed() / 1e6;
    f.complete = f.complete && alone();

    room->setConfirmLeave(false);
    delete frame;
    control.reset();
    QCoreApplication::processEvents();
    return f;
}

}  // namespace

// Each size in a process of its own, runs times: the median of every figure.
int medians(const std::vector<int>& sizes, int runs, const QString& program)
{
    std::printf("%6s %9s %11s %8s %9s %11s %13s %11s %8s   (median of %d runs)\n", "N", "shown ms",
                "longest ms", "p99 ms", "KiB/user", "level core", "level max ms", "level p99 ms", "left ms", runs);
    for (int n : sizes) {
        std::vector<std::vector<double>> columns(9);
        for (int r = 0; r < runs; ++r) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(program, {QString::number(n)});
            child.waitForFinished(-1);
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> cells = line.simplified().split(' ');
                if (cells.size() < 9 || cells[0].toInt() != n)
                    continue;
                for (int c = 0; c < 9; ++c)
                    columns[c].push_back(cells[c].toDouble());
            }
        }
        if (columns[0].empty()) {
            std::printf("%6d (no result)\n", n);
            continue;
        }
        double m[9];
        for (int c = 0; c < 9; ++c) {
            std::sort(columns[c].begin(), columns[c].end());
            m[c] = columns[c][columns[c].size() / 2];
        }
        std::printf("%6d %9.0f %11.1f %8.1f %9.1f %11.2f %13.1f %11.1f %8.0f\n", n, m[1], m[2], m[3], m[4], m[5],
                    m[6], m[7], m[8]);
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("ORVMEETING_APP_DIR"))
        qputenv("ORVMEETING_APP_DIR", QByteArray(argv[0]).left(QByteArray(argv[0]).lastIndexOf('/') + 1));
    QApplication app(argc, argv);
    register_meta_types();
    std::vector<int> sizes;
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {100, 300, 1000, 3000};
    if (runs > 0)
        return medians(sizes, runs, QCoreApplication::applicationFilePath());
    std::printf("%6s %9s %11s %8s %9s %11s %13s %11s %8s\n", "N", "shown ms", "longest ms", "p99 ms", "KiB/user",
                "level core", "level max ms", "level p99 ms", "left ms");
    for (int n : sizes) {
        const Figures f = run(n);
        std::printf("%6d %9.0f %11.1f %8.1f %9.1f %11.2f %13.1f %11.1f %8.0f%s\n", f.n, f.shownMs, f.joinStallMs,
                    f.joinP99Ms, f.kibPerUser, f.levelCores, f.levelStallMs, f.levelP99Ms, f.leftMs,
                    f.complete ? "" : "  (incomplete)");
        std::fflush(stdout);
    }
    return 0;
}
