/*
 * Makes and checks HMAC-signed tokens that carry a user and a room as JSON. Signing and checking
 * both run the payload's raw bytes through mac_of, so the check recomputes the signature from what
 * arrived and reads the JSON only once it matches. The key comes from read_room_key, and both
 * directions refuse one whose length is not kRoomKeyBytes. Nothing is kept between calls.
 */
#include "roomtoken.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace orvroom {

namespace {

const char kPrefix[] = "orv1.";
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray mac_of(const QByteArray& payload, const QByteArray& key)
{
    QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(mac.data()),
                           reinterpret_cast<const unsigned char*>(payload.constData()), quint64(payload.size()),
                           reinterpret_cast<const unsigned char*>(key.constData()));
    return mac;
}

// Strict decoding: one character outside the alphabet fails the whole part, and out is then left
// as it was.
bool decode(const QByteArray& text, QByteArray* out)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, kB64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *out = *decoded;
    return true;
}

}  // namespace

QByteArray make_room_token(const RoomTokenClaims& claims, const QByteArray& key)
{
    // The length must hold before mac_of runs, because the HMAC call reads a fixed 32 bytes of key
    // whatever the array's size.
    if (key.size() != kRoomKeyBytes || sodium_init() < 0)
        return QByteArray();
    const QJsonObject object{{"uid", claims.uid}, {"name", claims.name}, {"room", claims.room},
                             {"exp", double(claims.exp)}};
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return kPrefix + payload.toBase64(kB64) + '.' + mac_of(payload, key).toBase64(kB64);
}

TokenCheck check_room_token(const QByteArray& token, const QByteArray& key, const QString& room, qint64 nowSeconds,
                            RoomTokenClaims* claims)
{
    if (!token.startsWith(kPrefix) || token.size() > 4096)
        return TokenCheck::Malformed;
    // sizeof counts the closing zero byte, so 6 - 1 = 5 skips just "orv1.". The base64url alphabet
    // has no dot, so a well-formed rest splits into exactly two parts.
    const QList<QByteArray> parts = token.mid(int(sizeof kPrefix) - 1).split('.');
    QByteArray payload, mac;
    if (parts.size() != 2 || !decode(parts[0], &payload) || !decode(parts[1], &mac))
        return TokenCheck::Malformed;
    if (key.size() != kRoomKeyBytes || sodium_init() < 0)
        return TokenCheck::BadSignature;
    const QByteArray expected = mac_of(payload, key);
    // sodium_memcmp needs equal lengths, hence the size test first; its time does not depend on
    // where the bytes differ.
    if (mac.size() != expected.size() || sodium_memcmp(mac.constData(), expected.constData(), size_t(mac.size())) != 0)
        return TokenCheck::BadSignature;

    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    const QJsonObject object = doc.object();
    const QJsonValue uid = object.value("uid"), name = object.value("name"), in = object.value("room"),
                     exp = object.value("exp");
    if (!doc.isObject() || !uid.isString() || uid.toString().isEmpty() || !name.isString() || !in.isString() ||
        in.toString().isEmpty() || !exp.isDouble())
        return TokenCheck::Malformed;
    // exp is the first second at which the token no longer counts: exp 100 at nowSeconds 100 gives
    // Expired.
    if (exp.toDouble() <= double(nowSeconds))
        return TokenCheck::Expired;
    if (!room.isEmpty() && in.toString() != QLatin1String("*") && in.toString() != room)
        return TokenCheck::OtherRoom;
    if (claims) {
        claims->uid = uid.toString();
        claims->name = name.toString();
        claims->room = in.toString();
        claims->exp = qint64(exp.toDouble());
    }
    return TokenCheck::Valid;
}

bool read_room_key(const QString& path, QByteArray* key, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the room key ") + path;
        return false;
    }
    // Asking for one byte more than needed shows up a longer file: 33 bytes back means too long,
    // without reading the rest.
    const QByteArray bytes = file.read(kRoomKeyBytes + 1);
    if (bytes.size() != kRoomKeyBytes) {
        if (error)
            *error = QStringLiteral("the room key %1 must hold exactly %2 bytes").arg(path).arg(kRoomKeyBytes);
        return false;
    }
    *key = bytes;
    return true;
}

}  // namespace orvroom
