#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The Latin words in a text the user reads, once the given paths (which may
// be spelled in any letters) are taken out: every other word the user reads
// is Chinese, except the fixed "Peers" and "MD5".
inline QStringList LatinWordsIn(QString text, const QStringList& paths = {})
{
    for (const QString& path : paths) text.remove(path);
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]*"));
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString match = it.next().captured();
        if (match != QLatin1String("Peers") && match != QLatin1String("MD5")) found << match;
    }
    return found;
}
