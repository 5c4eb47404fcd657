// Text between the meeting engine and the widgets: the engine keeps ids and names as
// UTF-8 in std::string, the widgets as QString.
#pragma once

#include <QString>

#include <string>

inline QString fromEngine(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

inline std::string toEngine(const QString& text)
{
    return text.toUtf8().toStdString();
}
