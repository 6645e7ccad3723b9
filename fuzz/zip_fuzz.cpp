// Damaged zip archives never crash the reader, never write outside its
// temporary folder, and leave nothing behind: once the reader is gone its
// folder holds no file, and an extraction that failed left no file at its
// destination. The bytes are the archive, opened by path and on a
// descriptor; every entry is extracted, then all of them with nesting.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <QtCore/QDirIterator>

#include "fuzz/fuzz_support.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_unzip.h"

namespace {

QString TempDir() { return fuzz::ScratchDir() + QStringLiteral("/unzip"); }

// Stops the run when a file remains in the reader's temporary folder.
void ExpectNothingLeft()
{
    QDirIterator it(TempDir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    if (it.hasNext()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ZuPath::SetTempFolder(TempDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteScratch(QStringLiteral("input.zip"), data, size);
    {
        ZuUnzip zip;
        if (zip.Open(path) > 0) {
            std::vector<QString> names;
            zip.GetEntryNames(names);
            for (const QString& name : names) {
                QString out;
                zip.ExtractToTemp(name, out);
            }
            const QString one = fuzz::ScratchDir() + QStringLiteral("/one");
            QFile::remove(one);
            if (!names.empty() && !zip.ExtractTo(names.front(), one) && QFile::exists(one)) __builtin_trap();
        }
    }
    ExpectNothingLeft();
    {
        const int fd = ::memfd_create("zip", 0);
        if (fd >= 0) {
            if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size)) {
                ::lseek(fd, 0, SEEK_SET);
                ZuUnzip zip;
                if (zip.OpenDirect(fd) > 0) {
                    std::vector<QString> names;
                    zip.ExtractAllNested(names, ZuUnzip::kMaxNestDepth);
                }
            }
            ::close(fd);
        }
    }
    ExpectNothingLeft();
    {
        ZuUnzip zip;
        zip.ReadToMemory(path);
    }
    ExpectNothingLeft();
    return 0;
}
