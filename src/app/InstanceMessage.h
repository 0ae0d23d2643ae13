#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a second start tells the running instance over the local socket.
// On the wire: one UTF-8 line, "activate\n" or "open <file>\n", at most
// MaxBytes long including the line feed. Anything else is ignored.
struct InstanceMessage {
    enum class Kind { Activate, Open };
    Kind kind = Kind::Activate;
    QString file;  // for Open

    static constexpr int MaxBytes = 4096;

    static InstanceMessage Activate() { return {Kind::Activate, {}}; }
    static InstanceMessage Open(const QString& file) { return {Kind::Open, file}; }

    // The line to send, or an empty array when the message cannot be sent
    // (an empty or too long file name, control characters).
    QByteArray Encode() const;
    // Parses one complete line including its line feed. Strict: exact
    // keywords, valid UTF-8, no control characters, no more than MaxBytes.
    static std::optional<InstanceMessage> Parse(const QByteArray& line);

    bool operator==(const InstanceMessage&) const = default;
};
