// The writer's number texts, point arrays, byte blocks and image folder,
// which stand on the number formatter, the binary-block codec and the
// graphics value types (used through their headers only).

#include <cmath>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "util/core/zu_binary_codec.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_writer.h"
#include "util/core/zu_types.h"

namespace {

// Writes x plainly when its size allows, else in the given exponent form. d is the power of ten
// cut towards zero, and the digits it uses up are taken off the count passed on: 123.456 has d =
// 2, so with 15 digits 13 are left.
QString FormatShortest(double x, const char16_t* exponentForm, int digits)
{
    // Catches negative zero too, and keeps zero away from the logarithm.
    if (x == 0) return QStringLiteral("0");
    const double a = std::fabs(x);
    // Infinities and NaN must leave here, since their logarithm could not be converted to int.
    if (!std::isfinite(x) || a < 0.1) return TextFormat(exponentForm, x);
    const int d = static_cast<int>(std::trunc(std::log10(a)));
    if (d >= digits - 2) return TextFormat(exponentForm, x);
    // The cap matters at exactly 0.1, where d is -1 and the difference would be 16 instead of 15.
    return ZuStr::FormatDouble(x, std::min(digits - d, digits));
}

}  // namespace

QString ZuXml::FormatDouble(double x) { return FormatShortest(x, u"%.14e", 15); }

QString ZuXml::FormatFloat(float f)
{
    // The bound is 7 for floats (d >= 7), so digits - 2 does not apply.
    const double x = f;
    if (x == 0) return QStringLiteral("0");
    const double a = std::fabs(x);
    if (!std::isfinite(x) || a < 0.1) return TextFormat(u"%.7e", x);
    const int d = static_cast<int>(std::trunc(std::log10(a)));
    // 1e7 has d = 7 and takes the exponent form; 12.5 has d = 1 and passes on 6 digits.
    if (d >= 7) return TextFormat(u"%.7e", x);
    return ZuStr::FormatDouble(x, std::min(7 - d, 7));
}

QString ZuXml::FormatColor(COLORREF c)
{
    // An alpha of 0 is not written, so three numbers stand for it.
    if (GetAValue(c) == 0) return TextFormat(u"%d,%d,%d", GetRValue(c), GetGValue(c), GetBValue(c));
    return TextFormat(u"%d,%d,%d,%d", GetRValue(c), GetGValue(c), GetBValue(c), GetAValue(c));
}

QString ZuXml::FormatColorARGB(COLORREF c)
{
    // Always four numbers, also when alpha is 0.
    return TextFormat(u"%d,%d,%d,%d", GetAValue(c), GetRValue(c), GetGValue(c), GetBValue(c));
}

QString ZuXml::FormatRect(const FRect& r)
{
    return FormatDouble(r.x0) + u',' + FormatDouble(r.y0) + u',' + FormatDouble(r.x1) + u',' +
           FormatDouble(r.y1);
}

QString ZuXml::FormatRotRect(const ZuRotRect& r)
{
    return FormatDouble(r.cx) + u',' + FormatDouble(r.cy) + u',' + FormatDouble(r.width) + u',' +
           FormatDouble(r.height) + u',' + FormatDouble(r.angle);
}

void ZuXmlWriter::WritePointArray(int depth, const _FPOINT* points, int count)
{
    if (!points) return;
    for (int start = 0; start < count; start += 10) {
        QString line;
        const int end = std::min(count, start + 10);
        for (int i = start; i < end; ++i) {
            line += ZuXml::FormatDouble(points[i].x) + u',' + ZuXml::FormatDouble(points[i].y);
            // Compared with the whole count, not with the end of the line, so a full line that has
            // a successor ends in a comma and a blank.
            if (i != count - 1) line += QLatin1String(", ");
        }
        WriteIndentedLine(depth, 512, line);
    }
}

void ZuXmlWriter::WriteBinary(const void* bytes, int size, int compress, const QString& key, int lineLength)
{
    // With no file, no data or no size nothing is written, and the error flag stays as it was.
    if (!file_ || !bytes || size <= 0) return;
    ZuBinaryCodec codec;
    codec.compress = compress;
    if (!key.isEmpty()) codec.SetKey(key);
    // Encoded in memory and then collected with the rest of the output.
    QBuffer block;
    block.open(QIODevice::WriteOnly);
    // In a UTF-16 file the encoded text itself must consist of wide characters.
    const int ok = encoding_ == kUtf16 ? codec.WriteWide(bytes, size, &block, lineLength)
                                       : codec.WriteNarrow(bytes, size, &block, lineLength);
    if (!ok) writeError_ = true;
    WriteBytes(block.data().constData(), block.data().size());
}

void ZuXmlWriter::GetImageFolder(QString& out) const
{
    QString name;
    GetFileName(name);
    if (name.isEmpty()) {
        out.clear();
        return;
    }
    const QFileInfo info(name);
    // completeBaseName drops only the last suffix. The closing slash lets a caller append a file
    // name directly.
    out = info.dir().filePath(info.completeBaseName() + QStringLiteral(".Images")) + u'/';
    // Although the method is const it changes the disk: missing parent folders are created too,
    // and a folder already there is no error.
    QDir().mkpath(out);
}
