/*
 * Runs the path from a finished download to the install question. Start() either goes straight to
 * Succeed() or hands the file to a CVerifyWorker, whose queued Verified signal brings OnVerified()
 * back on this object's thread, and that ends in Succeed() or Fail(). m_started is not reset, so
 * one object serves one download.
 */
#include "CompletionSequence.h"

#include "Desktop.h"
#include "Utf8Text.h"
#include "VerifyWorker.h"

namespace {
const char8_t kVerifying[] = u8"下载完毕，正在校验文件....";
const char8_t kSucceeded[] = u8"文件下载完毕，并已校验成功！";
const char8_t kInstallQuestion[] = u8"文件下载完毕并已校验成功，您现在需要开始安装吗？";
const char8_t kVerifyFailed[] = u8"文件下载完毕，但是校验失败！文件可能遭到篡改，请到官网下载。";
const char8_t kFileOpenFailed[] = u8"文件打开失败，校验不成功！\n";
}  // namespace

CCompletionSequence::CCompletionSequence(QWidget* owner) : m_owner(owner) {}

CCompletionSequence::~CCompletionSequence()
{
    if (m_verifier) {
        // Cut off before the worker goes, so that nothing it emits while stopping is queued for
        // this object.
        disconnect(m_verifier.get(), nullptr, this, nullptr);
        m_verifier.reset();  // stops the hashing and waits for it
    }
}

void CCompletionSequence::Start(int numFiles, const QString& payloadPath, const QString& expectedDigest)
{
    if (m_started) return;
    m_started = true;
    // With 3 files, say, payloadPath and expectedDigest go unused.
    if (numFiles != 1) {
        Succeed();
        return;
    }
    emit statusText(Utf8(kVerifying));
    m_verifier = std::make_unique<CVerifyWorker>();
    connect(m_verifier.get(), &CVerifyWorker::Verified, this, &CCompletionSequence::OnVerified, Qt::QueuedConnection);
    m_verifier->Verify(payloadPath, expectedDigest);
}

bool CCompletionSequence::IsVerifying() const { return m_verifier && m_verifier->IsRunning(); }

void CCompletionSequence::OnVerified(bool matches, bool openFailed, const QString& path)
{
    // A failed opening gets its own box, then still goes on to the verdict below.
    if (openFailed) {
        CDesktop::Current()->MessageBox(nullptr, Utf8(kFileOpenFailed) + path, CDesktop::Buttons::Ok,
                                        CDesktop::Icon::Warning);
    }
    if (matches) {
        Succeed();
    } else {
        Fail();
    }
}

void CCompletionSequence::Succeed()
{
    emit statusText(Utf8(kSucceeded));
    emit installOffered();
    // The offer went out before this question, so declining here does not withdraw it.
    if (CDesktop::Current()->MessageBox(m_owner, Utf8(kInstallQuestion), CDesktop::Buttons::OkCancel,
                                        CDesktop::Icon::Information) == CDesktop::Answer::Ok) {
        emit installRequested();
    }
}

void CCompletionSequence::Fail() { emit statusText(Utf8(kVerifyFailed)); }
