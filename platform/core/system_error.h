#pragma once
// Windows system error codes and their message texts, for callers that
// branch on or show those codes. errno values map to the nearest code.

#include <QtCore/QString>

namespace SystemError {

constexpr int kSuccess = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kInvalidData = 13;
constexpr int kOutOfMemory = 14;
constexpr int kNotReady = 21;
constexpr int kNotSameDevice = 17;
constexpr int kWriteProtect = 19;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kHandleEof = 38;
constexpr int kNotSupported = 50;
constexpr int kFileExists = 80;
constexpr int kInvalidParameter = 87;
constexpr int kBrokenPipe = 109;
constexpr int kDiskFull = 112;
constexpr int kInsufficientBuffer = 122;
constexpr int kInvalidName = 123;
constexpr int kDirNotEmpty = 145;
constexpr int kBusy = 170;
constexpr int kAlreadyExists = 183;
constexpr int kFilenameExcedRange = 206;
constexpr int kOperationAborted = 995;
constexpr int kNoUnicodeTranslation = 1113;
constexpr int kCancelled = 1223;
constexpr int kTimeout = 1460;

int FromErrno(int err);
// The code's message in Japanese, as the program's own texts are, with a
// trailing CR LF; empty for a code without a message.
QString Message(int code);

// The calling thread's last error as set by the platform layer (0 when none).
int LastError();
void SetLastError(int code);

}  // namespace SystemError
