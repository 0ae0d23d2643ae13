#pragma once

#include <QString>

class QFont;

// The program's own page for the news area while the news page cannot be
// loaded: 'title' and one quiet line, centred on white in 'font'.
QString NewsUnavailablePage(const QString& title, const QFont& font);
