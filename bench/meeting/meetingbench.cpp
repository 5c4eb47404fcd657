// Meeting benchmark over Janus: N participants (janusbot processes, each its own
// engine) in one room of a JanusStack on this machine. Per run: the time from the
// last participant's join until every other one lists it, and a chat message's
// round trip between two of them (there and back, without the driver's own delay).
// Medians over the runs. Run inside tests/janus/netns-run.sh:
//   bash tests/janus/netns-run.sh build/bench/meetingbench --runs 3 2 5 10
#include "botprocess.h"
#include "janusstack.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 3;
    if (args.size() >= 2 && args[0] == "--runs") {
        runs = std::max(1, args[1].toInt());
        args = args.mid(2);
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
