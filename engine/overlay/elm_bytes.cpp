/*
 * Writes and reads ints, texts and point lists in a byte array. Nothing in the bytes names a
 * field, so reads must come in the order of the writes. The readers move the caller's position
 * only on success.
 */
#include "engine/overlay/elm_bytes.h"

#include <QtCore/QtEndian>

#include "engine/layer/layer_file_records.h"

namespace ElmBytes {

void AppendRaw(QByteArray& out, const void* data, int size)
{
    if (size > 0) out.append(static_cast<const char*>(data), size);
}

void AppendInt(QByteArray& out, int32_t value)
{
    const int32_t le = qToLittleEndian(value);
    AppendRaw(out, &le, 4);
}

void AppendString(QByteArray& out, const QString& text)
{
    AppendInt(out, static_cast<int32_t>(text.size()));
    for (QChar c : text) {
        const uint16_t le = qToLittleEndian(c.unicode());
        AppendRaw(out, &le, 2);
    }
}

void AppendPoints(QByteArray& out, const ZuArray<_FPOINT>& points)
{
    AppendInt(out, points.GetSize());
    for (int i = 0; i < points.GetSize(); ++i) AppendRecord(out, LayerFile::kPoint, points[i]);
}

bool ReadRaw(const QByteArray& in, qsizetype& pos, void* data, int size)
{
    // The size is compared with what is left, not added to pos, so a large size cannot overflow
    // the sum.
    if (size < 0 || pos < 0 || in.size() - pos < size) return false;
    if (size > 0) memcpy(data, in.constData() + pos, static_cast<size_t>(size));
    pos += size;
    return true;
}

bool ReadInt(const QByteArray& in, qsizetype& pos, int32_t& value)
{
    int32_t le = 0;
    if (!ReadRaw(in, pos, &le, 4)) return false;
    value = qFromLittleEndian(le);
    return true;
}

bool ReadString(const QByteArray& in, qsizetype& pos, QString& out)
{
    // Works on a copy of the position, so a failure after the count leaves pos before it.
    qsizetype at = pos;
    int32_t count = 0;
    // Dividing the bytes left avoids overflow in count * 2 and refuses a false count before memory
    // is taken for it.
    if (!ReadInt(in, at, count) || count < 0 || (in.size() - at) / 2 < count) return false;
    QString text(count, Qt::Uninitialized);
    for (int32_t i = 0; i < count; ++i)
        text[i] = QChar(qFromLittleEndian<uint16_t>(in.constData() + at + 2 * qsizetype(i)));
    out = std::move(text);
    pos = at + 2 * qsizetype(count);
    return true;
}

bool ReadPoints(const QByteArray& in, qsizetype& pos, ZuArray<_FPOINT>& out)
{
    qsizetype at = pos;
    int32_t count = 0;
    if (!ReadInt(in, at, count) || count < 0 || (in.size() - at) / LayerFile::kPoint.size < count)
        return false;
    ZuArray<_FPOINT> points;
    points.SetSize(count);
    // The result can be ignored: the check above has shown that all count records fit.
    for (int32_t i = 0; i < count; ++i) ReadRecord(in, at, LayerFile::kPoint, points[i]);
    out = std::move(points);
    pos = at;
    return true;
}

}  // namespace ElmBytes
