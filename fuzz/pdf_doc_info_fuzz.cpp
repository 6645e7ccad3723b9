// Damaged PDF bytes never crash the reader of the document's texts: the
// information dictionary's keys and their encodings, and the XMP packet.

#include <cstdint>

#include <QtCore/QByteArray>

#include "engine/raster/pdf_doc_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PdfDocInfo info;
    info.ReadBytes(bytes, PdfDocInfo::kInfoDictionary | PdfDocInfo::kXmp);
    (void)info.GetTitle();
    return 0;
}
