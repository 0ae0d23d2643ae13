/*
 * Both conversions carry the text's length, so embedded null characters survive.
 */
#include "TextConvert.h"

std::string WideToNarrow(const QString& text)
{
    return text.toStdString();  // UTF-8
}

QString NarrowToWide(const std::string& text)
{
    return QString::fromStdString(text);  // from UTF-8
}
