// Meeting benchmark over Janus: N participants (janusbot processes, each its own
// engine) in one room of a JanusStack on this machine. Per run: the time from the
// last participant's join until every other one lists it, and a chat message's
// round trip between two of them (there and back, without the driver's own delay).
// With --media instead: every participant publishes its (synthetic) camera and
// watches every other one; the time from the last one's join until it has painted
// its first remote picture and until it has painted every remote camera, then over
// ten seconds the pictures painted and the engine's received frame rate per tile,
// the CPU of each participant and of Janus, each participant's resident memory, and
// the streams that painted nothing (dropped). Medians over the runs. Run inside
// tests/janus/netns-run.sh:
//   bash tests/janus/netns-run.sh build/tests/meetingbench --runs 3 2 5 10
//   bash tests/janus/netns-run.sh build/tests/meetingbench --media --runs 3 2 5 10
#include "botprocess.h"
#include "janusstack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figures {
    double seenMs = -1;
    double roundTripMs = -1;
};

// One run: n - 1 participants in the room, then the n-th joins.
Figures runOnce(JanusStack& stack, int n, const QString& room)
{
    Figures f;
    std::vector<std::unique_ptr<BotProcess>> bots;
    for (int i = 0; i < n - 1; ++i) {
        const QString uid = QString("p%1").arg(i);
        bots.emplace_back(new BotProcess(stack.roomServerUrl(), stack.makeToken(uid, uid, "*"), room, uid, uid));
    }
    for (auto& b : bots)
        if (b->take("joined", 30000) != "joined 0") {
            std::fprintf(stderr, "a participant did not join:\n%s\n", qPrintable(b->transcript()));
            return f;
        }
    BotProcess last(stack.roomServerUrl(), stack.makeToken("last", "last", "*"), room, "last", "last");
    if (last.take("init", 30000) != "init 0")
        return f;
    const qint64 start = last.lastTime();  // the join is asked right after
    if (last.take("joined", 30000) != "joined 0")
        return f;
    qint64 seen = 0;
    for (auto& b : bots) {
        if (b->take("join last", 10000).isEmpty())
            return f;
        seen = std::max(seen, b->lastTime());
    }
    f.seenMs = double(seen - start);

    BotProcess& other = *bots.front();
    last.send("chat ping");
    if (last.take("result chat").isEmpty())
        return f;
    const qint64 t0 = last.lastTime();
    if (other.take("public last").isEmpty())
        return f;
    const qint64 t1 = other.lastTime();
    other.send("chat pong");
    if (other.take("result chat").isEmpty())
        return f;
    const qint64 t2 = other.lastTime();
    if (last.take("public p0").isEmpty())
        return f;
    const qint64 t3 = last.lastTime();
    f.roundTripMs = double((t1 - t0) + (t3 - t2));
    return f;
}

// Processor time (user and system) of a process so far, in seconds; -1 when gone.
double cpuSeconds(qint64 pid)
{
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory of a process, in MiB; -1 when gone.
double residentMiB(qint64 pid)
{
    QFile f(QString("/proc/%1/status").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

struct MediaFigures {
    double firstFrameMs = -1;  // the last joiner: its join until its first remote picture
    double allTilesMs = -1;    // ... until it painted every remote camera
    double paintedFps = -1;    // median over every tile of every participant
    double receivedFps = -1;   // the engine's frame rate of the stream, median over every tile
    double cpuPerProgram = -1; // cores, median over the participants
    double cpuMaxProgram = -1; // cores, the busiest participant
    double cpuJanus = -1;      // cores
    double residentMiB = -1;   // median over the participants
    int tiles = 0;             // tiles that painted in the window
    int dropped = -1;          // of the n * (n - 1) streams: painted nothing in the window
};

struct TileCount {
    long painted = 0;
    long fps = 0;
};

// Asks a participant for its tiles' counts.
std::map<QString, TileCount> tileCounts(BotProcess& bot, int remotes)
{
    std::map<QString, TileCount> out;
    bot.send("tiles");
    for (int i = 0; i < remotes; ++i) {
        const QString line = bot.take("tile ", 5000);
        if (line.isEmpty())
            break;
        const QStringList w = line.split(' ');
        out[w.value(1)] = TileCount{w.value(2).toLong(), w.value(3).toLong()};
    }
    (void)bot.take("roomstats", 5000);
    return out;
}

const int kWindowMs = 10000;

// One run of the media phase: n - 1 participants publish and watch each other, then
// the n-th joins and does the same; then the window.
MediaFigures mediaOnce(JanusStack& stack, int n, const QString& room)
{
    MediaFigures f;
    std::vector<std::unique_ptr<BotProcess>> bots;
    const auto fail = [&](const char* what, BotProcess& b) {
        std::fprintf(stderr, "%s:\n%s\n", what, qPrintable(b.transcript()));
        return f;
    };
    for (int i = 0; i < n - 1; ++i) {
        const QString uid = QString("m%1").arg(i);
        bots.emplace_back(new BotProcess(stack.roomServerUrl(), stack.makeToken(uid, uid, "*"), room, uid, uid));
    }
    for (auto& b : bots) {
        if (b->take("joined", 30000) != "joined 0")
            return fail("a participant did not join", *b);
        // One command at a time: the participant reads the next after its answer.
        b->send("camera on");
        (void)b->take("result camera", 10000);
        b->send("watchall");
    }
    for (auto& b : bots)
        for (int i = 0; i < n - 2; ++i)
            if (b->take("painted ", 30000).isEmpty())
                return fail("a participant painted no picture of another", *b);
    bots.emplace_back(new BotProcess(stack.roomServerUrl(), stack.makeToken("last", "last", "*"), room, "last", "last"));
    BotProcess& last = *bots.back();
    if (last.take("init", 30000) != "init 0")
        return fail("the last participant did not start", last);
    const qint64 start = last.lastTime();  // the join is asked right after
    if (last.take("joined", 30000) != "joined 0")
        return fail("the last participant did not join", last);
    last.send("camera on");
    (void)last.take("result camera", 10000);
    last.send("watchall");
    for (int i = 0; i < n - 1; ++i) {
        if (last.take("painted ", 30000).isEmpty())
            return fail("the last participant did not paint every other camera", last);
        if (i == 0)
            f.firstFrameMs = double(last.lastTime() - start);
        f.allTilesMs = double(last.lastTime() - start);
    }
    // The others paint the last one's camera too before the window opens.
    for (int b = 0; b + 1 < n; ++b)
        (void)bots[b]->take("painted ", 15000);

    std::vector<std::map<QString, TileCount>> before;
    std::vector<double> cpuBefore;
    for (auto& b : bots) {
        before.push_back(tileCounts(*b, n - 1));
        cpuBefore.push_back(cpuSeconds(b->pid()));
    }
    const double janusBefore = cpuSeconds(stack.janusPid());
    QElapsedTimer window;
    window.start();
    QTest::qWait(kWindowMs);
    const double seconds = window.elapsed() / 1000.0;
    std::vector<double> painted, received, cpu, memory;
    f.dropped = 0;
    f.tiles = 0;
    for (size_t b = 0; b < bots.size(); ++b) {
        const std::map<QString, TileCount> now = tileCounts(*bots[b], n - 1);
        cpu.push_back((cpuSeconds(bots[b]->pid()) - cpuBefore[b]) / seconds);
        memory.push_back(residentMiB(bots[b]->pid()));
        f.dropped += std::max(0, n - 1 - int(now.size()));
        for (const auto& t : now) {
            auto was = before[b].find(t.first);
            const long gained = t.second.painted - (was != before[b].end() ? was->second.painted : 0);
            if (gained <= 0) {
                ++f.dropped;
                continue;
            }
            ++f.tiles;
            painted.push_back(gained / seconds);
            received.push_back(double(t.second.fps));
        }
    }
    f.cpuJanus = (cpuSeconds(stack.janusPid()) - janusBefore) / seconds;
    f.paintedFps = median(painted);
    f.receivedFps = median(received);
    f.cpuPerProgram = median(cpu);
    f.cpuMaxProgram = cpu.empty() ? -1 : *std::max_element(cpu.begin(), cpu.end());
    f.residentMiB = median(memory);
    return f;
}

// Medians over the runs of the figures of those that got as far as each.
void mediaPhase(JanusStack& stack, const QStringList& counts, int runs)
{
    std::printf("%4s %12s %12s %10s %10s %10s %10s %10s %10s %8s\n", "N", "first (ms)", "all (ms)",
                "painted/s", "recv fps", "cpu/prog", "cpu max", "cpu janus", "rss (MiB)", "dropped");
    int room = 830000;
    for (const QString& count : counts) {
        const int n = count.toInt();
        if (n < 2)
            continue;
        std::vector<double> first, all, painted, received, cpu, cpuMax, janus, memory, dropped;
        const auto keep = [](std::vector<double>& v, double x) {
            if (x >= 0)
                v.push_back(x);
        };
        for (int r = 0; r < runs; ++r) {
            const MediaFigures f = mediaOnce(stack, n, QString::number(++room));
            keep(first, f.firstFrameMs);
            keep(all, f.allTilesMs);
            keep(painted, f.paintedFps);
            keep(received, f.receivedFps);
            keep(cpu, f.cpuPerProgram);
            keep(cpuMax, f.cpuMaxProgram);
            keep(janus, f.cpuJanus);
            keep(memory, f.residentMiB);
            keep(dropped, f.dropped);
        }
        std::printf("%4d %12.0f %12.0f %10.1f %10.1f %10.2f %10.2f %10.2f %10.1f %8.0f   (%zu of %d runs)\n", n,
                    median(first), median(all), median(painted), median(received), median(cpu), median(cpuMax),
                    median(janus), median(memory), median(dropped), dropped.size(), runs);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 3;
    bool media = false;
    for (;;) {
        if (args.size() >= 2 && args[0] == "--runs") {
            runs = std::max(1, args[1].toInt());
            args = args.mid(2);
        } else if (!args.isEmpty() && args[0] == "--media") {
            media = true;
            args = args.mid(1);
        } else {
            break;
        }
    }
    if (args.isEmpty())
        args = QStringList{"2", "5", "10"};
    const QString reason = JanusStack::unavailableReason();
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 77;
    }
    JanusStack stack;
    QString error;
    if (!stack.start(&error)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(error), qPrintable(stack.logs()));
        return 1;
    }
    if (media) {
        // The participants' cameras are the engine's synthetic ones, none of this computer.
        qputenv("ORV_DEVICES", "synthetic");
        mediaPhase(stack, args, runs);
        return 0;
    }
    std::printf("%4s %22s %22s\n", "N", "seen by all (ms)", "chat round trip (ms)");
    int room = 820000;
    for (const QString& count : args) {
        const int n = count.toInt();
        if (n < 2)
            continue;
        std::vector<double> seen, trips;
        for (int r = 0; r < runs; ++r) {
            const Figures f = runOnce(stack, n, QString::number(++room));
            if (f.seenMs >= 0)
                seen.push_back(f.seenMs);
            if (f.roundTripMs >= 0)
                trips.push_back(f.roundTripMs);
        }
        std::printf("%4d %22.1f %22.1f   (%zu and %zu of %d runs)\n", n, median(seen), median(trips), seen.size(),
                    trips.size(), runs);
        std::fflush(stdout);
    }
    return 0;
}
