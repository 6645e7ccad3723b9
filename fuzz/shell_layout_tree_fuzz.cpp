// Damaged layout files (the ".wks" trees beside the program) never crash
// their reader, the frame's look-ups in them or writing them back.

#include <QtCore/QBuffer>
#include <cstdint>

#include "util/core/zu_reg_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    ZuRegKey tree;
    tree.LoadMemory(reinterpret_cast<const char*>(data), int(size));
    QByteArray state;
    int count = 0;
    tree.ReadBinary(u"MainFrame\\DockState", state, &count);
    uint32_t version = 0;
    tree.ReadDword(u"MainFrame\\Version", &version);

    QBuffer first;
    first.open(QIODevice::WriteOnly);
    if (tree.WriteXml(&first) != 1) return 0;
    ZuRegKey again;
    again.LoadMemory(first.data().constData(), int(first.data().size()));
    again.CopyFrom(tree);
    return 0;
}
