/*
 * Makes Simplified Chinese the default locale and installs the Qt catalogues for it, with
 * CMissingQtTexts on top when the base catalogue was found.
 */
#include "QtTranslations.h"

#include "MissingQtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QLocale CQtTranslations::ProgramLocale()
{
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

bool CQtTranslations::InstallChinese(QCoreApplication* application, const QString& folder)
{
    const QLocale locale = ProgramLocale();
    QLocale::setDefault(locale);
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    bool baseLoaded = false;
    // qtbase: standard buttons, file dialogs, message boxes; qtwebengine: the engine's own texts.
    for (const char* catalogue : {"qtbase", "qtwebengine"}) {
        // The application is the parent, so an installed translator lives as long as the
        // application does; one that loaded nothing is deleted at once.
        auto* translator = new QTranslator(application);
        if (translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), from)) {
            application->installTranslator(translator);
            // The result depends on qtbase alone: when just the qtwebengine catalogue is missing,
            // the function still returns true.
            if (qstrcmp(catalogue, "qtbase") == 0) baseLoaded = true;
        } else {
            delete translator;
        }
    }
    // Last installed, asked first: only what the catalogues lack.
    if (baseLoaded) application->installTranslator(new CMissingQtTexts(application));
    return baseLoaded;
}
