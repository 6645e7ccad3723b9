#include "engine/base/qem_routines.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/core/code_page.h"

int PointInPolygon(const _FPOINT& p, const FPointVector& input)
{
    FPointVector ring = input;
    for (size_t i = ring.size(); i-- > 1;) {
        if (ring[i].x == ring[i - 1].x && ring[i].y == ring[i - 1].y)
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (ring.empty()) return 0;
    if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());

    int count = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        _FPOINT a = ring[i];
        _FPOINT b = ring[i + 1];
        if ((p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y)) return 0;
        if (a.x > b.x) std::swap(a, b);
        if (a.x == b.x) {
            if (p.x != a.x) continue;
            return RayCrossingsV(p, 0, 1, ring) ? 1 : 0;
        }
        if (!(a.x <= p.x && p.x < b.x)) continue;
        if (p.y < a.y && p.y < b.y) {
            ++count;
        } else if (!(p.y > a.y && p.y > b.y) && p.y < a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x)) {
            ++count;
        }
    }
    return (count & 1) ? 1 : 0;
}

void RectZero(RECT& rect) { rect = RECT{0, 0, 0, 0}; }

void ClearSpot(double spot[2])
{
    spot[0] = 0;
    spot[1] = 0;
}

int LayerElmTypeToDbIndex(int elementType)
{
    switch (elementType) {
        case 1:
            return 1;  // arc
        case 2:
            return 0;  // node
        case 3:
            return 2;  // polygon
        case 4:
            return 3;  // point
        case 5:
            return 4;  // grid cell
        default:
            return -1;
    }
}

uint32_t IdRecordChecksum(const uint8_t* bytes, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i) {
        uint32_t v = bytes[i];
        // i rotations that carry bit 7 into bit 0 without cutting to 8 bits.
        for (int k = 0; k < i; ++k) v = (v << 1) | ((v >> 7) & 1);
        sum += v * static_cast<uint32_t>(i + 1);
    }
    return sum;
}

int MultiByteToWideBuf(const char* text, int byteCount, char16_t* buffer, int size, unsigned codePage)
{
    if (!text || !buffer || size < 1) return 0;
    const int count = byteCount > 0 ? byteCount : static_cast<int>(std::strlen(text));
    buffer[0] = 0;
    if (count == 0 || size == 1) return 0;
    const int needed = CodePage::ToWide(codePage, 0, text, count, nullptr, 0);
    if (needed <= 0 || needed > size - 1) return 0;
    const int written = CodePage::ToWide(codePage, 0, text, count, buffer, size - 1);
    if (written <= 0) {
        buffer[0] = 0;
        return 0;
    }
    buffer[written] = 0;
    return written;
}

QString MultiByteToWString(const char* text, int codePage)
{
    if (!text || !*text) return {};
    unsigned page = static_cast<unsigned>(codePage);
    if (codePage < 0) {
        if (HasUtf8Sequence(text, -1))
            page = CodePage::kUtf8;
        else if (HasNonUtf8Sequence(text, -1))
            page = CodePage::kOemCp;
        else
            page = CodePage::kUtf8;
    }
    const int count = static_cast<int>(std::strlen(text));
    const int needed = CodePage::ToWide(page, 0, text, count, nullptr, 0);
    if (needed <= 0) return {};
    QString out(needed, Qt::Uninitialized);
    const int written =
        CodePage::ToWide(page, 0, text, count, reinterpret_cast<char16_t*>(out.data()), needed);
    if (written <= 0) return {};
    out.resize(written);
    return out;
}

namespace {

int Length(const char* text, int byteCount)
{
    return byteCount < 0 ? static_cast<int>(std::strlen(text)) : byteCount;
}

bool Trail(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

bool HasUtf8Sequence(const char* text, int byteCount)
{
    if (!text) return false;
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    const int n = Length(text, byteCount);
    for (int i = 0; i < n; ++i) {
        const uint8_t b = s[i];
        if (b >= 0xE0 && b <= 0xEF) {
            if (i + 2 < n && Trail(s[i + 1]) && Trail(s[i + 2])) return true;
            i += 2;
        } else if (b >= 0xC0 && b <= 0xDF) {
            if (i + 1 < n && Trail(s[i + 1])) return true;
            i += 1;
        } else if (CodePage::IsSystemLeadByte(b)) {
            i += 1;
        }
    }
    return false;
}

bool HasNonUtf8Sequence(const char* text, int byteCount)
{
    if (!text) return false;
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    const int n = Length(text, byteCount);
    if (n == 0) return false;
    for (int i = 0; i < n; ++i) {
        // The byte after the last is the terminator.
        const uint8_t next = i + 1 < n ? s[i + 1] : 0;
        if (s[i] >= 0xC0 && s[i] <= 0xEF && !Trail(next)) return true;
        if (s[i] <= 0x7E && Trail(next)) return true;
    }
    return false;
}

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

int CountChars(const QString& text)
{
    int count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && text[i] != QChar(0); ++count) i += IsSurrogate(text[i].unicode()) ? 2 : 1;
    return count;
}

QString MidChars(const QString& text, int first, int count)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (int k = 0; k < std::max(first, 0); ++k) {
        if (i >= n) return {};
        i += IsSurrogate(text[i].unicode()) ? 2 : 1;
    }
    if (i >= n) return {};
    const int want = count < 1 ? 1 : count;
    QString out;
    for (int k = 0; k < want && i < n; ++k) {
        const qsizetype step = IsSurrogate(text[i].unicode()) ? 2 : 1;
        out += text.mid(i, step);
        i += step;
    }
    return out;
}
