/*
 * Reports what the host says about itself, formats dates and times, registers a document type with
 * the Linux desktop and hands out heap blocks. Version flags and memory figures share one static
 * record: InitSystemInfo fills both, QueryMemoryStatus refreshes the memory part, and before that
 * readers see the defaults. Both formatters pass a Windows picture through WalkPicture and supply
 * only the meaning of the letters. Registration derives one MIME name, writes two files from it
 * and then has the desktop's tools rebuild their caches. A global block keeps its header directly
 * before its bytes, so it must come from GlobalAlloc and end in FreeGlobal or FreeGlobalPtr.
 */
#include "util/core/zu_sys.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <QtCore/QCalendar>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include "platform/core/host_facts.h"
#include "platform/core/posted_messages.h"
#include "platform/core/registry_store.h"
#include "platform/core/safe_save.h"
#include "platform/core/system_error.h"
#include "util/core/zu_desktop.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"

namespace {

// The only writable way to the record; code outside gets it const through Info. It is built on
// first use, so it does not depend on the order of static initialisation.
ZuSysInfo& Record()
{
    static ZuSysInfo info;
    return info;
}

// Japanese eras from their first day.
struct Era {
    int y, m, d;
    const char16_t* name;
    const char16_t* abbrev;
};
// Newest first: EraOf returns the first match, so a new era belongs at the top.
constexpr Era kEras[] = {
    {2019, 5, 1, u"令和", u"令"},  {1989, 1, 8, u"平成", u"平"},  {1926, 12, 25, u"昭和", u"昭"},
    {1912, 7, 30, u"大正", u"大"}, {1868, 1, 25, u"明治", u"明"},
};

// A first day already counts as the new era: 2019-05-01 gives 令和, 2019-04-30 falls through to 平成.
// Dates before 1868-01-25 have no entry and give null, which the caller must handle.
const Era* EraOf(const QDate& date)
{
    for (const Era& e : kEras)
        if (date >= QDate(e.y, e.m, e.d)) return &e;
    return nullptr;
}

// The width is a minimum: 5 at width 2 becomes "05", while a longer number is kept whole.
QString Padded(int v, int width) { return QStringLiteral("%1").arg(v, width, 10, QChar(u'0')); }

// A day or month of a date picture by the run of its letter: 1 the number,
// 2 two digits, 3 the short name, more the long one.
template <class Name>
QString NumberOrName(int value, qsizetype run, const Name& name)
{
    if (run == 1) return QString::number(value);
    if (run == 2) return Padded(value, 2);
    return name(run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
}

// The store keeps no cache, so a fresh one per call sees the user's file.
RegistryStore Registry() { return RegistryStore(); }

QString RegistryPath(ZuRegRoot root, const QString& key)
{
    // Per-user registration: the classes root lives under the user's
    // Software\Classes, as Windows does for a per-user install.
    return root == ZuRegRoot::ClassesRoot ? QStringLiteral("Software\\Classes\\") + key : key;
}

// The desktop entry's Exec quoting: the path in double quotes with the
// four reserved characters escaped.
QString ExecQuoted(const QString& path)
{
    QString q;
    for (QChar c : path) {
        // /opt/a$b/kiv becomes "/opt/a\$b/kiv", the outer quotes included.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') q += u'\\';
        q += c;
    }
    return u'"' + q + u'"';
}

// Through the one atomic save: a failed write leaves the entry that was
// there whole.
bool WriteText(const QString& path, const QByteArray& text)
{
    // On a fresh account the target folder may not exist yet. The result of mkpath is not checked;
    // callers go by the result of the save.
    QDir().mkpath(QFileInfo(path).path());
    return FileSystem::SaveBytes(path, text);
}

QString XmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

}  // namespace

namespace ZuSys {

const ZuSysInfo& Info() { return Record(); }

// Works on its argument alone and leaves the shared record untouched, so any version can be tried.
// The memory fields of the result stay at their defaults.
ZuSysInfo VersionFlags(const ZuVersionFacts& v)
{
    ZuSysInfo r;
    r.win9x = v.platformId == ZuVersionFacts::kWin9x;
    r.nt = !r.win9x;
    const bool server = v.productType == 2 || v.productType == 3;
    if (r.nt) {
        r.nt5 = v.major >= 5;
        r.minor1or2 = r.nt5 && (v.minor == 1 || v.minor == 2);
        r.vista = v.major >= 6;
        // Version 6.1 on a workstation passes here, but 10.0 does not, since its minor number is
        // 0; the block on win10 below sets the flag for it.
        r.win7 = v.major > 5 && v.minor >= 1 && !server;
        r.win10 = (v.major > 5 && v.minor >= 4 && !server) || (v.major > 6 && !server);
    }
    // A server fails both tests above, so this line alone gives major version 10 the flag whatever
    // the product type.
    if (v.major >= 10) r.win10 = true;
    // A newer system must also answer yes to the older questions, because callers may test just
    // one flag.
    if (r.win10) {
        r.win7 = true;
        r.vista = true;
    }
    return r;
}

void InitSystemInfo()
{
    const HostFacts::OsVersion os = HostFacts::ReportedOsVersion();
    ZuVersionFacts facts;
    facts.platformId = os.platformId;
    facts.major = os.major;
    facts.minor = os.minor;
    facts.servicePackMajor = os.servicePackMajor;
    facts.productType = os.productType;
    const ZuSysInfo flags = VersionFlags(facts);
    ZuSysInfo& r = Record();
    // Copied flag by flag: assigning the whole result would also overwrite the record's memory
    // part with the empty one that VersionFlags returns.
    r.win9x = flags.win9x;
    r.nt = flags.nt;
    r.nt5 = flags.nt5;
    r.minor1or2 = flags.minor1or2;
    r.vista = flags.vista;
    r.win7 = flags.win7;
    r.win10 = flags.win10;
    QueryMemoryStatus();
}

bool QueryMemoryStatus()
{
    ZuSysInfo& r = Record();
    HostFacts::MemoryStatus h;
    const bool ok = HostFacts::QueryMemoryStatus(h);
    ZuMemoryStatus m;
    m.memoryLoad = h.memoryLoad;
    m.totalPhys = h.totalPhys;
    m.availPhys = h.availPhys;
    m.totalPageFile = h.totalPageFile;
    m.availPageFile = h.availPageFile;
    m.totalVirtual = h.totalVirtual;
    m.availVirtual = h.availVirtual;
    r.memory = m;
    // On failure the extended record is zeroed rather than left with old figures, and
    // memoryExValid sends GetAvailVirtualMemory to the basic record instead.
    r.memoryEx = ok ? m : ZuMemoryStatus{};
    r.memoryExValid = ok;
    return ok;
}

uint64_t GetAvailVirtualMemory()
{
    const ZuSysInfo& r = Record();
    return r.memoryExValid ? r.memoryEx.availVirtual : r.memory.availVirtual;
}

int64_t Time() { return HostFacts::UnixTimeNow(); }

namespace {

// The program speaks Japanese whatever the desktop's locale, and so do its
// dates and times: a Japanese system's long date and time, its day and month
// names and its morning and afternoon marks.
const QLocale& ProgramLocale()
{
    static const QLocale locale(QLocale::Japanese, QLocale::Japan);
    return locale;
}
constexpr char16_t kLongDatePicture[] = u"yyyy'年'M'月'd'日'";
constexpr char16_t kTimePicture[] = u"H:mm:ss";

// Walks a date or time picture: quoted literals are copied (two quotes
// inside stand for one), and each run of one letter goes to field, which
// appends its text and says whether it knew the letter; an unknown run is
// copied as it stands.
template <class Field>
QString WalkPicture(const QString& picture, Field&& field)
{
    // For yyyy'年'M the walk sees a run of four y, the literal 年 and a run of one M. Separators
    // such as / or : also arrive as runs, and come out unchanged because no field knows them.
    QString out;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar c = picture[i];
        if (c == u'\'') {
            ++i;
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    // Within a literal the pair has to be tested before the closing quote, or
                    // 'o''clock' would end after the o. A literal that is never closed runs to the
                    // end of the picture.
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i++];
            }
            continue;
        }
        qsizetype run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        if (!field(c, run, out)) out += QString(run, c);
        i += run;
    }
    return out;
}

}  // namespace

// Without altCalendar, or for a date older than the era table, era is null and the y and g letters
// fall back to the western calendar.
QString FormatDatePicture(const QDate& date, const QString& picture, bool altCalendar)
{
    const QLocale& locale = ProgramLocale();
    const Era* era = altCalendar ? EraOf(date) : nullptr;
    return WalkPicture(picture, [&](QChar c, qsizetype run, QString& out) {
        switch (c.unicode()) {
            case u'd':
                out += NumberOrName(date.day(), run, [&](QLocale::FormatType form) {
                    return locale.dayName(date.dayOfWeek(), form);
                });
                break;
            case u'M':
                out += NumberOrName(date.month(), run, [&](QLocale::FormatType form) {
                    return locale.monthName(date.month(), form);
                });
                break;
            case u'y': {
                // Era years count from 1, so the first year is the era's own: 2019-05-01 is year 1
                // of 令和, and 2019-04-30 is 2019 - 1989 + 1 = 31 of 平成. In the western calendar
                // 2005 gives "5" for y, "05" for yy, "2005" for yyy or yyyy and "02005" for longer
                // runs.
                const int year = era ? date.year() - era->y + 1 : date.year();
                if (era)
                    out += run >= 2 ? Padded(year, 2) : QString::number(year);
                else if (run == 1)
                    out += QString::number(year % 100);
                else if (run == 2)
                    out += Padded(year % 100, 2);
                else
                    out += Padded(year, run >= 5 ? 5 : 4);
                break;
            }
            // A single g without an era adds nothing, yet the letter still counts as known, so it
            // is not copied into the text.
            case u'g':
                if (era)
                    out += QString::fromUtf16(run >= 2 ? era->name : era->abbrev);
                else if (run >= 2)
                    out += date.year() > 0 ? QStringLiteral("A.D.") : QStringLiteral("B.C.");
                break;
            default:
                return false;
        }
        return true;
    });
}

QString FormatTimePicture(const QTime& time, const QString& picture)
{
    const QLocale& locale = ProgramLocale();
    return WalkPicture(picture, [&](QChar c, qsizetype run, QString& out) {
        // Runs longer than two letters are treated like two.
        const int width = run >= 2 ? 2 : 1;
        switch (c.unicode()) {
            case u'H':
                out += Padded(time.hour(), width);
                break;
            case u'h':
                // The 12-hour clock has no 0: hours 0 and 12 both show 12, and 13 shows 1.
                out += Padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, width);
                break;
            case u'm':
                out += Padded(time.minute(), width);
                break;
            case u's':
                out += Padded(time.second(), width);
                break;
            case u't': {
                const QString marker = time.hour() < 12 ? locale.amText() : locale.pmText();
                out += run >= 2 ? marker : marker.left(1);
                break;
            }
            default:
                return false;
        }
        return true;
    });
}

QString FormatLongDate(const QDateTime& when)
{
    const QString fallback = QString::fromUtf16(kLongDatePicture);
    // The fallback is used twice: as the default for a missing setting, and below for one that is
    // present but empty. With it and no era flag, 3 May 2024 reads 2024年5月3日. The result is cut to
    // 255 UTF-16 units.
    const QString picture = ZuProfile::GetString(u"DATEFORMAT"_qs, u"FMT"_qs, fallback);
    const int flags = ZuProfile::GetInt(u"DATEFORMAT"_qs, u"CAL"_qs, 0);
    // DATE_USE_ALT_CALENDAR
    return FormatDatePicture(when.date(), picture.isEmpty() ? fallback : picture, (flags & 4) != 0).left(255);
}

QString FormatTime(const QDateTime& when)
{
    return FormatTimePicture(when.time(), QString::fromUtf16(kTimePicture)).left(255);
}

QString FormatSystemError(int code)
{
    // Code 0 reads the stored last error at this moment, so a caller that wants its own result
    // shown has to set that error first, as RegisterFileType does.
    return SystemError::Message(code == 0 ? SystemError::LastError() : code);
}

QString MimeTypeFor(const QString& typeName)
{
    // "My Chart" becomes application/x-my-chart. Letters and digits of any script are kept. Names
    // that differ only in case or punctuation end up with the same type, and so with the same
    // registration files.
    QString t = typeName.toLower();
    for (QChar& c : t)
        if (!c.isLetterOrNumber() && c != u'-') c = u'-';
    return QStringLiteral("application/x-") + t;
}

int RegisterFileType(const QString& typeName, const QString& extension, int iconIndex,
                     const QString& programPath, int flags, QString& log)
{
    // An empty programPath means the running program. The path is made absolute because the
    // desktop entry is started later from some other working directory.
    const QString program =
        QFileInfo(programPath.isEmpty() ? ZuPath::ModuleFileName() : programPath).absoluteFilePath();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Checked before any file is written, so a refused call leaves only its message in the log.
    if (dataHome.isEmpty() || typeName.isEmpty() || extension.isEmpty()) {
        log += FormatSystemError(SystemError::kInvalidParameter) + u"\r\n"_qs;
        return 0;
    }
    const QString mime = MimeTypeFor(typeName);
    // The 3 skips the slash and "x-", so application/x-my-chart gives the file base kiv2-my-chart.
    const QString base = QStringLiteral("kiv2-") + mime.mid(mime.indexOf(u'/') + 3);
    // Accepts both ".abc" and "abc"; the glob below adds its own dot.
    QString ext = extension.startsWith(u'.') ? extension.mid(1) : extension;

    // The type: its extension, without regard to case as Windows matched it.
    const QByteArray mimeXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        XmlEscaped(mime).toUtf8() +
        "\">\n"
        "    <comment>" +
        XmlEscaped(typeName).toUtf8() +
        "</comment>\n"
        "    <icon name=\"kiv2\"/>\n"
        "    <glob pattern=\"*." +
        XmlEscaped(ext).toUtf8() +
        "\" case-sensitive=\"false\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    const bool typeOk = WriteText(dataHome + u"/mime/packages/"_qs + base + u".xml"_qs, mimeXml);
    // The outcome goes through the last-error slot because FormatSystemError(0) reads it from
    // there. The log thus gets one entry for each file, success included.
    SystemError::SetLastError(typeOk ? 0 : SystemError::kAccessDenied);
    log += FormatSystemError(0) + u"\r\n"_qs;

    // The open command (and the print commands when asked).
    QByteArray desktop = "[Desktop Entry]\nType=Application\nName=" + typeName.toUtf8() +
                         "\nExec=" + ExecQuoted(program).toUtf8() + " %f\nMimeType=" + mime.toUtf8() +
                         ";\nIcon=kiv2\nNoDisplay=true\n";
    (void)iconIndex;  // desktop icons are named, not indexed
    // Bit 0 of flags asks for printing. The Actions line still belongs to the main section, so it
    // has to come before the header of the action's own section.
    if (flags & 1)
        desktop +=
            "Actions=Print;\n\n[Desktop Action Print]\nName=Print\nExec=" + ExecQuoted(program).toUtf8() +
            " -Print %f\n";
    const bool openOk = WriteText(dataHome + u"/applications/"_qs + base + u".desktop"_qs, desktop);
    SystemError::SetLastError(openOk ? 0 : SystemError::kAccessDenied);
    log += FormatSystemError(0) + u"\r\n"_qs;

    // Each cache is rebuilt only when its file was written. A failed type file does not stop the
    // desktop entry, and shows only in the log, since the return value speaks for the entry alone.
    if (typeOk) RefreshDesktopCache(QStringLiteral("update-mime-database"), dataHome + u"/mime"_qs);
    if (openOk)
        RefreshDesktopCache(QStringLiteral("update-desktop-database"), dataHome + u"/applications"_qs);
    return openOk ? 1 : 0;
}

void RefreshDesktopCache(const QString& tool, const QString& folder)
{
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) return;
    // Caches, made again from the files at any time: no fsync of each.
    QProcess process;
    // A copy of this process's environment, so the extra variable reaches the tool and nothing
    // else.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PKGSYSTEM_ENABLE_FSYNC"), QStringLiteral("0"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(path, {folder});
    // Blocks the caller for up to 30 seconds. The exit code is not read, so a failed rebuild goes
    // unreported. A tool still running then is killed when process goes out of scope.
    process.waitForFinished(30000);
}

void DeleteRegKeyTree(ZuRegRoot root, const QString& subkey)
{
    // With an empty subkey the path would name the root itself, and the delete would take every
    // registered key with it.
    if (!subkey.isEmpty()) Registry().DeleteTree(RegistryPath(root, subkey));
}

void DeleteRegistryTree(ZuRegRoot parent, const QString& path) { DeleteRegKeyTree(parent, path); }

// Under ClassesRoot a key path of .abc is stored at Software\Classes\.abc; under CurrentUser the
// path is used as given.
int SetRegString(ZuRegRoot root, const QString& keyPath, const QString& text)
{
    return Registry().SetString(RegistryPath(root, keyPath), QString(), text) ? 1 : 0;
}

void PumpMessagesUpTo(int count)
{
    // The platform pump drops the input that would start new work and
    // refuses to nest, so a long operation cannot be re-entered.
    MessagePump::PumpPending(count + 1);
}

void PumpMessages() { PumpMessagesUpTo(1000); }

bool IsJapanese()
{
    // The host is asked once and the answer kept, so a language change takes effect only after a
    // restart.
    static int answer = 0;  // 0 unknown, 1 Japanese, -1 other
    if (answer == 0) answer = HostFacts::IsJapaneseUser() ? 1 : -1;
    return answer == 1;
}

bool IsJapaneseUI() { return IsJapanese(); }

uint64_t MakeUniqueId()
{
    using namespace std::chrono;
    const auto now = steady_clock::now().time_since_epoch();
    uint64_t counter = static_cast<uint64_t>(duration_cast<nanoseconds>(now).count());
    const uint32_t tick = static_cast<uint32_t>(duration_cast<milliseconds>(now).count());
    // The seed is the millisecond tick, so two calls within one millisecond get the same s and
    // differ only through the nanosecond counter. Seeding also restarts the std::rand sequence for
    // the rest of the process.
    std::srand(tick);
    uint32_t s = 0;
    // Runs 17 to 272 rounds, depending on the low byte of the tick; the unsigned sum is meant to
    // wrap.
    for (uint32_t i = 0; i < (tick % 256) + 17; ++i) s = (static_cast<uint32_t>(std::rand()) + s) * 2u;
    if (counter == 0) counter = static_cast<uint64_t>(tick) << 32;
    return counter + s;
}

uint32_t QuarterHoursBetween(const QDateTime& a, const QDateTime& b)
{
    // Rounds to whole seconds before dividing, so 44 min 59.6 s counts as 2700 s and gives 3,
    // while 44 min 59 s gives 2.
    const double seconds = std::round(static_cast<double>(b.msecsTo(a)) / 1000.0);
    if (seconds <= 0) return 0;
    return static_cast<uint32_t>(seconds / 60.0 / 15.0);
}

int CopyTextToClipboard(const char16_t* text)
{
    ZuDesktop* desktop = ZuGetDesktop();
    if (!text || !desktop) return 0;
    return desktop->SetClipboardText(QString::fromUtf16(text)) ? 1 : 0;
}

int SetClipboardText(const char16_t* text) { return CopyTextToClipboard(text); }

// --- global blocks ---
// Header and bytes in one allocation, so that a pointer to the bytes leads
// back to its block.

namespace {
// Rounded up to a multiple of 16 so that the bytes keep the alignment malloc gives: a 24-byte
// header takes 32.
constexpr size_t kHeader = (sizeof(ZuGlobalBlock) + 15) & ~size_t(15);
}

ZuGlobal GlobalAlloc(size_t size, bool zero)
{
    // Keeps the sum below from wrapping round to a small allocation. A size of 0 still yields a
    // block, though IsValidGlobal refuses it.
    if (size > SIZE_MAX - kHeader - 1) return nullptr;
    // The one byte beyond size is not counted in it; it is zero only when zero is set.
    void* raw = zero ? std::calloc(kHeader + size + 1, 1) : std::malloc(kHeader + size + 1);
    if (!raw) return nullptr;
    auto* block = new (raw) ZuGlobalBlock;
    block->size = size;
    block->bytes = static_cast<uint8_t*>(raw) + kHeader;
    return block;
}

void* GlobalLock(ZuGlobal block)
{
    if (!block) return nullptr;
    // The bytes never move, so the count is pure bookkeeping: it pins nothing, and FreeGlobal
    // frees the block however high it stands.
    ++block->lockCount;
    return block->bytes;
}

void GlobalUnlock(ZuGlobal block)
{
    if (block && block->lockCount > 0) --block->lockCount;
}

bool IsValidGlobal(ZuGlobal block) { return block && block->bytes && block->size > 0; }

ZuGlobal CopyGlobal(ZuGlobal block)
{
    if (!IsValidGlobal(block)) return nullptr;
    ZuGlobal copy = GlobalAlloc(block->size, true);
    if (!copy) return nullptr;
    // Each lock here is paired with an unlock below, so the source returns to its former count and
    // the copy starts at 0.
    std::memcpy(GlobalLock(copy), GlobalLock(block), block->size);
    GlobalUnlock(copy);
    GlobalUnlock(block);
    return copy;
}

ZuGlobal CopyGlobalBlock(ZuGlobal block) { return CopyGlobal(block); }

void FreeGlobal(ZuGlobal block)
{
    if (!block) return;
    while (block->lockCount > 0) GlobalUnlock(block);
    // The block was made by placement new in raw memory, so it is destroyed by hand and freed with
    // std::free; delete would not match.
    block->~ZuGlobalBlock();
    std::free(block);
}

void FreeGlobalPtr(void* bytes)
{
    // Takes only the exact address GlobalLock returned. A pointer further into the bytes would
    // lead to a false header.
    if (bytes) FreeGlobal(reinterpret_cast<ZuGlobal>(static_cast<uint8_t*>(bytes) - kHeader));
}

bool IsValid(const void* pointer) { return pointer != nullptr; }

}  // namespace ZuSys

void* ByteBuffer::Alloc(size_t bytes, bool zero)
{
    if (bytes == 0) return nullptr;
    // The old storage goes first, so its contents are not carried over and earlier pointers to it
    // are dead even when the new allocation fails.
    Free();
    data = zero ? std::calloc(bytes, 1) : std::malloc(bytes);
    size = data ? bytes : 0;
    return data;
}

void* ByteBuffer::AllocArray(size_t count, size_t elementSize)
{
    // The division catches a product that would overflow size_t. Like a zero count, it returns
    // before Free and leaves the present buffer in place.
    if (count == 0 || elementSize == 0 || count > SIZE_MAX / elementSize) return nullptr;
    Free();
    data = std::calloc(count, elementSize);
    size = data ? count * elementSize : 0;
    return data;
}

void ByteBuffer::Free()
{
    std::free(data);
    data = nullptr;
    size = 0;
}
