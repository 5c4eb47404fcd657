// Room tokens: the web service signs who may enter which room, and the room server
// checks it. A token is "orv1." + base64url(payload) + "." + base64url(mac), without
// padding; the payload is compact JSON {"uid","name","room","exp"} and the mac is
// HMAC-SHA-256 of the payload's bytes under a 32-byte key both services read from
// the same owner-only file. A room of "*" admits a signed-in account to any room.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvroom {

constexpr int kRoomKeyBytes = 32;

struct RoomTokenClaims {
    QString uid;
    QString name;
    QString room;     // a room id, or "*"
    qint64 exp = 0;   // Unix seconds
};

enum class TokenCheck {
    Valid,
    Malformed,     // not of the token's shape, or a payload without its fields
    BadSignature,  // signed with another key or changed after signing
    Expired,
    OtherRoom,     // signed for another room
};

// The signed token for claims.
QByteArray make_room_token(const RoomTokenClaims& claims, const QByteArray& key);

// Checks token under key at nowSeconds; with a non-empty room, the token must name
// that room or "*". Claims are filled only when the token is valid.
TokenCheck check_room_token(const QByteArray& token, const QByteArray& key, const QString& room, qint64 nowSeconds,
                            RoomTokenClaims* claims = nullptr);

// Reads the key file: exactly kRoomKeyBytes raw bytes.
bool read_room_key(const QString& path, QByteArray* key, QString* error = nullptr);

}  // namespace orvroom
