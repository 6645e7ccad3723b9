#include "platform/core/system_error.h"

#include <cerrno>

namespace SystemError {

int FromErrno(int err)
{
    switch (err) {
        case 0:
            return kSuccess;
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
            return kInvalidHandle;
        case ENOMEM:
            return kNotEnoughMemory;
        case EXDEV:
            return kNotSameDevice;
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
        default:
            return kInvalidFunction;
    }
}

QString Message(int code)
{
    const char* text = nullptr;
    switch (code) {
        case kSuccess:
            text = "The operation completed successfully.";
            break;
        case kInvalidFunction:
            text = "Incorrect function.";
            break;
        case kFileNotFound:
            text = "The system cannot find the file specified.";
            break;
        case kPathNotFound:
            text = "The system cannot find the path specified.";
            break;
        case kTooManyOpenFiles:
            text = "The system cannot open the file.";
            break;
        case kAccessDenied:
            text = "Access is denied.";
            break;
        case kInvalidHandle:
            text = "The handle is invalid.";
            break;
        case kNotEnoughMemory:
            text = "Not enough memory resources are available to process this command.";
            break;
        case kInvalidData:
            text = "The data is invalid.";
            break;
        case kOutOfMemory:
            text = "Not enough memory resources are available to complete this operation.";
            break;
        case kNotReady:
            text = "The device is not ready.";
            break;
        case kNotSameDevice:
            text = "The system cannot move the file to a different disk drive.";
            break;
        case kWriteProtect:
            text = "The media is write protected.";
            break;
        case kSharingViolation:
            text = "The process cannot access the file because it is being used by another process.";
            break;
        case kLockViolation:
            text =
                "The process cannot access the file because another process has locked a portion of the "
                "file.";
            break;
        case kHandleEof:
            text = "Reached the end of the file.";
            break;
        case kNotSupported:
            text = "The request is not supported.";
            break;
        case kFileExists:
            text = "The file exists.";
            break;
        case kInvalidParameter:
            text = "The parameter is incorrect.";
            break;
        case kBrokenPipe:
            text = "The pipe has been ended.";
            break;
        case kDiskFull:
            text = "There is not enough space on the disk.";
            break;
        case kInsufficientBuffer:
            text = "The data area passed to a system call is too small.";
            break;
        case kInvalidName:
            text = "The filename, directory name, or volume label syntax is incorrect.";
            break;
        case kDirNotEmpty:
            text = "The directory is not empty.";
            break;
        case kBusy:
            text = "The requested resource is in use.";
            break;
        case kAlreadyExists:
            text = "Cannot create a file when that file already exists.";
            break;
        case kFilenameExcedRange:
            text = "The filename or extension is too long.";
            break;
        case kOperationAborted:
            text =
                "The I/O operation has been aborted because of either a thread exit or an application "
                "request.";
            break;
        case kNoUnicodeTranslation:
            text = "No mapping for the Unicode character exists in the target multi-byte code page.";
            break;
        case kCancelled:
            text = "The operation was canceled by the user.";
            break;
        case kTimeout:
            text = "This operation returned because the timeout period expired.";
            break;
        default:
            return QString();
    }
    return QString::fromLatin1(text) + QStringLiteral("\r\n");
}

namespace {
thread_local int t_lastError = 0;
}

int LastError() { return t_lastError; }
void SetLastError(int code) { t_lastError = code; }

}  // namespace SystemError
