/*
 * Gives one file object two backings, a disk descriptor or a growing memory block, and adds block
 * copies and chunked transfers with progress. When mem_ is set the methods forward to it;
 * otherwise they use the descriptor, largely through CFile. A disk file from CreateNew is normally
 * written to a temporary held by pending_, which replaces the target on Close or destruction and
 * is dropped on Abort or during exception unwinding. Temporary files fall back to memory when the
 * disk refuses. The delete flags used when a target is replaced live in one process-wide stack.
 */
#include "util/core/zu_file.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/core/safe_save.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"

namespace {

constexpr uint32_t kReadDenyWrite = CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary;  // 0x8020
constexpr uint32_t kReadExclusive = CFile::modeRead | CFile::shareExclusive | CFile::typeBinary;  // 0x8010
constexpr uint32_t kReadDenyRead = CFile::modeRead | CFile::shareDenyRead | CFile::typeBinary;    // 0x8030
// modeCreate empties a file that already exists, so these flags also work on a name
// MakeTempFileName has just created.
constexpr uint32_t kCreateFlags =
    CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate | CFile::typeBinary;  // 0x9012

// The value in force is kept outside the vector, which holds only the outer ones. After pushing 1
// and then 2, current is 2 and saved is {0, 1}.
struct DeleteFlagStack {
    int current = 0;
    std::vector<int> saved;
};

DeleteFlagStack& Flags()
{
    static DeleteFlagStack s;
    return s;
}

// ZuFile::Read returns 0 both at the end and on failure; only its flag tells them apart. For any
// other CFile type this answers false.
bool ReadError(const CFile& f)
{
    const auto* z = dynamic_cast<const ZuFile*>(&f);
    return z && z->ReadFailed();
}

// A name for a new temporary file in the private temporary folder; the
// empty file is made (like the system's unique-name call), never guessed.
QString MakeTempFileName()
{
    const QString folder = ZuPath::TempFolder();
    if (folder.isEmpty()) return {};
    QByteArray tmpl = ZuNativeName(folder) + "QEMXXXXXX.tmp";
    // The 4 is the length of the ".tmp" suffix; mkstemps replaces the six X characters before it,
    // in place.
    const int fd = ::mkstemps(tmpl.data(), 4);
    if (fd < 0) return {};
    ::close(fd);
    return QString::fromUtf8(tmpl);
}

}  // namespace

// --- ZuMemFile ---

ZuMemFile::ZuMemFile(bool autoDelete) : CMemFile(0u) { m_bAutoDelete = autoDelete; }

ZuMemFile::ZuMemFile(uint8_t* buffer, uint64_t size, unsigned growBytes, bool autoDelete)
    : CMemFile(buffer, size, growBytes)
{
    m_bAutoDelete = autoDelete;
}

// Asks for generous room first, then for less, so that repeated small writes rarely reallocate.
// With a buffer of 1000 bytes and 1001 required it tries 3001, then 2257. Pointer and size change
// together and only on success, so the members still describe the old block when the exception is
// thrown.
void ZuMemFile::GrowFile(uint64_t required)
{
    if (required <= m_nBufferSize) return;
    auto attempt = [&](uint64_t size) {
        uint8_t* p = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
        if (p) {
            m_lpBuffer = p;
            m_nBufferSize = size;
        }
        return p != nullptr;
    };
    if (attempt(required + 2 * m_nBufferSize)) return;
    if (attempt(m_nBufferSize + required + 256)) return;
    throw CMemoryException();
}

// --- ZuFile ---

ZuFile::ZuFile(int type) : type_(type)
{
    if (type == 1) mem_ = std::make_unique<ZuMemFile>(true);
}

// Saves a file that was never closed explicitly. Failures of the close and of the commit are not
// reported from here, so a caller who must know the outcome calls Close first.
ZuFile::~ZuFile()
{
    if (m_hFile >= 0) {
        ::close(m_hFile);
        // Keeps the base destructor from closing the same number again, when it might already
        // belong to another file.
        m_hFile = -1;
        // A save that is unwinding from an exception must not replace the
        // user's file with a half-written one.
        if (pending_) {
            if (std::uncaught_exceptions() > 0)
                DiscardPending();
            else
                CommitPending();
        }
    }
    DiscardPending();
    mem_.reset();
    m_bCloseOnDelete = false;
    m_strFileName.clear();
    // Only OpenTemp sets this name. Close leaves the file in place; it goes when the object is
    // destroyed.
    if (!tempName_.isEmpty()) ZuPath::DeleteFile(tempName_, 0);
}

// Does nothing and returns true when no save is pending. The pending save is released whether or
// not the commit worked, so a failed commit cannot be tried again.
bool ZuFile::CommitPending()
{
    if (!pending_) return true;
    const QString target = pending_->Target();
    const int flags = Flags().current;
    // Must come before Commit: afterwards the name would belong to the new file. With flags 0, or
    // a target in the temporary folder, the old file is left for Commit to replace.
    if (flags != 0 && !ZuPath::IsTempPath(target)) ZuPath::DeleteFile(target, flags);
    const bool ok = pending_->Commit();
    pending_.reset();
    return ok;
}

void ZuFile::DiscardPending() { pending_.reset(); }

uint64_t ZuFile::GetPosition() const { return mem_ ? mem_->GetPosition() : CFile::GetPosition(); }

// A memory-backed object cannot be turned into a disk file. The failure flag is cleared so that it
// speaks only of the newly opened file.
bool ZuFile::Open(const QString& fileName, uint32_t openFlags, CFileException* error)
{
    if (mem_) return false;
    readFailed_ = false;
    return CFile::Open(fileName, openFlags, error);
}

// Reports a CFileException as kSeekFailed instead of letting it out, so callers must test the
// result; other exceptions still pass.
uint64_t ZuFile::Seek(int64_t offset, unsigned from)
{
    try {
        if (mem_) {
            if (offset == 0 && from == current) return mem_->GetPosition();
            return mem_->Seek(offset, from);
        }
        if (offset == 0 && from == current) return GetPosition();
        // Relative moves become absolute ones: at position 100 an offset of -20 seeks to 80 from
        // the start.
        if (from == current) return CFile::Seek(static_cast<int64_t>(GetPosition()) + offset, begin);
        return CFile::Seek(offset, from);
    } catch (const CFileException&) {
        return kSeekFailed;
    }
}

void ZuFile::SetLength(uint64_t newLength)
{
    if (mem_)
        mem_->SetLength(newLength);
    else
        CFile::SetLength(newLength);
}

uint64_t ZuFile::GetLength() const { return mem_ ? mem_->GetLength() : CFile::GetLength(); }

// May return fewer bytes than asked. A result of 0 means the end, a zero count or a failed disk
// read; for the last it sets readFailed_ rather than throwing.
unsigned ZuFile::Read(void* buffer, unsigned count)
{
    if (mem_) return (count == 0 || mem_->GetLength() == 0) ? 0 : mem_->Read(buffer, count);
    if (count == 0) return 0;
    ssize_t n;
    do {
        // A signal can interrupt the call before any data arrives; that is not an error, so it is
        // repeated.
        n = ::read(m_hFile, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        readFailed_ = true;
        return 0;
    }
    return static_cast<unsigned>(n);
}

void ZuFile::Write(const void* buffer, unsigned count)
{
    if (count == 0) return;
    if (mem_)
        mem_->Write(buffer, count);
    else
        CFile::Write(buffer, count);
}

void ZuFile::Abort()
{
    if (mem_) {
        mem_->Abort();
        return;
    }
    CFile::Abort();
    // Without its pending save the object can no longer replace the target, which keeps its old
    // contents.
    DiscardPending();
}

void ZuFile::Flush()
{
    if (mem_)
        mem_->Flush();
    else
        CFile::Flush();
}

void ZuFile::Close()
{
    if (mem_) {
        mem_->Close();
        return;
    }
    // Copied before the base Close, so that the exception below can still name the file.
    const QString name = m_strFileName;
    try {
        CFile::Close();
    } catch (...) {
        // A failed close may mean that data never reached the disk, so the temporary must not
        // replace the target.
        DiscardPending();
        throw;
    }
    if (!CommitPending()) throw CFileException(CFileException::accessDenied, errno, name);
}

bool ZuFile::OpenUnnamedTemp()
{
    const QString folder = ZuPath::TempFolder();
    const QByteArray native = folder.isEmpty() ? QByteArray() : ZuNativeName(folder);
    if (native.isEmpty()) return false;
    // O_EXCL together with O_TMPFILE means the file can never be given a name later. O_CLOEXEC
    // keeps the descriptor out of programs started from this process.
    int fd = ::open(native.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: the name lives for one call.
        QByteArray tmpl = native + (native.endsWith('/') ? "" : "/") + "QEMXXXXXX.tmp";
        fd = ::mkostemps(tmpl.data(), 4, O_CLOEXEC);
        if (fd < 0) return false;
        ::unlink(tmpl.constData());
    }
    m_hFile = fd;
    m_bCloseOnDelete = true;
    // There is no file name to give, so the folder stands in for it.
    m_strFileName = folder;
    readFailed_ = false;
    return true;
}

int ZuFile::OpenTemp(int tempFlags)
{
    // One deleted when closed never has a name, so a process killed while it
    // is open (an enciphered save, a copy) leaves nothing behind.
    if (tempFlags != 0 && !mem_ && OpenUnnamedTemp()) return 1;
    const QString name = MakeTempFileName();
    if (!name.isEmpty()) {
        uint32_t flags = kCreateFlags;
        if (tempFlags != 0) {
            flags |= osTemporary;
            tempName_ = name;
        }
        // The second try leaves out osTemporary. tempName_ is already set, so the destructor still
        // deletes the file.
        if (!Open(name, flags) && (tempFlags & kTempRetryPlain)) Open(name, kCreateFlags);
        // MakeTempFileName has already created the file. With tempFlags 0 no tempName_ is
        // recorded, so it has to be removed here if it cannot be opened.
        if (!IsOpen() && tempFlags == 0) ZuPath::DeleteFile(name, 0);
    }
    if (!IsOpen()) {
        // The last resort is memory, which is why this method returns 1 on every path. type_
        // changes too, to match an object constructed as a memory file.
        type_ = 1;
        mem_ = std::make_unique<ZuMemFile>(true);
    }
    return 1;
}

// A memory file hands over its own block; a disk file is copied whole into a malloc block that the
// caller owns, and its position is put back afterwards. A read that stops early still returns the
// block, with the smaller count in size.
uint8_t* ZuFile::DetachBuffer(uint64_t* size)
{
    if (mem_) {
        // Taken first, because Detach gives the contents away.
        if (size) *size = mem_->GetLength();
        return mem_->Detach();
    }
    if (!IsOpen()) return nullptr;
    const uint64_t length = GetLength();
    // An empty file still gets one byte, so that null keeps meaning failure.
    auto* block = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (!block) return nullptr;
    const uint64_t pos = GetPosition();
    Seek(0, begin);
    uint64_t done = 0;
    while (done < length) {
        // Read takes an unsigned count, so a piece is limited to 1 GiB: a file of 2.5 GiB takes at
        // least three reads.
        const unsigned n =
            Read(block + done, static_cast<unsigned>(std::min<uint64_t>(length - done, 1u << 30)));
        if (n == 0) break;
        done += n;
    }
    Seek(static_cast<int64_t>(pos), begin);
    if (size) *size = done;
    return block;
}

namespace {

// Copies from the current position of both files until a read returns 0, and returns the number of
// bytes written. It does not rewind either file.
uint64_t CopyBlocks(CFile& from, CFile& to)
{
    constexpr unsigned kBlock = 1u << 20;
    std::vector<uint8_t> block(kBlock);
    uint64_t total = 0;
    for (;;) {
        const unsigned n = from.Read(block.data(), kBlock);
        if (n == 0) break;
        to.Write(block.data(), n);
        total += n;
    }
    return total;
}

}  // namespace

uint64_t ZuFile::CopyTo(CFile& target) { return CopyBlocks(*this, target); }
uint64_t ZuFile::CopyFrom(CFile& source) { return CopyBlocks(source, *this); }

// Turns any exception from Close into false, including the one ZuFile throws when its save cannot
// be committed.
bool CloseFile(CFile& file)
{
    try {
        file.Close();
    } catch (...) {
        return false;
    }
    return true;
}

// Returns 1 only when everything asked for was copied. A count of ~0 means up to the end of the
// source; then an empty source gives 0, as does a count of 0. Data written before a failure stays
// in the target.
int CopyFileData(CFile& source, CFile& target, uint64_t count)
{
    if (count == 0) return 0;
    constexpr uint64_t kBlock = 16u << 20;
    const bool toEnd = count == ~0ULL;
    // Small copies allocate only what they need. A count of 40 MiB uses a 16 MiB block and, with
    // full reads, goes in pieces of 16, 16 and 8.
    std::vector<uint8_t> block(static_cast<size_t>(toEnd ? kBlock : std::min(count, kBlock)));
    uint64_t remaining = count;
    uint64_t total = 0;
    while (toEnd || remaining > 0) {
        const unsigned want = static_cast<unsigned>(toEnd ? kBlock : std::min(remaining, kBlock));
        const unsigned n = source.Read(block.data(), want);
        if (n == 0) break;
        target.Write(block.data(), n);
        total += n;
        if (!toEnd) remaining -= n;
    }
    if (ReadError(source)) return 0;
    return toEnd ? (total > 0 ? 1 : 0) : (remaining == 0 ? 1 : 0);
}

namespace {

// Progress takes ints; large totals are reported in coarser units.
int ReportShift(uint64_t total)
{
    // For 5 GiB, 5368709120 bytes, one shift still leaves 2684354560, above INT_MAX; two give
    // 1342177280, so progress counts units of four bytes.
    int shift = 0;
    while ((total >> shift) > static_cast<uint64_t>(INT_MAX)) ++shift;
    return shift;
}

bool TotalSize(uint64_t size, uint64_t count, uint64_t& total)
{
    if (size == 0 || count == 0) return false;
    // Dividing first finds the overflow without performing it. Callers treat false as nothing to
    // transfer and return 0.
    if (count > UINT64_MAX / size) return false;
    total = size * count;
    return true;
}

}  // namespace

// Returns bytes, not items as fread does. Both the end of the file and a stop from progress give a
// count below the total.
uint64_t ReadFileChunked(CFile& file, void* buffer, uint64_t size, uint64_t count, ZuProgress* progress)
{
    uint64_t total = 0;
    if (!TotalSize(size, count, total)) return 0;
    constexpr uint64_t kChunk = 64u << 20;
    const int shift = ReportShift(total);
    auto* p = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < total) {
        const unsigned n = file.Read(p + done, static_cast<unsigned>(std::min(total - done, kChunk)));
        if (n == 0) break;
        done += n;
        // A nonzero answer stops the loop; the piece just read is already counted. Both values use
        // the same shift, so their ratio holds.
        if (progress && progress->SetPos(static_cast<int>(done >> shift), static_cast<int>(total >> shift)))
            break;
    }
    return done;
}

uint64_t WriteFileChunked(CFile& file, const void* buffer, uint64_t size, uint64_t count,
                          ZuProgress* progress)
{
    uint64_t total = 0;
    if (!TotalSize(size, count, total)) return 0;
    constexpr uint64_t kChunk = 64u << 20;
    const int shift = ReportShift(total);
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < total) {
        const unsigned n = static_cast<unsigned>(std::min(total - done, kChunk));
        // Write returns nothing, so a failure leaves this function as an exception and done counts
        // only finished pieces.
        file.Write(p + done, n);
        done += n;
        if (progress && progress->SetPos(static_cast<int>(done >> shift), static_cast<int>(total >> shift)))
            break;
    }
    return done;
}

// --- factories ---

std::unique_ptr<CFile> ZuFile::OpenRead(const QString& name, int flags)
{
    if (flags == 0) {
        if (name.startsWith(u"http:", Qt::CaseInsensitive) ||
            name.startsWith(u"https:", Qt::CaseInsensitive) ||
            name.startsWith(u"ftp:", Qt::CaseInsensitive)) {
            // The download arrives in memory and is moved to a temporary that disappears with the
            // object. CreateTemp may itself fall back to memory.
            std::unique_ptr<CFile> download = LoadToMemory(name);
            if (!download) return nullptr;
            std::unique_ptr<ZuFile> temp = CreateTemp(kTempDeleteOnClose);
            if (!temp) return nullptr;
            temp->CopyFrom(*download);
            // The copy leaves the position at the end; the reader expects to begin at the first
            // byte.
            temp->Seek(0, begin);
            return temp;
        }
    }
    auto f = std::make_unique<ZuFile>(0);
    if (!f->Open(name, (flags & kReadExclusive) ? kReadExclusive : kReadDenyWrite)) return nullptr;
    return f;
}

std::unique_ptr<CFile> ZuFile::OpenReadRetry(const QString& name, int flags) { return OpenRead(name, flags); }

std::unique_ptr<CFile> ZuFile::OpenReadDefault(const QString& name) { return OpenReadRetry(name, 0); }

std::unique_ptr<CFile> ZuFile::OpenReadShare(const QString& name, int sharing)
{
    // Sharing 0 is refused, 1 denies writing to others, and any other value denies reading.
    if (sharing == 0) return nullptr;
    auto f = std::make_unique<ZuFile>(0);
    if (!f->Open(name, sharing == 1 ? kReadDenyWrite : kReadDenyRead)) return nullptr;
    return f;
}

std::unique_ptr<ZuFile> ZuFile::CreateNew(const QString& name, int type)
{
    auto f = std::make_unique<ZuFile>(type);
    // Type 1 is complete at this point, and the name is ignored.
    if (f->mem_) return f;
    const QString longName = ZuPath::ToLongPath(name);
    const QByteArray target = ZuNativeName(longName);
    if (target.isEmpty()) return nullptr;
    const QString nativeTarget = QFile::decodeName(target);
    // A target that SafeSave reports as held is opened and emptied directly, with no pending save,
    // so Abort cannot bring its old contents back.
    if (FileSystem::SafeSave::IsHeld(nativeTarget)) {
        if (!f->Open(name, kCreateFlags)) return nullptr;
        return f;
    }
    // Whether the file exists or not, the new bytes go to a temporary
    // beside it that is renamed over it on Close.
    struct stat st;
    // Renaming needs rights on the folder, not on the file, so a read-only target would be
    // replaced without complaint unless it is turned away here.
    if (::stat(target.constData(), &st) == 0 &&
        (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(target.constData(), W_OK) != 0))
        return nullptr;
    auto save = std::make_unique<FileSystem::SafeSave>();
    if (!save->Begin(nativeTarget)) return nullptr;
    // The descriptor is duplicated so that this object and the SafeSave can each close their own.
    // Both refer to the same open file and share one position.
    const int fd = ::fcntl(save->Handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    f->m_hFile = fd;
    f->m_bCloseOnDelete = true;
    f->m_strFileName = longName;
    // From here on Close or the destructor commits. The earlier returns leave pending_ empty, so
    // destroying f replaces nothing.
    f->pending_ = std::move(save);
    return f;
}

std::unique_ptr<ZuFile> ZuFile::CreateNewRetry(const QString& name, int type)
{
    return CreateNew(name, type);
}

std::unique_ptr<ZuFile> ZuFile::CreateDefault(const QString& name) { return CreateNewRetry(name, 0); }

std::unique_ptr<ZuFile> ZuFile::CreateTemp(int tempFlags)
{
    auto f = std::make_unique<ZuFile>(0);
    f->OpenTemp(tempFlags);
    return f;
}

// An empty outName tells the caller that the result lives in memory. For a disk file the bytes
// normally appear under outName only after the object is closed or destroyed, since CreateDefault
// goes through a pending save.
std::unique_ptr<CFile> ZuFile::CreateTempFile(QString& outName)
{
    outName = MakeTempFileName();
    if (!outName.isEmpty()) {
        if (std::unique_ptr<ZuFile> f = CreateDefault(outName)) return f;
    }
    outName.clear();
    return std::make_unique<ZuMemFile>(true);
}

std::unique_ptr<CFile> ZuFile::CreateUniqueTemp(const QString& baseName, const QString& extension,
                                                QString& outName)
{
    outName = ZuPath::MakeUniqueTempName(baseName, extension);
    if (!outName.isEmpty()) {
        if (std::unique_ptr<ZuFile> f = CreateDefault(outName)) return f;
    }
    outName.clear();
    return std::make_unique<ZuMemFile>(true);
}

// Each push needs a matching pop, or the flags stay in force for later saves anywhere in the
// process. They are read when a save is committed, not when the file is created.
void ZuFile::PushDeleteFlags(int flags)
{
    Flags().saved.push_back(Flags().current);
    Flags().current = flags;
}

void ZuFile::PopDeleteFlags()
{
    // A pop without a push changes nothing, so the flags in force stay as they are.
    if (Flags().saved.empty()) return;
    Flags().current = Flags().saved.back();
    Flags().saved.pop_back();
}

int ZuFile::DeleteFlags() { return Flags().current; }
