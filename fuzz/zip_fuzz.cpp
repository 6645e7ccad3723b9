// Zip archives from outside (KMZ downloads among them) never crash the
// reader nor leave anything half-written: the bytes are opened from a
// descriptor (non-zip input included), listed, and every entry extracted,
// nested archives one level deep, into the private temporary folder, which
// the reader empties again.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "util/core/zu_unzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("zip", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    ::lseek(fd, 0, SEEK_SET);
    {
        ZuUnzip z;
        if (z.OpenDirect(fd) > 0) {
            std::vector<QString> names;
            z.GetEntryNames(names);
            std::vector<QString> extracted;
            z.ExtractAllNested(extracted, 1);
        }
    }
    ::close(fd);
    return 0;
}
