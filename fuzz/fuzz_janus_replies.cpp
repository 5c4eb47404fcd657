// The engine over Janus's readers over arbitrary frames: Janus's, the room
// service's and the text room's. Besides crashes it stops on a broken promise: a
// frame read without its kind, a refusal without a code, a board or mark read without
// its id, an odd count of point numbers, a failed read that leaves something behind.
#include "replies.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    orvjanus::JanusFrame janus;
    if (orvjanus::readJanusFrame(bytes, &janus)) {
        if (janus.kind.isEmpty())
            std::abort();
        // Every publisher has its feed, every stream its mid.
        for (const orvjanus::VideoRoomPublisher& p : janus.publishers) {
            if (p.feed == 0)
                std::abort();
            for (const orvjanus::VideoRoomStream& s : p.streams)
                if (s.mid.isEmpty())
                    std::abort();
        }
        for (const orvjanus::VideoRoomStream& s : janus.streams)
            if (s.mid.isEmpty())
                std::abort();
    } else if (!janus.kind.isEmpty() || janus.dataId != 0 || !janus.publishers.isEmpty() || !janus.streams.isEmpty()) {
        std::abort();
    }
    orvjanus::ControlFrame control;
    if (orvjanus::readControlFrame(bytes, &control)) {
        if (!control.reply && control.event.isEmpty())
            std::abort();
        if (control.reply && !control.ok && control.code == 0)
            std::abort();
        for (const orvjanus::RoomUser& u : control.users)
            if (u.uid.isEmpty())
                std::abort();
        for (const orvjanus::RoomBoard& b : control.boards) {
            if (b.id.isEmpty())
                std::abort();
            for (const orvjanus::RoomMark& m : b.marks)
                if (m.id.isEmpty())
                    std::abort();
        }
        if (control.points.size() % 2 != 0)
            std::abort();
    } else if (control.reply || !control.users.isEmpty()) {
        std::abort();
    }
    orvjanus::TextRoomFrame text;
    if (orvjanus::readTextRoomFrame(bytes, &text)) {
        if (text.kind.isEmpty())
            std::abort();
    } else if (!text.kind.isEmpty()) {
        std::abort();
    }
    return 0;
}
