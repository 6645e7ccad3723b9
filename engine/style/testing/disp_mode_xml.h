#pragma once
// A display mode's XML element in memory, as the tests and the fuzz target
// write and read it back.

#include <cstdint>

#include <QtCore/QByteArray>

#include "engine/style/qem_disp_mode.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

namespace style_testing {

// The element, indented by blanks; *result (when given) what WriteXml said.
inline QByteArray DispModeXml(QemDispMode& mode, int* result = nullptr)
{
    ZuMemFile file;
    ZuXmlWriter writer;
    writer.SetIndentChar(u' ');
    writer.SetFile(static_cast<CFile*>(&file));
    const int r = mode.WriteXml(&writer, 0, nullptr);
    if (result) *result = r;
    writer.SetFile(static_cast<CFile*>(nullptr));
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}

// What LoadXml says of the text read into the mode.
inline int LoadDispModeXml(QemDispMode& mode, QByteArray text)
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(text.data()), static_cast<uint64_t>(text.size()), 0, false);
    return mode.LoadXml(&file, text.size(), nullptr, nullptr);
}

}  // namespace style_testing
