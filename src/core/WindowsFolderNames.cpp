#include "WindowsFolderNames.h"

#include <QStringList>

namespace {
bool IsReserved(const QString& name)
{
    // Windows looks at the part before the first dot, trailing spaces dropped.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' '))) base.chop(1);
    base = base.toUpper();
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(base)) return true;
    if (base.size() != 4 || !(base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar digit = base.at(3);
    // COM1-COM9, LPT1-LPT9 and the superscript ¹ ² ³ that Windows takes for digits.
    return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00b9) ||
           digit == QChar(0x00b2) || digit == QChar(0x00b3);
}

bool HasForbiddenCharacter(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20) return true;
        switch (c.unicode()) {
        case '<': case '>': case ':': case '"': case '|': case '?': case '*': return true;
        default: break;
        }
    }
    return false;
}
}  // namespace

std::optional<CWindowsFolderNames::Finding> CWindowsFolderNames::Check(const QString& folder)
{
    QString path = folder;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QStringList names = path.split(QLatin1Char('\\'));
    if (path.startsWith(QLatin1String("\\\\"))) {
        // A network path: "", "", server, share, names...
        names = names.mid(4);
    } else if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()) {
        names.removeFirst();  // the drive
    }
    for (const QString& name : std::as_const(names)) {
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
        if (HasForbiddenCharacter(name)) return Finding{Problem::ForbiddenCharacter, name};
        if (IsReserved(name)) return Finding{Problem::ReservedName, name};
        if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
            return Finding{Problem::TrailingDotOrSpace, name};
    }
    return std::nullopt;
}

int CWindowsFolderNames::MaxFolderChars(const QString& installerName)
{
    return MaxPathChars - 1 - static_cast<int>(installerName.size());
}
