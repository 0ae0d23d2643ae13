/*
 * Supplies Chinese for a small table of Qt texts, matched exactly by context and source text.
 */
#include "MissingQtTexts.h"

#include "Utf8Text.h"

#include <cstring>

namespace {
struct Text {
    const char* context;
    const char* source;
    const char8_t* chinese;
};

constexpr Text kTexts[] = {
    {"QAbstractFileIconProvider", "Folder", u8"文件夹"},
    {"QAbstractFileIconProvider", "Drive", u8"驱动器"},
    {"QAbstractFileIconProvider", "Unknown", u8"未知"},
    {"QAbstractFileIconProvider", "File", u8"文件"},
    {"QAbstractFileIconProvider", "%1 File", u8"%1 文件"},
};
}  // namespace

QString CMissingQtTexts::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText) return QString();
    for (const Text& text : kTexts) {
        if (std::strcmp(context, text.context) == 0 && std::strcmp(sourceText, text.source) == 0) {
            return Utf8(text.chinese);
        }
    }
    // A null string means "no translation here": Qt then asks the next installed translator, so
    // the catalogues still answer for the texts outside the table.
    return QString();
}
