/*
 * Implements a disk file over a POSIX descriptor and a memory file with the same interface over
 * one heap block. Disk calls turn a failing system call's errno into an exception that also
 * carries the file name, while opening reports through its result and an optional record. The
 * memory file tracks position, length and capacity separately: writes and length changes ask for
 * growth once capacity is exceeded, and growth obtains its block through the overridable
 * allocation hooks. Closing or detaching resets all three.
 */
#include "util/core/zu_file_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"

// Several errno values share one cause, so callers that need the exact reason read the raw errno
// stored beside it. EINVAL counts as a bad seek because lseek reports it for a position before the
// start.
int CFileException::CauseFromErrno(int err)
{
    switch (err) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST:
            return accessDenied;
        case EBADF:
            return invalidFile;
        case EBUSY:
        case ETXTBSY:
            return sharingViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return diskFull;
        case EIO:
            return hardIO;
        case EINVAL:
        case ESPIPE:
        case EOVERFLOW:
            return badSeek;
        default:
            return genericException;
    }
}

CFile::~CFile()
{
    // The result of close is dropped because a destructor must not throw; call Close first to
    // learn of a late write error.
    if (m_hFile >= 0 && m_bCloseOnDelete) ::close(m_hFile);
    m_hFile = -1;
}

void CFile::ThrowErrno(int err) const
{
    throw CFileException(CFileException::CauseFromErrno(err), err, m_strFileName);
}

QString CFile::GetFileName() const
{
    QString name, ext;
    ZuPath::Split(m_strFileName, nullptr, nullptr, &name, &ext);
    return name + ext;
}

uint64_t CFile::GetPosition() const
{
    const off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0) ThrowErrno(errno);
    return static_cast<uint64_t>(pos);
}

bool CFile::Open(const QString& fileName, uint32_t flags, CFileException* error)
{
    m_bCloseOnDelete = false;
    m_hFile = -1;
    m_strFileName = ZuPath::ToLongPath(fileName);

    int oflags = O_CLOEXEC;
    switch (flags & 3) {
        case modeRead:
            oflags |= O_RDONLY;
            break;
        case modeWrite:
            oflags |= O_WRONLY;
            break;
        case modeReadWrite:
            oflags |= O_RDWR;
            break;
        // Both low bits set (value 3) gives an O_PATH descriptor, which names the file but can be
        // neither read nor written.
        default:
            oflags |= O_PATH;
            break;
    }
    // modeNoTruncate has an effect only together with modeCreate: an existing file then keeps its
    // contents instead of being emptied.
    if (flags & modeCreate) oflags |= (flags & modeNoTruncate) ? O_CREAT : (O_CREAT | O_TRUNC);
    if (flags & osWriteThrough) oflags |= O_DSYNC;

    const QByteArray native = ZuNativeName(m_strFileName);
    int fd = -1;
    // This value stands when the native name is empty, so such a name is reported as fileNotFound
    // without a system call.
    int err = ENOENT;
    if (!native.isEmpty()) {
        do {
            fd = ::open(native.constData(), oflags, 0666);
        } while (fd < 0 && errno == EINTR);
        err = errno;
    }
    if (fd >= 0) {
        // Linux opens a directory read-only without complaint, so directories are turned away here
        // and reported as accessDenied.
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            err = EACCES;
        }
    }
    if (fd < 0) {
        if (error) {
            error->m_lOsError = err;
            error->m_cause = CFileException::CauseFromErrno(err);
            // The record gets the name as the caller passed it, not the long form kept in
            // m_strFileName.
            error->m_strFileName = fileName;
        }
        m_strFileName.clear();
        return false;
    }
    if (flags & osRandomAccess) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (flags & osSequentialScan) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Delete-on-close: the name goes now, the data when the handle closes.
    if (flags & osTemporary) ::unlink(native.constData());
    m_hFile = fd;
    m_bCloseOnDelete = true;
    return true;
}

uint64_t CFile::Seek(int64_t offset, unsigned from)
{
    const int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    const off_t pos = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
    if (pos < 0) ThrowErrno(errno);
    return static_cast<uint64_t>(pos);
}

void CFile::SetLength(uint64_t newLength)
{
    if (::ftruncate(m_hFile, static_cast<off_t>(newLength)) != 0) ThrowErrno(errno);
}

uint64_t CFile::GetLength() const
{
    struct stat st;
    if (::fstat(m_hFile, &st) != 0) ThrowErrno(errno);
    return static_cast<uint64_t>(st.st_size);
}

unsigned CFile::Read(void* buffer, unsigned count)
{
    if (count == 0) return 0;
    ssize_t n;
    do {
        n = ::read(m_hFile, buffer, count);
    } while (n < 0 && errno == EINTR);
    // Only an interrupted read is repeated. A short count is returned as it is, and 0 means the
    // end of the file.
    if (n < 0) ThrowErrno(errno);
    return static_cast<unsigned>(n);
}

void CFile::Write(const void* buffer, unsigned count)
{
    const char* p = static_cast<const char*>(buffer);
    // The system may accept only part of a block: if 4 of 10 bytes are taken, the pointer moves on
    // by 4 and the loop writes the remaining 6.
    while (count > 0) {
        const ssize_t n = ::write(m_hFile, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        if (n == 0) throw CFileException(CFileException::diskFull, -1, m_strFileName);
        p += n;
        count -= static_cast<unsigned>(n);
    }
}

void CFile::Abort()
{
    if (m_hFile >= 0) ::close(m_hFile);
    m_hFile = -1;
    m_bCloseOnDelete = false;
    m_strFileName.clear();
}

void CFile::Flush()
{
    // fsync answers EINVAL for descriptors that cannot be synchronised, such as pipes; that is not
    // treated as an error.
    if (m_hFile >= 0 && ::fsync(m_hFile) != 0 && errno != EINVAL) ThrowErrno(errno);
}

void CFile::Close()
{
    int rc = 0;
    int err = 0;
    if (m_hFile >= 0) {
        rc = ::close(m_hFile);
        err = errno;
    }
    // The descriptor is forgotten before any throw, so a failed close is never repeated on a
    // number the system may have reused. The name is cleared only afterwards because the exception
    // needs it.
    m_hFile = -1;
    m_bCloseOnDelete = false;
    if (rc != 0 && err != EINTR) ThrowErrno(err);
    m_strFileName.clear();
}

// --- CMemFile ---

CMemFile::CMemFile(unsigned growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(uint8_t* buffer, uint64_t size, unsigned growBytes) { Attach(buffer, size, growBytes); }

CMemFile::~CMemFile()
{
    // Inside a destructor, virtual calls resolve to this class, so Close and the Free it calls are
    // the versions here, not a subclass's overrides.
    if (m_lpBuffer) Close();
}

uint8_t* CMemFile::Alloc(uint64_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes)); }
uint8_t* CMemFile::Realloc(uint8_t* block, uint64_t bytes)
{
    return static_cast<uint8_t*>(std::realloc(block, bytes));
}
void CMemFile::Free(uint8_t* block) { std::free(block); }

void CMemFile::GrowFile(uint64_t newLength)
{
    if (newLength <= m_nBufferSize) return;
    // A growth step of 0 marks a block of fixed size. Otherwise capacity rises in whole steps:
    // from 1024 with step 1024, a request for 2500 gives 3072.
    if (m_nGrowBytes == 0) throw CMemoryException();
    uint64_t newSize = m_nBufferSize;
    while (newSize < newLength) newSize += m_nGrowBytes;
    uint8_t* p = m_lpBuffer ? Realloc(m_lpBuffer, newSize) : Alloc(newSize);
    // The old block and its capacity are still in place when this throws, since the members change
    // only after success.
    if (!p) throw CMemoryException();
    m_lpBuffer = p;
    m_nBufferSize = newSize;
}

uint64_t CMemFile::Seek(int64_t offset, unsigned from)
{
    int64_t base = 0;
    if (from == current)
        base = static_cast<int64_t>(m_nPosition);
    else if (from == end)
        base = static_cast<int64_t>(m_nFileSize);
    // The position may lie beyond the end; the length changes only on a later write. With a length
    // of 100, offset -10 from the end gives 90.
    const int64_t pos = base + offset;
    if (pos < 0) throw CFileException(CFileException::badSeek, -1, m_strFileName);
    m_nPosition = static_cast<uint64_t>(pos);
    return m_nPosition;
}

void CMemFile::SetLength(uint64_t newLength)
{
    if (newLength > m_nBufferSize) GrowFile(newLength);
    if (newLength > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, newLength - m_nFileSize);
    // Shrinking pulls the position back to the new end but keeps the capacity, so bytes past the
    // end stay in the block until a later extension zeroes them.
    if (newLength < m_nPosition) m_nPosition = newLength;
    m_nFileSize = newLength;
}

unsigned CMemFile::Read(void* buffer, unsigned count)
{
    if (count == 0 || m_nPosition >= m_nFileSize) return 0;
    const uint64_t n = std::min<uint64_t>(count, m_nFileSize - m_nPosition);
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<unsigned>(n);
}

void CMemFile::Write(const void* buffer, unsigned count)
{
    if (count == 0) return;
    // With length 10 and position 14, writing 3 bytes zeroes 10 to 13, fills 14 to 16 and makes
    // the length 17. Growth comes first, so a failed allocation leaves contents and position
    // unchanged.
    const uint64_t endPos = m_nPosition + count;
    if (endPos > m_nBufferSize) GrowFile(endPos);
    // A write behind the end leaves no stale bytes in the gap.
    if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = endPos;
    if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

void CMemFile::Close()
{
    m_nPosition = 0;
    m_nFileSize = 0;
    m_nBufferSize = 0;
    if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
    m_lpBuffer = nullptr;
}

void CMemFile::Attach(uint8_t* buffer, uint64_t size, unsigned growBytes)
{
    m_nGrowBytes = growBytes;
    m_nPosition = 0;
    m_nBufferSize = size;
    // With a growth step the block is spare capacity, not content, and growing passes it to
    // Realloc, so it must then come from malloc.
    m_nFileSize = growBytes == 0 ? size : 0;
    m_lpBuffer = buffer;
    // The block stays the caller's: Close lets go of it without freeing it.
    m_bAutoDelete = false;
}

uint8_t* CMemFile::Detach()
{
    uint8_t* p = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = 0;
    m_nBufferSize = 0;
    m_nPosition = 0;
    return p;
}
