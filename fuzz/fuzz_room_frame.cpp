// The room server's readers over arbitrary frames: a client's request, a reply of
// the media server and a room token. Besides crashes it stops on a broken promise:
// a request read without its kind, a tid out of JSON's exact range, a media-server
// message read without its kind, a board read without its id, more points than
// allowed or points left behind by a refusal.
#include "roomframes.h"
#include "roomtoken.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray frame(reinterpret_cast<const char*>(data), int(size));
    orvroom::RoomRequest request;
    if (orvroom::parse_room_request(frame, &request) && request.req.isEmpty())
        abort();
    if (request.hasTid && (request.tid >= (qint64(1) << 53) || request.tid <= -(qint64(1) << 53)))
        abort();
    // A board and a stroke's points as requests carry them.
    orvroom::BoardRecord board;
    if (orvroom::parse_board_record(request.body.value("whiteboard").toObject(), &board) &&
        (board.id.isEmpty() || board.id.size() > orvroom::kMaxBoardIdChars))
        abort();
    QVector<QPoint> points;
    if (!orvroom::parse_points(request.body, 8, &points) ? !points.isEmpty() : points.size() > 8)
        abort();
    orvroom::JanusMessage message;
    if (orvroom::parse_janus_message(frame, &message) && message.janus.isEmpty())
        abort();
    orvroom::RoomTokenClaims claims;
    if (orvroom::check_room_token(frame, QByteArray(orvroom::kRoomKeyBytes, 'k'), "800001", 1800000000, &claims) ==
            orvroom::TokenCheck::Valid &&
        claims.uid.isEmpty())
        abort();
    return 0;
}
