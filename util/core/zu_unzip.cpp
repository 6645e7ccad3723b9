/*
 * Lists, unpacks and writes zip archives through minizip. A successful open fills entries_ in
 * archive order, and an index into it is what the reading methods pass on to InflateEntry, which
 * feeds the unpacked bytes to a file or a memory buffer and counts them in extracted_. Paths
 * written under the temporary folder are recorded, and the destructor removes them newest first.
 * ZipFile stands apart from this state: it builds an archive in a temporary, reads it back, and
 * only then puts it in place and deletes the source.
 */
#include "util/core/zu_unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "platform/core/code_page.h"
#include "platform/core/safe_save.h"
#include "util/core/zu_file.h"
#include "platform/core/win_path.h"
#include "util/core/zu_path.h"

namespace {

// Bit 11 of an entry's general-purpose flags marks its name as UTF-8. DecodeEntryName tests it and
// ZipFile sets it.
constexpr uLong kUtf8NameFlag = 1u << 11;

// Opens the archive on a FILE* the caller made (a duplicate of a descriptor)
// instead of by name; the other callbacks are minizip's own stdio ones.
voidpf OpenGivenStream(voidpf opaque, const void*, int) { return opaque; }

// Decoding comes before any search for separators: in Shift-JIS the second byte of a character can
// be 0x5C, which would pass for a backslash in the raw bytes.
QString DecodeEntryName(const char* bytes, uLong flag)
{
    if (flag & kUtf8NameFlag) return QString::fromUtf8(bytes);
    return CodePage::Decode(CodePage::kShiftJis, QByteArrayView(bytes, qsizetype(std::strlen(bytes))));
}

QString Native(const QString& path) { return NativePath::Resolve(path); }

bool Exists(const QString& native)
{
    struct stat st;
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as a
    // name in use.
    return ::lstat(QFile::encodeName(native).constData(), &st) == 0;
}

void ClearReadOnly(const QString& native)
{
    const QByteArray n = QFile::encodeName(native);
    struct stat st;
    // The mask drops the file-type bits that stat returns along with the permissions: 0100444
    // becomes 0644.
    if (::stat(n.constData(), &st) == 0 && !(st.st_mode & S_IWUSR))
        ::chmod(n.constData(), (st.st_mode | S_IWUSR) & 07777);
}

// cleanPath removes the trailing slash, which LiesInside depends on because it adds one itself.
QString TempRoot() { return QDir::cleanPath(Native(ZuPath::TempFolder())); }

// Inside the temporary folder once "." and ".." are resolved.
bool LiesInside(const QString& native, const QString& root)
{
    const QString clean = QDir::cleanPath(native);
    // The added slash keeps a sibling out: with root /t/zu, /t/zu2/x does not match. The root
    // itself does not count as inside either, which is what ends the folder clean-up in the
    // destructor.
    return clean.startsWith(root + u'/') && clean.size() > root.size() + 1;
}

// The temporary folder followed by the entry name, with native separators.
QString TempTarget(const QString& entryName)
{
    // Only joins the parts. Callers test the name with IsSafeEntryName before and the result with
    // LiesInside after.
    QString rel = entryName;
    rel.replace(u'\\', u'/');
    return TempRoot() + u'/' + rel;
}

uLong DosDateOf(const QString& native)
{
    QFileInfo info(native);
    const QDateTime t = info.lastModified();
    const QDate d = t.date();
    const QTime tm = t.time();
    // DOS dates start in 1980, so an earlier or unreadable time becomes 1980-01-01 00:00.
    if (!d.isValid() || d.year() < 1980) return (0u << 25) | (1u << 21) | (1u << 16);
    // Seconds are kept in steps of two: 14:30:11 is packed as hour 14, minute 30 and 5, and reads
    // back as 14:30:10.
    return (uLong(d.year() - 1980) << 25) | (uLong(d.month()) << 21) | (uLong(d.day()) << 16) |
           (uLong(tm.hour()) << 11) | (uLong(tm.minute()) << 5) | uLong(tm.second() / 2);
}

// Reads every entry back and lets minizip check its CRC.
bool VerifyArchive(const QString& native, uint64_t expectedSize)
{
    unzFile z = unzOpen64(QFile::encodeName(native).constData());
    if (!z) return false;
    bool ok = false;
    unz_global_info64 gi;
    if (unzGetGlobalInfo64(z, &gi) == UNZ_OK && gi.number_entry == 1 && unzGoToFirstFile(z) == UNZ_OK &&
        unzOpenCurrentFile(z) == UNZ_OK) {
        char buf[65536];
        uint64_t total = 0;
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) total += uint64_t(n);
        // minizip compares the CRC when the entry is closed, and only if it was read to its end,
        // hence the loop that merely counts bytes. The close stands first in the condition so that
        // it runs even after a read error, where n is negative.
        ok = unzCloseCurrentFile(z) == UNZ_OK && n == 0 && total == expectedSize;
    }
    unzClose(z);
    return ok;
}

}  // namespace

ZuUnzip::ZuUnzip(int option) : option_(option) {}

ZuUnzip::~ZuUnzip()
{
    // The archive is closed before the files go, since a recorded file may be the very archive
    // that is open.
    Close();
    if (!deleteOnDestruction_) return;
    const QString root = TempRoot();
    // Newest first, because a folder entry is usually recorded before the files in it and rmdir
    // removes only an empty folder.
    for (auto it = recorded_.rbegin(); it != recorded_.rend(); ++it) {
        QString path = Native(*it);
        while (path.endsWith(u'/')) path.chop(1);
        if (!LiesInside(path, root)) continue;  // never touch anything outside our own folder
        const QByteArray n = QFile::encodeName(path);
        if (ZuPath::IsDirectory(path)) {
            ::rmdir(n.constData());
            continue;
        }
        ZuPath::DeleteFile(path, 0);
        // Parent folders made for the file have no record of their own, so the loop climbs from
        // it, removing them until one is not empty or the temporary folder is reached. For
        // a/b/c.kml it tries a/b, then a.
        QString parent = QFileInfo(path).path();
        while (LiesInside(parent, root)) {
            if (::rmdir(QFile::encodeName(parent).constData()) != 0) break;
            parent = QFileInfo(parent).path();
        }
    }
}

// May be called repeatedly. recorded_ and extracted_ are left alone: the files outlive the open
// archive, and the cap counts for the whole object, not for one archive.
void ZuUnzip::Close()
{
    if (archive_) unzClose(static_cast<unzFile>(archive_));
    archive_ = nullptr;
    entries_.clear();
}

// Takes over the handle: it is closed here when no entry can be read, and otherwise belongs to
// archive_ until Close.
int ZuUnzip::OpenWith(void* handle, const char* password)
{
    unzFile z = static_cast<unzFile>(handle);
    if (!z) return 0;
    std::vector<Entry> entries;
    // The list ends at the first result other than UNZ_OK, be it the end of the archive or an
    // error; entries read up to then are kept.
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        unz_file_info64 info;
        char name[1024];
        if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        entries.push_back({DecodeEntryName(name, info.flag), info.uncompressed_size, info.compressed_size});
    }
    if (entries.empty()) {
        unzClose(z);
        return 0;
    }
    // The former archive is closed only now, so a failed open leaves it and its entries usable.
    Close();
    archive_ = z;
    entries_ = std::move(entries);
    // Kept apart from password_ because an empty password and no password differ: InflateEntry
    // passes a null pointer only for the second.
    hasPassword_ = password != nullptr;
    password_ = password ? QByteArray(password) : QByteArray();
    return int(entries_.size());
}

int ZuUnzip::Open(const QString& path, const char* password)
{
    const QString n = Native(path);
    if (n.isEmpty()) return 0;
    return OpenWith(unzOpen64(QFile::encodeName(n).constData()), password);
}

int ZuUnzip::OpenDirect(int fd, const char* password)
{
    // Closing the archive closes the stream and its descriptor, so minizip gets a duplicate and
    // the caller's stays open. The two share one file position, which reading the archive moves.
    const int copy = ::dup(fd);
    if (copy < 0) return 0;
    FILE* stream = ::fdopen(copy, "rb");
    if (!stream) {
        ::close(copy);
        return 0;
    }
    zlib_filefunc64_def funcs;
    fill_fopen64_filefunc(&funcs);
    // OpenGivenStream returns opaque, the stream made above, whatever name it is passed; the stdio
    // callbacks filled in before then read, seek and close it.
    funcs.zopen64_file = OpenGivenStream;
    funcs.opaque = stream;
    // On failure minizip has closed the stream itself (it was opened).
    return OpenWith(unzOpen2_64("", &funcs), password);
}

int ZuUnzip::GetEntryNames(std::vector<QString>& names)
{
    if (!archive_) return 0;
    // Appends to the caller's list without clearing it. The return value counts this archive's
    // entries, not the length of the list.
    for (const Entry& e : entries_) names.push_back(e.name);
    return int(entries_.size());
}

// The first match in archive order wins, so of Same.txt and SAME.txt only the earlier can be
// reached by name. The index is also the entry's position in the archive, which InflateEntry
// relies on.
int ZuUnzip::FindEntry(const QString& name) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool ZuUnzip::IsSafeEntryName(const QString& name)
{
    // Any colon is refused, not just one after a drive letter.
    if (name.isEmpty() || name.contains(QChar(0)) || name.contains(u':')) return false;
    if (name.startsWith(u'/') || name.startsWith(u'\\')) return false;
    // Both separators split the name, and only a whole part equal to ".." is refused: "a\..\b"
    // fails, while "dir/..x/y..z.kml" passes.
    for (const QString& part : name.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (part == u"..") return false;
    return true;
}

bool ZuUnzip::InflateEntry(int index, const std::function<bool(const char*, int)>& sink)
{
    unzFile z = static_cast<unzFile>(archive_);
    if (!z || index < 0 || size_t(index) >= entries_.size()) return false;
    // The walk restarts at the first entry each time, so entries can be read in any order. It
    // costs index steps, and it has to follow the order in which OpenWith listed them.
    if (unzGoToFirstFile(z) != UNZ_OK) return false;
    for (int i = 0; i < index; ++i)
        if (unzGoToNextFile(z) != UNZ_OK) return false;
    if (unzOpenCurrentFilePassword(z, hasPassword_ ? password_.constData() : nullptr) != UNZ_OK) return false;
    char buf[65536];
    bool ok = true;
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) {
        // Counted before the sink sees the block, so the block that passes the cap is never handed
        // on. Exactly kMaxExtractBytes is still accepted. The sum covers all calls on this object,
        // successful or not.
        extracted_ += uint64_t(n);
        if (extracted_ > kMaxExtractBytes || !sink(buf, n)) {
            ok = false;
            break;
        }
    }
    // A negative count is a read or inflate error, which ends the loop just as the end of the data
    // does.
    if (n < 0) ok = false;
    if (unzCloseCurrentFile(z) != UNZ_OK)  // a CRC mismatch shows here
        ok = false;
    return ok;
}

bool ZuUnzip::ExtractEntry(int index, const QString& nativeTarget)
{
    // The entry goes to a temporary beside the target that replaces it only
    // once the CRC has checked: nothing half-written or damaged ever stands
    // under the name, and an old file there stays until then. A symbolic
    // link at the target is replaced, never followed.
    FileSystem::SafeSave save;
    save.SetFollowLinks(false);
    if (!save.Begin(nativeTarget)) return false;
    const bool ok = InflateEntry(index, [&](const char* data, int n) { return save.Write(data, n); });
    return ok && save.Commit();
}

bool ZuUnzip::ExtractToTemp(const QString& entryName, QString& outPath)
{
    const int index = FindEntry(entryName);
    if (index < 0) return false;
    // The archive's own spelling goes into the path, not the caller's, so that is the name to
    // check.
    const QString name = entries_[size_t(index)].name;
    if (!IsSafeEntryName(name)) return false;
    QString target = TempTarget(name);
    if (!LiesInside(target, TempRoot())) return false;
    if (name.endsWith(u'/') || name.endsWith(u'\\')) {
        // The second test accepts a folder that is there already, whatever CreateDirectories
        // returns for it.
        if (!ZuPath::CreateDirectories(target) && !ZuPath::IsDirectory(target)) return false;
        Record(target);
        outPath = target;
        return true;
    }
    if (Exists(target)) ZuPath::DeleteFile(target, ZuPath::kDeleteForce);
    // Asked again to learn whether the deletion worked. If something still holds the name, such as
    // a folder, numbers are tried: with ok.txt blocked and ok-1.txt present, the entry goes to
    // ok-2.txt.
    if (Exists(target)) {
        QString drive, folder, base, ext;
        ZuPath::Split(target, &drive, &folder, &base, &ext);
        QString tried;
        for (int i = 1; i <= 9999; ++i) {
            tried = drive + folder + base + u'-' + QString::number(i) + ext;
            if (!Exists(tried)) break;
        }
        target = tried;
    }
    const QString parent = QFileInfo(target).path();
    if (!ZuPath::IsDirectory(parent)) ZuPath::CreateDirectories(parent + u'/');
    if (!ExtractEntry(index, target)) return false;
    ClearReadOnly(target);
    // Recorded, and outPath set, only after success, so the destructor does not delete a file that
    // this call failed to write.
    Record(target);
    outPath = target;
    return true;
}

// The path comes from the caller and not from the entry name, so the name checks do not apply.
// Nothing is recorded, and the file stays when the object goes.
bool ZuUnzip::ExtractTo(const QString& entryName, const QString& destination)
{
    const int index = FindEntry(entryName);
    if (index < 0) return false;
    const QString target = Native(destination);
    if (target.isEmpty() || !ExtractEntry(index, target)) return false;
    ClearReadOnly(target);
    return true;
}

bool ZuUnzip::ExtractAllNested(std::vector<QString>& outNames, int depth)
{
    if (!archive_) return false;
    // The limit holds from the outermost object down: a request for 10 becomes 4 there, and an
    // object at level 1 gets at most 3.
    depth = std::min(depth, kMaxNestDepth - depth_);
    const QString root = TempRoot();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const QString name = entries_[i].name;
        // One refused name ends the whole run. Files unpacked before it stay in outNames and are
        // still recorded for deletion.
        if (!IsSafeEntryName(name)) return false;
        const QString target = TempTarget(name);
        if (!LiesInside(target, root)) return false;
        if (name.endsWith(u'/') || name.endsWith(u'\\')) {
            if (!ZuPath::CreateDirectories(target) && !ZuPath::IsDirectory(target)) return false;
            Record(target);
            continue;
        }
        // There is no numbered fallback here, unlike in ExtractToTemp. A later entry with the same
        // path replaces the earlier file, and the path is then listed twice.
        if (Exists(target)) ZuPath::DeleteFile(target, ZuPath::kDeleteForce);
        const QString parent = QFileInfo(target).path();
        if (!ZuPath::IsDirectory(parent)) ZuPath::CreateDirectories(parent + u'/');
        if (!ExtractEntry(int(i), target)) return false;
        ClearReadOnly(target);
        outNames.push_back(target);
        Record(target);
        // An inner archive is listed as a file first, then its contents, before the next outer
        // entry: inner.zip, deep.txt, top.txt. One that cannot be opened just stays a file.
        if (depth > 0 && target.endsWith(u".zip", Qt::CaseInsensitive)) {
            ZuUnzip nested;
            nested.depth_ = depth_ + 1;
            // The count travels down and back up again, so one cap covers the whole tree: after 3
            // GiB outside, an inner archive may add 1 GiB.
            nested.extracted_ = extracted_;
            if (nested.Open(target) > 0) {
                const bool ok = nested.ExtractAllNested(outNames, depth - 1);
                extracted_ = nested.extracted_;
                // The names handed out stay valid as long as this object.
                recorded_.insert(recorded_.end(), nested.recorded_.begin(), nested.recorded_.end());
                // Emptied after the hand-over and before the error return, or the destructor of
                // `nested` would delete files that this object now answers for.
                nested.recorded_.clear();
                if (!ok) return false;
            }
        }
    }
    return true;
}

// Inflated straight into memory: a file under the entry's name in the
// shared temporary folder could be replaced by another process reading an
// archive with the same entry before this one has read it.
std::unique_ptr<CFile> ZuUnzip::ReadToMemory(const QString& path, const char* password)
{
    return FirstToMemory(path, password, true);
}

std::unique_ptr<CFile> ZuUnzip::ReadFirstToMemory(const QString& path, const char* password)
{
    return FirstToMemory(path, password, false);
}

bool ZuUnzip::ReadEntryToMemory(const QString& entryName, QByteArray& out, int64_t maxBytes, int maxRatio)
{
    out.clear();
    if (!IsSafeEntryName(entryName)) return false;
    const int index = FindEntry(entryName);
    if (index < 0) return false;
    // The stored sizes are the archive's word; the inflated bytes are held
    // to the same caps as they arrive.
    const uint64_t packed = std::max<uint64_t>(entries_[size_t(index)].packed, 1);
    // The tighter cap wins: 50 packed bytes at ratio 100 allow 5000, even when maxBytes is 1 MiB.
    // A negative maxBytes counts as 0 and a ratio below 1 as 1.
    const uint64_t limit = std::min<uint64_t>(uint64_t(std::max<int64_t>(maxBytes, 0)),
                                              packed * uint64_t(std::max(maxRatio, 1)));
    if (entries_[size_t(index)].size > limit) return false;
    const bool ok = InflateEntry(index, [&](const char* data, int n) {
        if (uint64_t(out.size()) + uint64_t(n) > limit) return false;
        out.append(data, n);
        return true;
    });
    // Blocks may have been appended before the failure showed, a CRC mismatch being known only at
    // the end.
    if (!ok) out.clear();
    return ok;
}

std::unique_ptr<CFile> ZuUnzip::FirstToMemory(const QString& path, const char* password, bool onlyEntry)
{
    // Uses this object's own archive slot: a successful open replaces the archive that was open,
    // and Close below leaves none.
    const int count = Open(path, password);
    if (count == 0) return nullptr;
    // A reference into entries_, which Close empties, so it must not be used after that call.
    const QString& name = entries_.front().name;
    auto memory = std::make_unique<ZuMemFile>();
    const bool ok = (count == 1 || !onlyEntry) && !name.endsWith(u'/') && !name.endsWith(u'\\') &&
                    IsSafeEntryName(name) && InflateEntry(0, [&](const char* data, int n) {
                        try {
                            // The exception is turned into a refusal so that InflateEntry still
                            // closes the entry.
                            memory->Write(data, unsigned(n));
                        } catch (const CMemoryException&) {
                            return false;
                        }
                        return true;
                    });
    Close();
    if (!ok) return nullptr;
    // Writing left the position at the end; the caller is to read from the start.
    memory->SeekToBegin();
    return memory;
}

bool ZuUnzip::ZipFile(const QString& sourcePath, const QString& archivePath, const QString& backupPath,
                      const QString& entryName)
{
    const QString source = Native(sourcePath);
    const QString archive = Native(archivePath);
    if (source.isEmpty() || archive.isEmpty()) return false;

    QString entry;
    {
        QString base, ext;
        ZuPath::Split(sourcePath, nullptr, nullptr, &base, &ext);
        entry = base + ext;
        QString aBase, aExt;
        ZuPath::Split(archivePath, nullptr, nullptr, &aBase, &aExt);
        const QString upper = aExt.toUpper();
        // The entry takes the archive's name without the last two letters, in lower case:
        // Roads.NAVZZ gives roads.nav. A bare .ZZ is left out, as no extension would remain. A
        // name from the caller overrides both forms.
        if (upper.size() > 3 && upper.endsWith(u"ZZ")) entry = (aBase + aExt.left(aExt.size() - 2)).toLower();
        if (!entryName.isEmpty()) entry = entryName;
    }

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;

    // Written beside the target and moved over it only when complete and
    // read back, so an existing archive is never left half-overwritten.
    FileSystem::SafeSave save;
    if (!save.Begin(archive)) return false;
    const QString part = save.TemporaryPath();
    // minizip opens the temporary by name, so SafeSave must have begun and chosen that name first.
    zipFile z = zipOpen64(QFile::encodeName(part).constData(), APPEND_STATUS_CREATE);
    if (!z) return false;

    zip_fileinfo info{};
    info.dosDate = DosDateOf(source);
    bool ascii = true;
    // A plain ASCII name is stored without the UTF-8 flag; any other is stored as UTF-8 with it,
    // which DecodeEntryName needs to read it back.
    for (QChar c : entry) ascii = ascii && c.unicode() < 0x80;
    const QByteArray entryBytes = ascii ? entry.toLatin1() : entry.toUtf8();
    // Taken before copying because the zip64 choice must be made when the entry is opened: the
    // 32-bit size fields cannot hold 0xffffffff or more.
    const uint64_t size = uint64_t(in.size());
    bool ok = zipOpenNewFileInZip4_64(z, entryBytes.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0, ascii ? 0 : kUtf8NameFlag,
                                      size >= 0xffffffffull ? 1 : 0) == ZIP_OK;
    uint64_t written = 0;
    if (ok) {
        char buf[65536];
        qint64 n = 0;
        while (ok && (n = in.read(buf, sizeof buf)) > 0) {
            ok = zipWriteInFileInZip(z, buf, unsigned(n)) == ZIP_OK;
            written += uint64_t(n);
        }
        // Fails if the read stopped on an error or the source changed length while it was being
        // copied.
        ok = ok && n == 0 && written == size;
        // The call comes before `ok` in the condition so that it runs after a failure too;
        // zipClose below is written the same way.
        ok = zipCloseFileInZip(z) == ZIP_OK && ok;
    }
    ok = zipClose(z, nullptr) == ZIP_OK && ok;
    in.close();
    // Has to follow zipClose, which writes the central directory that VerifyArchive needs to open
    // the file.
    ok = ok && VerifyArchive(part, written);
    // The source is unlinked only past this point, so each earlier failure leaves it in place.
    if (!ok || !save.Commit(backupPath.isEmpty() ? QString() : Native(backupPath))) return false;
    ::unlink(QFile::encodeName(source).constData());
    return true;
}
