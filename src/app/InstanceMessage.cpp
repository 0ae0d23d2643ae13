/*
 * Turns messages into wire lines and back under the same limits, so whatever Encode yields, Parse
 * accepts.
 */
#include "InstanceMessage.h"

#include <QStringDecoder>

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kOpenPrefix = QByteArrayLiteral("open ");

// Covers line feeds too, which would otherwise end the message early.
bool HasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    }
    return false;
}
}  // namespace

QByteArray InstanceMessage::Encode() const
{
    QByteArray line;
    if (kind == Kind::Activate) {
        line = kActivate;
    } else {
        if (file.isEmpty() || HasControlCharacters(file)) return {};
        line = kOpenPrefix + file.toUtf8();
    }
    line += '\n';
    // The limit counts bytes, not characters: "open " and the line feed leave 4090 for the name.
    return line.size() <= MaxBytes ? line : QByteArray();
}

std::optional<InstanceMessage> InstanceMessage::Parse(const QByteArray& line)
{
    if (line.size() > MaxBytes || !line.endsWith('\n')) return std::nullopt;
    const QByteArray body = line.chopped(1);
    if (body.contains('\n')) return std::nullopt;
    if (body == kActivate) return Activate();
    if (!body.startsWith(kOpenPrefix)) return std::nullopt;

    const QByteArray utf8 = body.mid(kOpenPrefix.size());
    // Stateless makes a sequence cut off at the end an error instead of being held back for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString file = decoder(utf8);
    if (decoder.hasError() || file.isEmpty() || HasControlCharacters(file)) return std::nullopt;
    return Open(file);
}
