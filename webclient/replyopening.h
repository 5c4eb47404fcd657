// The opening that every reply parser shares: the body must be a JSON document
// with an integer "ret", and a failed parse never leaves ret at 0.
#pragma once

#include "webclient/jsonfields.h"

#include <QString>

#include <json/value.h>

namespace replyopening {

// Marks the record failed (ret -1 unless the reply's own non-zero code is in it);
// returns false.
template <class Record>
bool failed(Record* out)
{
    if (out->ret == 0)
        out->ret = -1;
    return false;
}

// The same with text in *error.
template <class Record>
bool failed(Record* out, QString* error, const char* text)
{
    if (error)
        *error = QString::fromUtf8(text);
    return failed(out);
}

// Parses the body into *root and reads "ret"; false with the record failed when
// either is missing. unreadable: the parser's own text for a body that is no JSON.
template <class Record>
bool open_reply(const QString& json, Json::Value* root, Record* out, QString* error, const char* unreadable)
{
    if (!jsonfields::parse_root(json, root))
        return failed(out, error, unreadable);
    if (!jsonfields::read_int(*root, "ret", &out->ret, error))
        return failed(out);
    return true;
}

// open_reply, then "msg", required whatever "ret" is.
template <class Record>
bool open_reply_msg(const QString& json, Json::Value* root, Record* out, QString* error, const char* unreadable)
{
    if (!open_reply(json, root, out, error, unreadable) || !jsonfields::read_text(*root, "msg", &out->msg, error))
        return failed(out);
    return true;
}

}  // namespace replyopening
