#pragma once

#include <QLoggingCategory>

// What the engine catches and reports: library errors, refused moves, the
// listening outcome. Raise its detail with QT_LOGGING_RULES="quillfen.engine.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
