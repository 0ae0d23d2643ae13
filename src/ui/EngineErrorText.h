#pragma once

#include "EngineError.h"

#include <QString>

// The engine's errors in the user's words.

// Why a download stopped, as a clause of the status line: "磁盘空间不足",
// "没有写入权限", ...; every kind has Chinese words of its own.
QString StopReasonText(const EngineError& error);

// Why the payload torrent could not be added, naming the torrent file.
QString AddFailedText(const EngineError& error);

// Why a move into 'targetFolder' did not happen.
QString MoveFailedText(const QString& targetFolder, const EngineError& error);
