#pragma once
// Operating-system facts the program branches on, and small shared system
// services: date and time texts, system error texts, registering the
// document file type with the desktop, a bounded message pump, the
// Japanese-language test, heap and "global" blocks, the clipboard and
// unique ids.
//
// The version flags answer as a current Windows desktop would (Windows 10),
// so that every later branch takes its modern path on Linux.

#include <cstddef>
#include <cstdint>

#include <QtCore/QDateTime>
#include <QtCore/QString>

struct ZuMemoryStatus {
    uint32_t memoryLoad = 0;  // percent in use
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0;  // RAM + swap
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availVirtual = 0;
};

// What the platform reports about its version.
struct ZuVersionFacts {
    static constexpr uint32_t kWin9x = 1;  // VER_PLATFORM_WIN32_WINDOWS
    static constexpr uint32_t kNT = 2;     // VER_PLATFORM_WIN32_NT
    uint32_t platformId = kNT;
    uint32_t major = 10;
    uint32_t minor = 0;
    uint32_t servicePackMajor = 0;
    uint8_t productType = 1;  // 1 workstation, 2 domain controller, 3 server
};

struct ZuSysInfo {
    bool win9x = false;
    bool nt = false;
    bool nt5 = false;
    bool minor1or2 = false;
    bool vista = false;
    bool win7 = false;
    bool win10 = false;
    ZuMemoryStatus memory;    // the basic record
    ZuMemoryStatus memoryEx;  // the extended record
    bool memoryExValid = false;
};

// Registry roots for the file-type keys; both live in the per-user store.
enum class ZuRegRoot { ClassesRoot, CurrentUser };

namespace ZuSys {

// The process-wide record (filled by InitSystemInfo).
const ZuSysInfo& Info();
// The version flags for what a platform reports (the rules of the record).
ZuSysInfo VersionFlags(const ZuVersionFacts& facts);
// Fills the record: a Windows 10 desktop, and the memory status.
void InitSystemInfo();
// Refreshes the memory status from /proc/meminfo; true when the extended
// record is valid.
bool QueryMemoryStatus();
// Memory available for the program's own large buffers: the physical
// memory the kernel reports as available (Linux has no "virtual memory"
// figure of that meaning; 64-bit address space would be absurd here).
uint64_t GetAvailVirtualMemory();
int64_t Time();

// Long date in the settings' "DATEFORMAT"/"FMT" picture (default: the
// locale's long date); "DATEFORMAT"/"CAL" 4 uses the Japanese era.
QString FormatLongDate(const QDateTime& when);
QString FormatTime(const QDateTime& when);
// A time in a Windows time picture (h hh H HH m mm s ss t tt, '...').
QString FormatTimePicture(const QTime& time, const QString& picture);
// A date in a Windows date picture (d dd ddd dddd M MM MMM MMMM y yy yyyy
// g gg, '...' literals); altCalendar uses the Japanese era for g and y.
QString FormatDatePicture(const QDate& date, const QString& picture, bool altCalendar);
// The system's message for an error code (0: the last error), with its
// line end; empty when there is none.
QString FormatSystemError(int code);

// Registers the document type with the desktop: a shared-mime-info type
// for the extension and a desktop entry that opens it with the program,
// in the user's data folder. 1 when the open command was written.
int RegisterFileType(const QString& typeName, const QString& extension, int iconIndex,
                     const QString& programPath, int flags, QString& log);
// The MIME type the system registers for a document type name.
QString MimeTypeFor(const QString& typeName);
// Makes the desktop's cache of a data folder's part again with its tool
// ("update-mime-database" for mime, "update-desktop-database" for
// applications) when the tool is installed.
void RefreshDesktopCache(const QString& tool, const QString& folder);
void DeleteRegKeyTree(ZuRegRoot root, const QString& subkey);
// The same job under the name the TCP client's callers use: the key and
// everything below it; a missing key leaves nothing behind either.
void DeleteRegistryTree(ZuRegRoot parent, const QString& path);
int SetRegString(ZuRegRoot root, const QString& keyPath, const QString& text);

void PumpMessagesUpTo(int count);
void PumpMessages();

bool IsJapanese();
bool IsJapaneseUI();

uint64_t MakeUniqueId();
// Whole quarter hours from b to a (0 when b is later).
uint32_t QuarterHoursBetween(const QDateTime& a, const QDateTime& b);

// 1 when the clipboard took the text (needs the installed desktop).
int CopyTextToClipboard(const char16_t* text);
int SetClipboardText(const char16_t* text);

}  // namespace ZuSys

// A plain heap buffer that owns its storage.
struct ByteBuffer {
    void* data = nullptr;
    size_t size = 0;

    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { Free(); }

    // Null for size 0 (the buffer left as it was) or when memory is short
    // (the size then 0, so nobody trusts it).
    void* Alloc(size_t bytes, bool zero);
    void* AllocArray(size_t count, size_t elementSize);
    void Free();
    void Reset() { Free(); }
};

// A movable memory block with a lock count, where the system kept data
// for the clipboard and for other programs.
struct ZuGlobalBlock {
    uint32_t lockCount = 0;
    size_t size = 0;
    uint8_t* bytes = nullptr;
};
using ZuGlobal = ZuGlobalBlock*;

namespace ZuSys {

ZuGlobal GlobalAlloc(size_t size, bool zero);
void* GlobalLock(ZuGlobal block);
void GlobalUnlock(ZuGlobal block);
bool IsValidGlobal(ZuGlobal block);
// A new block (zeroed, then filled) with the same bytes; null for an
// invalid block.
ZuGlobal CopyGlobal(ZuGlobal block);
ZuGlobal CopyGlobalBlock(ZuGlobal block);
// Unlocks as often as it is locked, then frees; null does nothing.
void FreeGlobal(ZuGlobal block);
// The same through a pointer to the block's bytes.
void FreeGlobalPtr(void* bytes);
bool IsValid(const void* pointer);

}  // namespace ZuSys
