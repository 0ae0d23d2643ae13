/*
 * Defines the engine's log category, whose debug messages stay off by default.
 */
#include "EngineLog.h"

Q_LOGGING_CATEGORY(lcEngine, "quillfen.engine", QtInfoMsg)
