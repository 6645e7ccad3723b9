#pragma once
// The byte form of the drawing layers' elements: little-endian fields one
// after the other, with no header, size or version. A text is an int32
// count of UTF-16 units and the units; a point list an int32 count and
// that many points of three doubles. The readers never pass the end of the
// bytes and refuse a negative count or one that runs past it.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_record.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

namespace ElmBytes {

void AppendRaw(QByteArray& out, const void* data, int size);
void AppendInt(QByteArray& out, int32_t value);
void AppendString(QByteArray& out, const QString& text);
void AppendPoints(QByteArray& out, const ZuArray<_FPOINT>& points);
// A fixed run of fields as its layout stores them.
template <class R>
void AppendRecord(QByteArray& out, const QemLayout<R>& layout, const R& record)
{
    const qsizetype at = out.size();
    out.resize(at + layout.size);
    QemWrite(layout, record, reinterpret_cast<uint8_t*>(out.data() + at));
}

// Each answers false, leaving `pos` and the target as they were, when the
// bytes end first.
bool ReadRaw(const QByteArray& in, qsizetype& pos, void* data, int size);
bool ReadInt(const QByteArray& in, qsizetype& pos, int32_t& value);
bool ReadString(const QByteArray& in, qsizetype& pos, QString& out);
bool ReadPoints(const QByteArray& in, qsizetype& pos, ZuArray<_FPOINT>& out);
template <class R>
bool ReadRecord(const QByteArray& in, qsizetype& pos, const QemLayout<R>& layout, R& record)
{
    if (pos < 0 || in.size() - pos < layout.size) return false;
    QemRead(layout, reinterpret_cast<const uint8_t*>(in.constData() + pos), layout.size, record);
    pos += layout.size;
    return true;
}

}  // namespace ElmBytes
