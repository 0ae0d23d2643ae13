/*
 * Fills files with repeatable pseudo-random bytes and computes a file's MD5 independently of the
 * code under test, so that a test can compare the two digests.
 */
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <vector>

bool WriteTestFile(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QRandomGenerator random(seed);
    std::vector<quint32> words(16384);
    for (qint64 left = size; left > 0;) {
        random.fillRange(words.data(), words.size());
        // The last block is cut to what is left: the buffer holds 16384 * 4 = 65536 bytes, so a
        // size of 65537 takes a second pass of 1 byte.
        const qint64 chunk = std::min<qint64>(left, qint64(words.size() * sizeof(quint32)));
        if (file.write(reinterpret_cast<const char*>(words.data()), chunk) != chunk) return false;
        left -= chunk;
    }
    // Brings out a write error that buffering had held back.
    return file.flush();
}

QString ReferenceMd5(const QString& path)
{
#ifdef Q_OS_WIN
    // No md5sum there (and a Linux one cannot be watched from under Wine):
    // Qt's own MD5, code apart from ours, is the reference.
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return QString();
    return QString::fromLatin1(hash.result().toHex());
#else
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {path});
    if (!md5sum.waitForFinished(120000) || md5sum.exitStatus() != QProcess::NormalExit || md5sum.exitCode() != 0) {
        return QString();
    }
    // The file name follows the 32 hex digits.
    return QString::fromLatin1(md5sum.readAllStandardOutput().left(32));
#endif
}
