/*
 * Starts the program through Qt with an empty argument list.
 */
#include "DetachedStart.h"

#include <QProcess>

bool StartDetachedProgram(const QString& program, const QString& workingFolder)
{
    return QProcess::startDetached(program, {}, workingFolder);
}
