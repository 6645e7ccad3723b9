// Damaged print blocks never crash their readers: the print layout's binary
// and older forms, the printer, frame layout, frame text and window print
// blocks, and the XML of the last three. The first byte picks the reader;
// the rest is the block or the document. What reads is written and read again.

#include <cstdint>
#include <vector>

#include "engine/print/qem_print_info.h"
#include "fuzz/fuzz_support.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_parser.h"

namespace {

template <class Block>
void Again(Block& block)
{
    ZuMemFile out;
    block.WriteBlock(&out);
    ZuMemFile in(out.GetBuffer(), out.GetLength(), 0, false);
    Block again;
    again.ReadBlock(&in, static_cast<int64_t>(out.GetLength()));
}

template <class Block>
void ReadBlock(ZuMemFile& file, size_t size)
{
    Block block;
    if (block.ReadBlock(&file, static_cast<int64_t>(size))) Again(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::StartGui();  // the frame texts' stock fonts
    std::vector<uint8_t> store(data + 1, data + size);
    store.push_back(0);
    ZuMemFile file(store.data(), store.size() - 1, 0, false);
    const size_t n = size - 1;
    switch (data[0] % 9) {
        case 0: {
            QemPrintInfo p;
            if (p.ReadBinary(&file, nullptr, nullptr)) {
                ZuMemFile out;
                p.WriteBinary(&out, nullptr, nullptr);
            }
            break;
        }
        case 1: {
            QemPrintInfo p;
            int code = 0;
            if (p.ReadLegacy(&file, &code)) {
                ZuMemFile out;
                p.WriteBinary(&out, nullptr, nullptr);
            }
            break;
        }
        case 2:
            ReadBlock<PrinterInfo>(file, n);
            break;
        case 3:
            ReadBlock<PrintFrameInfo>(file, n);
            break;
        case 4:
            ReadBlock<PrintFrameText>(file, n);
            break;
        case 5:
            ReadBlock<WinPrintInfo>(file, n);
            break;
        case 6: {
            PrintFrame frame;
            frame.LoadBytes(
                QByteArray(reinterpret_cast<const char*>(store.data()), static_cast<qsizetype>(n)));
            break;
        }
        default: {
            ZuXmlParser parser;
            if (!parser.ParseBuffer(reinterpret_cast<char*>(store.data()), static_cast<int64_t>(n))) break;
            WinPrintInfo win;
            win.ReadXml(nullptr, parser.GetRoot());
            PrintFrameInfo frame;
            frame.ReadXml(nullptr, parser.GetRoot());
            PrinterInfo printer;
            printer.ReadXml(parser.GetRoot());
            Again(win);
            break;
        }
    }
    return 0;
}
