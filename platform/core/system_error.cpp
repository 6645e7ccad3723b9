/*
 * Translates errno values into Windows system error codes, turns such codes into Japanese message
 * texts, and keeps one last error per thread. The translation and the message lookup neither read
 * nor set the last error, so a caller that wants a translated code remembered passes it to
 * SetLastError itself.
 */
#include "platform/core/system_error.h"

#include <cerrno>

namespace SystemError {

// Several errno values share one code, EACCES, EPERM and EISDIR all giving 5, so the result cannot
// be turned back into the errno.
int FromErrno(int err)
{
    switch (err) {
        case 0:
            return kSuccess;
        // A missing parent folder also gives ENOENT, so it comes out as 2; 3 is left for a path
        // component that is not a folder.
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
            return kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kAccessDenied;
        case EROFS:
            return kWriteProtect;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EBADF:
        case ENOTTY:
            return kInvalidHandle;
        case ENOMEM:
            return kNotEnoughMemory;
        case EXDEV:
            return kNotSameDevice;
        // On Linux this equals EAGAIN, so a separate EAGAIN label would not compile. A
        // non-blocking flock on a file locked elsewhere comes out as 32.
        case EWOULDBLOCK:
            return kSharingViolation;
        case EEXIST:
            return kFileExists;
        case EINVAL:
            return kInvalidParameter;
        case EPIPE:
            return kBrokenPipe;
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        case ENAMETOOLONG:
            return kFilenameExcedRange;
        case ENOTEMPTY:
            return kDirNotEmpty;
        case EBUSY:
            return kBusy;
        case ECANCELED:
            return kOperationAborted;
        case ETIMEDOUT:
            return kTimeout;
        case ENOTSUP:
            return kNotSupported;
        case EILSEQ:
            return kNoUnicodeTranslation;
        // Anything not listed, EIO and EINTR among them, becomes 1 and not 0, so a failure cannot
        // read as success.
        default:
            return kInvalidFunction;
    }
}

QString Message(int code)
{
    const char* text = nullptr;  // UTF-8
    switch (code) {
        case kSuccess:
            text = "この操作を正しく終了しました。";
            break;
        case kInvalidFunction:
            text = "ファンクションが間違っています。";
            break;
        case kFileNotFound:
            text = "指定されたファイルが見つかりません。";
            break;
        case kPathNotFound:
            text = "指定されたパスが見つかりません。";
            break;
        case kTooManyOpenFiles:
            text = "開いているファイルが多すぎて、ファイルを開けません。";
            break;
        case kAccessDenied:
            text = "アクセスが拒否されました。";
            break;
        case kInvalidHandle:
            text = "ハンドルが無効です。";
            break;
        case kNotEnoughMemory:
            text = "このコマンドを実行するのに十分なメモリがありません。";
            break;
        case kInvalidData:
            text = "データが無効です。";
            break;
        case kOutOfMemory:
            text = "この操作を完了するのに十分なメモリがありません。";
            break;
        case kNotReady:
            text = "デバイスの準備ができていません。";
            break;
        case kNotSameDevice:
            text = "別のファイルシステムへはファイルを移動できません。";
            break;
        case kWriteProtect:
            text = "書き込み禁止のメディアです。";
            break;
        case kSharingViolation:
            text = "別のプロセスが使用中のため、ファイルにアクセスできません。";
            break;
        case kLockViolation:
            text = "別のプロセスがファイルの一部をロックしているため、アクセスできません。";
            break;
        case kHandleEof:
            text = "ファイルの終わりに達しました。";
            break;
        case kNotSupported:
            text = "この要求はサポートされていません。";
            break;
        case kFileExists:
            text = "ファイルが既に存在します。";
            break;
        case kInvalidParameter:
            text = "パラメーターが間違っています。";
            break;
        case kBrokenPipe:
            text = "接続先が閉じられました。";
            break;
        case kDiskFull:
            text = "ディスクに十分な空き領域がありません。";
            break;
        case kInsufficientBuffer:
            text = "システムコールに渡されたデータ領域が小さすぎます。";
            break;
        case kInvalidName:
            text = "ファイル名またはフォルダー名が正しくありません。";
            break;
        case kDirNotEmpty:
            text = "フォルダーが空ではありません。";
            break;
        case kBusy:
            text = "要求されたリソースは使用中です。";
            break;
        case kAlreadyExists:
            text = "既に存在するファイルは作成できません。";
            break;
        case kFilenameExcedRange:
            text = "ファイル名が長すぎます。";
            break;
        case kOperationAborted:
            text = "スレッドの終了またはアプリケーションの要求によって入出力操作が中止されました。";
            break;
        case kNoUnicodeTranslation:
            text = "この Unicode 文字に対応する文字が対象の文字コードにありません。";
            break;
        case kCancelled:
            text = "操作はユーザーによって取り消されました。";
            break;
        case kTimeout:
            text = "タイムアウトになりました。";
            break;
        // Returning here keeps text from being null below and an unknown code from giving a bare
        // CR LF. Code 0 is not such a case: success has a text of its own.
        default:
            return QString();
    }
    return QString::fromUtf8(text) + QStringLiteral("\r\n");
}

namespace {
// Each thread starts at 0 and sees only its own value, so no lock is needed, but an error set on a
// worker thread has to be handed over to be seen elsewhere.
thread_local int t_lastError = 0;
}

int LastError() { return t_lastError; }
// The code is stored unchecked and stays until the next call on this thread. Reading does not
// clear it, so an older error stands until 0 is set.
void SetLastError(int code) { t_lastError = code; }

}  // namespace SystemError
