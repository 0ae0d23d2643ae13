#pragma once

#include <QTranslator>

// Chinese for the few texts of Qt 6 that Debian's Qt catalogues (made for
// Qt 5's contexts) do not translate, so that no English word is left in the
// file dialogs: the kind column ("Folder", "Drive", "%1 File").
class CMissingQtTexts : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
