#include "TextNewsLog.h"

Q_LOGGING_CATEGORY(lcTextNewsView, "quillfen.news")
