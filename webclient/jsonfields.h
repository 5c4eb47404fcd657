// Typed reads of reply members. A member counts as present when it exists and is
// not null; a present member of the wrong JSON type counts as missing, so no read
// can throw. Every failed required read leaves the missing-key text in *error.
#pragma once

#include <QString>
#include <QVector>

#include <json/value.h>

namespace jsonfields {

// "协议版本不匹配，缺少关键字<key>!"
QString missing_key_text(const char* key);

// Parses the whole body; false for anything that is not JSON (never throws).
bool parse_root(const QString& body, Json::Value* root);

// The member, or nullptr when value is no object or the member is missing or null.
const Json::Value* member(const Json::Value& value, const char* key);

bool has(const Json::Value& value, const char* key);

// Required members: false (with the missing-key text) when missing or mistyped.
bool read_int(const Json::Value& obj, const char* key, int* field, QString* error);
bool read_bool(const Json::Value& obj, const char* key, bool* field, QString* error);
bool read_text(const Json::Value& obj, const char* key, QString* field, QString* error);
// An integer of any width kept as its decimal text.
bool read_id_text(const Json::Value& obj, const char* key, QString* field, QString* error);

// Optional members: the field is left alone when missing or mistyped.
void read_optional_int(const Json::Value& obj, const char* key, int* field);
void read_optional_bool(const Json::Value& obj, const char* key, bool* field);
void read_optional_text(const Json::Value& obj, const char* key, QString* field);
// Appends the text elements of an optional array, in order; other elements are skipped.
void read_optional_texts(const Json::Value& obj, const char* key, QVector<QString>* field);

QString to_qstring(const Json::Value& text);

}  // namespace jsonfields
