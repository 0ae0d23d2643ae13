#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CVerifyWorker;
class QWidget;

// What follows the download, once: the payload of one file is verified on a
// worker thread (several files count as done at once), the verdict goes to
// the status line, and on success the install button is offered and the user
// asked whether to install now. The sequence never touches a widget itself:
// it reports by signal, and its questions go through the desktop interface.
// Destroying it stops a running verification and waits for it; its verdict
// then never arrives.
class CCompletionSequence : public QObject {
    Q_OBJECT
public:
    explicit CCompletionSequence(QWidget* owner);
    ~CCompletionSequence() override;

    // Starts the sequence for the payload at 'payloadPath'; a second call
    // does nothing.
    void Start(int numFiles, const QString& payloadPath, const QString& expectedDigest);
    bool IsStarted() const { return m_started; }
    bool IsVerifying() const;

    // The verdicts, also reached directly for a payload of several files.
    void Succeed();
    void Fail();

signals:
    void statusText(const QString& text);
    void installOffered();
    void installRequested();

private:
    void OnVerified(bool matches, bool openFailed, const QString& path);

    QWidget* m_owner;
    std::unique_ptr<CVerifyWorker> m_verifier;
    bool m_started = false;
};
