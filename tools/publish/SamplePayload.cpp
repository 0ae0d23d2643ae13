/*
 * Builds the payload from the script's bytes followed by pseudo-random filler made in blocks of up
 * to 1 MiB. Everything goes through a QSaveFile, so the target appears only with commit(), and a
 * failed write leaves an earlier file there untouched.
 */
#include "SamplePayload.h"

#include <QFile>
#include <QSaveFile>

#include <cstdint>
#include <vector>

// The script below spells the same name out in its own text; the two have to change together.
QString SampleInstallerMarkerName() { return QStringLiteral("sample-installer-ran.txt"); }

QByteArray SampleInstallerScript()
{
    return QByteArrayLiteral(
        "#!/bin/sh\n"
        "# Brantoria sample installer: the Quillfen demo payload.\n"
        "# It records that it ran, says so, and stops before the filler below.\n"
        "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
        "echo \"ran $(date -u +%Y-%m-%dT%H:%M:%SZ) in $(pwd)\" >> \"$here/sample-installer-ran.txt\"\n"
        "echo \"Brantoria sample installer ran in $here\"\n"
        "if [ -n \"$DISPLAY\" ] && command -v xmessage >/dev/null 2>&1; then\n"
        "  xmessage -center -timeout 10 \"Brantoria sample installer ran in $here\" >/dev/null 2>&1 &\n"
        "fi\n"
        "exit 0\n");
}

Result<void, QString> WriteSamplePayload(const QString& path, qint64 size)
{
    const QByteArray script = SampleInstallerScript();
    // A size equal to the script's is allowed: the filler loop then never runs.
    if (size < script.size())
        return Fail(QStringLiteral("the sample payload needs at least %1 bytes").arg(script.size()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Fail(file.errorString());
    file.write(script);
    // splitmix64 from a fixed seed: fast, and the same bytes on every machine.
    std::uint64_t state = 0x5175696c6c66656eULL;
    std::vector<char> block(1 << 20);
    for (qint64 left = size - script.size(); left > 0;) {
        const qint64 count = std::min<qint64>(left, qint64(block.size()));
        for (qint64 i = 0; i < count; i += 8) {
            std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            z ^= z >> 31;
            // Takes the lowest byte first by shifting, so the machine's byte order does not
            // matter. The bound on count cuts the last word: with count 13 the word at i = 8 fills
            // only bytes 8 to 12.
            for (int b = 0; b < 8 && i + b < count; ++b) block[std::size_t(i + b)] = char(z >> (8 * b));
        }
        if (file.write(block.data(), count) != count) return Fail(file.errorString());
        left -= count;
    }
    if (!file.commit()) return Fail(file.errorString());
    // Done after commit(), since path names the new file only from then on.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return {};
}
