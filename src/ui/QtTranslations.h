#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// Qt's own texts in Simplified Chinese, like the program's: the buttons of
// message boxes (确定, 取消), the file and folder dialogs, the web engine's
// own texts. Whatever the system's locale, Chinese (China) becomes the
// default locale, which the web engine takes as its language (zh-CN).
class CQtTranslations {
public:
    // Installs Qt's Simplified Chinese catalogues from 'folder' (empty: Qt's
    // own translations folder) on 'application'. False when Qt's base
    // catalogue is not there: the program goes on with English Qt texts.
    static bool InstallChinese(QCoreApplication* application, const QString& folder = QString());

    // The locale the program runs in.
    static QLocale ProgramLocale();
};
