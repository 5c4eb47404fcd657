// Small helpers beside the parsers: one text member of a JSON file, avatar colours.
#pragma once

#include <QString>

// Sets the text member key of the JSON object in the file at path (created empty
// when missing). Nothing is written when the content is no JSON object or null.
void write_json_value(const QString& path, const QString& key, const QString& value);

// The next of the four avatar background colours, in turn.
QString next_avatar_color();
