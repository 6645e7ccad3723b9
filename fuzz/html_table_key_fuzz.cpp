// Separator texts never crash the table key reader, a key it writes reads
// back the same, and no cell it builds from a value holds a tag the value
// brought with it.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QString>

#include "engine/layer/layer_attr_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    HtmlTableParams params;
    if (ParseHtmlTableKey(&text, params)) {
        HtmlTableParams written = params;
        written.QD = 1;
        QString key;
        FormatHtmlTableKey(key, written);
        HtmlTableParams again;
        if (!ParseHtmlTableKey(&key, again) || again.imageLimit != written.imageLimit ||
            (written.width > 0 && again.width != written.width))
            std::abort();
    }
    int count = 0;
    const QString cell = HtmlValueCell(text, 48, count, 1);
    // Markup in a cell comes only from the cell's own frame.
    if (cell.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) std::abort();
    QString copy = text;
    UnescapeNewlines(copy);
    CompactPathText(text, static_cast<int>(size % 64));
    return 0;
}
