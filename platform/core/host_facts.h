#pragma once
// Facts about the machine and the user that the system branches on, read
// from Linux in place of the Windows calls (user and computer names, memory
// status, the version the program is told it runs on, screen DPI, the
// user's language and date patterns).

#include <cstdint>

#include <QtCore/QString>

namespace HostFacts {

// The login name (GetUserName).
QString UserName();
// The host name without its domain (GetComputerName).
QString ComputerName();

// GlobalMemoryStatusEx, from /proc/meminfo. The "virtual" figures, which a
// 64-bit Windows process sees as its whole address space (terabytes), are
// the memory a Linux process can really get: available virtual is
// MemAvailable (what the renderer sizes its off-screen bitmaps from) and
// total virtual is MemTotal + SwapTotal.
struct MemoryStatus {
    uint32_t memoryLoad = 0;  // percent of physical memory in use
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0;
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availVirtual = 0;
};
// False when /proc/meminfo cannot be read (the figures then come from
// sysinfo(), which knows no "available" and reports free memory instead).
bool QueryMemoryStatus(MemoryStatus& out);

// The Windows version the program is told it runs on: Windows 10 desktop
// (10.0, NT platform, workstation product). Its branches (drawing limits,
// face colours) take the Windows 10 paths.
struct OsVersion {
    uint32_t major = 10;
    uint32_t minor = 0;
    uint32_t build = 19045;
    uint32_t platformId = 2;  // VER_PLATFORM_WIN32_NT
    uint8_t productType = 1;  // VER_NT_WORKSTATION
    uint16_t servicePackMajor = 0;
};
OsVersion ReportedOsVersion();

// The screen's logical DPI. Set once by the user-interface layer from the
// primary screen at start-up (this layer has no screen); 96 until then.
int ScreenDpi();
void SetScreenDpi(int dpi);

// GetUserDefaultLangID: 0x0411 for a Japanese user locale, else the
// primary language's id (0x0409 for English and anything unknown).
uint16_t UserDefaultLangId();
bool IsJapaneseUser();

// The user locale's long date and time patterns, in the Windows picture
// syntax (d, dd, ddd, dddd, M..MMMM, yy, yyyy, h/H, mm, ss, tt, quoted
// literals), which Qt's patterns share for these letters; Qt's "AP"/"ap"
// become "tt".
QString UserLongDatePattern();
QString UserTimePattern();

// Seconds since 1970-01-01 UTC.
int64_t UnixTimeNow();

}  // namespace HostFacts
