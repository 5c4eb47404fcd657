/*
 * Reads typed values out of parsed JSON replies. parse_root turns the body into a tree, and the
 * read functions then look up one key each through member(), which treats null as missing.
 * Required reads report failure through fail(), while optional ones silently keep the caller's
 * default.
 */
#include "webclient/jsonfields.h"

#include <json/reader.h>

#include <QByteArray>

namespace jsonfields {

namespace {

// Returns false so that a reader can set the error text and leave in one statement; error may be
// null.
bool fail(const char* key, QString* error)
{
    if (error)
        *error = missing_key_text(key);
    return false;
}

}  // namespace

QString missing_key_text(const char* key)
{
    return QString::fromUtf8("协议版本不匹配，缺少关键字%1!").arg(QString::fromUtf8(key));
}

bool parse_root(const QString& body, Json::Value* root)
{
    // Keeps the UTF-8 bytes alive while the reader walks the raw pointers.
    const QByteArray utf8 = body.toUtf8();
    try {
        Json::Reader reader;
        return reader.parse(utf8.constData(), utf8.constData() + utf8.size(), *root, false);
    } catch (...) {
        // The reader throws on documents nested deeper than its stack limit.
        *root = Json::Value();
        return false;
    }
}

const Json::Value* member(const Json::Value& value, const char* key)
{
    // find() raises an error on a value that is neither object nor null, so arrays and scalars are
    // turned away first.
    if (!value.isObject())
        return nullptr;
    const Json::Value* found = value.find(key, key + qstrlen(key));
    if (!found || found->isNull())
        return nullptr;
    // Points into value, so it is valid only while that tree lives unchanged.
    return found;
}

bool has(const Json::Value& value, const char* key)
{
    return member(value, key) != nullptr;
}

QString to_qstring(const Json::Value& text)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!text.isString() || !text.getString(&begin, &end))
        return QString();
    // Uses the stored length, so a text containing a zero character is not cut short.
    return QString::fromUtf8(begin, int(end - begin));
}

bool read_int(const Json::Value& obj, const char* key, int* field, QString* error)
{
    const Json::Value* v = member(obj, key);
    // isInt() also checks the range: 2147483648 fails here and reports the key as missing, while
    // 3.0 passes as 3. The field is untouched on failure.
    if (!v || !v->isInt())
        return fail(key, error);
    *field = v->asInt();
    return true;
}

bool read_bool(const Json::Value& obj, const char* key, bool* field, QString* error)
{
    const Json::Value* v = member(obj, key);
    if (!v || !v->isBool())
        return fail(key, error);
    *field = v->asBool();
    return true;
}

bool read_text(const Json::Value& obj, const char* key, QString* field, QString* error)
{
    const Json::Value* v = member(obj, key);
    if (!v || !v->isString())
        return fail(key, error);
    *field = to_qstring(*v);
    return true;
}

bool read_id_text(const Json::Value& obj, const char* key, QString* field, QString* error)
{
    const Json::Value* v = member(obj, key);
    if (!v)
        return fail(key, error);
    // Signed is tried first to cover negatives; 9223372036854775808 is one too large for it and
    // takes the unsigned branch. A quoted number is refused.
    if (v->isInt64())
        *field = QString::number(qlonglong(v->asInt64()));
    else if (v->isUInt64())
        *field = QString::number(qulonglong(v->asUInt64()));
    else
        return fail(key, error);
    return true;
}

void read_optional_int(const Json::Value& obj, const char* key, int* field)
{
    const Json::Value* v = member(obj, key);
    if (v && v->isInt())
        *field = v->asInt();
}

void read_optional_text(const Json::Value& obj, const char* key, QString* field)
{
    const Json::Value* v = member(obj, key);
    if (v && v->isString())
        *field = to_qstring(*v);
}

void read_optional_bool(const Json::Value& obj, const char* key, bool* field)
{
    const Json::Value* v = member(obj, key);
    if (v && v->isBool())
        *field = v->asBool();
}

void read_optional_texts(const Json::Value& obj, const char* key, QVector<QString>* field)
{
    const Json::Value* v = member(obj, key);
    // Entries already in the field stay; ["a", 1, "b"] adds a and b.
    if (!v || !v->isArray())
        return;
    for (Json::ArrayIndex i = 0; i < v->size(); ++i) {
        const Json::Value& item = (*v)[i];
        if (item.isString())
            field->append(to_qstring(item));
    }
}

}  // namespace jsonfields
