#pragma once

#include <QString>

class QFont;

// The program's own page for a news view that draws pages itself, while the
// news page cannot be loaded: 'title' and one quiet line, centred on white
// in 'font' (the view centres it from top to bottom).
QString TextNewsQuietPage(const QString& title, const QFont& font);
