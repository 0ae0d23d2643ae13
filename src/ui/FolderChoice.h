#pragma once

#include <QString>

#include <optional>

class QWidget;

// The choice of the download folder: the picker, asked again until it gives
// a folder with a path, and the download-folder rule applied to what the
// user chose or what was stored, each refusal said in a message.
class CFolderChoice {
public:
    explicit CFolderChoice(QWidget* owner) : m_owner(owner) {}

    // The folder to download into when the program starts: the stored one
    // when it can take the payload (made when missing), otherwise the user's
    // pick, asked again until one can. Nothing when the user cancels.
    std::optional<QString> ForStart(const QString& stored) const;

    // Whether a folder the user chose can take the payload (made when
    // missing); false after saying why not.
    bool Usable(const QString& folder) const;

    // Asks until a folder with a path is chosen; false on cancel.
    static bool Browse(QString& folder, const QString& title);
    // The picker's title: "请选择下载保存的位置".
    static QString Prompt();

private:
    QWidget* m_owner;
};
