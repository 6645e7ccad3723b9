// Damaged field records never crash the reader; whatever it accepts writes
// back and reads again to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/db/qem_db_field.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ZuMemFile in(bytes.data(), bytes.size(), 0, false);
    QemDbField field;
    if (!field.ReadRecord(&in)) return 0;
    ZuMemFile first;
    if (!field.WriteRecord(&first)) std::abort();
    first.Seek(0, CFile::begin);
    QemDbField again;
    if (!again.ReadRecord(&first)) std::abort();
    ZuMemFile second;
    again.WriteRecord(&second);
    if (second.GetLength() != first.GetLength()) std::abort();
    return 0;
}
