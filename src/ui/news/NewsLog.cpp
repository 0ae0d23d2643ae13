/*
 * Defines the logging category that the news view's messages go through.
 */
#include "NewsLog.h"

Q_LOGGING_CATEGORY(lcNewsView, "quillfen.news")
