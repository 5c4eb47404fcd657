// Chat benchmark: a joined meeting with its chat panel open while a remote
// participant sends messages at a steady rate. A heartbeat timer on the GUI thread
// measures how long the thread is kept from it. Prints one JSON line: messages,
// seconds, the longest and the 99th-percentile heartbeat gap (ms) and the growth of
// resident memory per message (bytes).
#include "modules/cchatpageui.h"
#include "modules/cchatspage.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/startup.h"

#include "orvsim/roomcontrol.h"

#include "bench/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A producer thread hands messages to the simulated room on a fixed schedule, while the GUI thread
// receives them inside bench::wait_until's event loop. The heartbeat and the delivery counter run
// in that same loop, so whatever holds the thread up shows as a longer gap. Joining, showing the
// window and settling come first, or start-up work would count as the cost of chat. The result is
// printed before the room and the window are taken down.
const char* const kRoom = "990002";

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int messages = 5000;
    int rate = 200;
    bool panelOpen = true;
    const QStringList args = app.arguments();
    panelOpen = !args.contains(QLatin1String("--panel-closed"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--messages"))
            messages = args[i + 1].toInt();
        if (args[i] == QLatin1String("--rate"))
            rate = args[i + 1].toInt();
    }
    register_meta_types();
    auto& control = orvsim::RoomControl::instance();

    auto* frame = new CWndManger(kRoom, nullptr);
    RoomWindow* room = frame->roomWindow();
    bool joined = false;
    QObject::connect(frame, &CWndManger::sig_mgr_wnd_joinresult, [&](int r) { joined = r == 0; });
    room->setConfirmLeave(false);
    room->join("Viewer", "viewer", QString(), false);
    if (!bench::wait_until([&] { return joined; }, 5000)) {
        std::fprintf(stderr, "the viewer did not join\n");
        return 1;
    }
    frame->show();
    orvsim::RemoteUser sender;
    sender.userId = "sender";
    sender.name = "Sender";
    control.addRemoteUser(kRoom, sender);
    CChatsPage* chat = room->getChatsPage();
    if (panelOpen)
        chat->showChatPage(true);
    bench::wait_until([] { return false; }, 1000);  // settle: the window is shown and painted

    std::atomic<int> delivered{0};
    // Queued, so a message counts only once the GUI thread is back in its event loop, not while
    // the signal is still being emitted.
    QObject::connect(chat, &CChatsPage::sig_onPublicMessage, chat, [&] { ++delivered; }, Qt::QueuedConnection);

    // The heartbeat: the gaps between its firings are the GUI thread's stalls.
    std::vector<double> gaps;
    // Keeps the vector from reallocating during a default run: 5000 messages at 200 per second
    // take 25 s, about 5000 beats, and 11000 fit.
    gaps.reserve(size_t(messages) * 2 + 1000);
    QElapsedTimer beat;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    QObject::connect(&heart, &QTimer::timeout, [&] {
        const qint64 now = beat.nsecsElapsed();
        // The gap includes the timer's own 5 ms interval, so an idle thread gives about 5, not 0.
        gaps.push_back((now - last) / 1e6);
        last = now;
    });

    const long rss0 = bench::status_kib("VmRSS:");
    beat.start();
    heart.start(5);
    QElapsedTimer wall;
    wall.start();
    std::thread producer([&] {
        const auto start = std::chrono::steady_clock::now();
        const auto step = std::chrono::microseconds(1000000 / std::max(1, rate));
        for (int i = 0; i < messages; ++i) {
            // Each deadline counts from the start, not from the previous send, so slow sends do
            // not lower the rate: at 200 per second, message 400 is due at 2 s.
            std::this_thread::sleep_until(start + step * i);
            control.sendChat(kRoom, "sender", "消息 " + std::to_string(i) + ": the quick brown fox jumps over the dog");
        }
    });
    // The sending time plus 30 s of grace; the defaults give 25000 + 30000 ms.
    const bool all = bench::wait_until([&] { return delivered.load() >= messages; }, messages * 1000 / std::max(1, rate) + 30000);
    const double seconds = wall.elapsed() / 1000.0;
    heart.stop();
    // After a timeout the producer may still be sending; it uses locals of main by reference, so
    // it has to end before they do.
    producer.join();
    const long rss1 = bench::status_kib("VmRSS:");

    int over50 = 0;
    for (double g : gaps)
        over50 += g > 50;
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double longest = sorted.empty() ? 0 : sorted.back();
    // With 250 gaps the index is 247, which leaves two longer ones above it.
    const double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(sorted.size() * 0.99))];
    std::printf("{\"messages\": %d, \"delivered\": %d, \"seconds\": %.2f, \"rows\": %d, \"longest_gap_ms\": %.2f, "
                "\"p99_gap_ms\": %.2f, \"gaps_over_50ms\": %d, \"heartbeats\": %zu, \"rss_start_kib\": %ld, \"rss_end_kib\": %ld, \"bytes_per_message\": %.0f}\n",
                messages, delivered.load(), seconds, chat->panel()->rows()->rowCount(), longest, p99, over50, gaps.size(), rss0, rss1,
                (rss1 - rss0) * 1024.0 / std::max(1, messages));
    std::fflush(stdout);
    room->leaveRoom();
    room->emitLeaveRoom();
    delete frame;
    control.reset();
    // The JSON line is printed either way; the exit status tells whether every message arrived in
    // time.
    return all ? 0 : 1;
}
