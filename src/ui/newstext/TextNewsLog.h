#pragma once

#include <QLoggingCategory>

// The text news view's messages, under the main window's category for the news area.
Q_DECLARE_LOGGING_CATEGORY(lcTextNewsView)
