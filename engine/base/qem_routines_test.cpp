#include "engine/base/qem_routines.h"

#include <gtest/gtest.h>

namespace {

const FPointVector kSquare = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};

TEST(PointInPolygon, Cases)
{
    struct Case {
        _FPOINT p;
        FPointVector ring;
        int expected;
    } cases[] = {
        {{2, 2}, kSquare, 1},                                           // open ring
        {{2, 2}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, 1},          // closed ring
        {{2, 2}, {{0, 0}, {0, 0}, {4, 0}, {4, 4}, {4, 4}, {0, 4}}, 1},  // repeated points
        {{4, 4}, kSquare, 0},                                           // vertex
        {{5, 2}, kSquare, 0},
        {{2, -1}, kSquare, 0},
        // Concave ring: the notch is outside.
        {{2, 3}, {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}, 0},
        {{1, 1}, {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PointInPolygon(c.p, c.ring), c.expected) << c.p.x << "," << c.p.y;
}

TEST(PointInPolygon, XOfAVerticalEdgeIsTheRayTestAlone)
{
    // On the left edge, below the top: the upward ray crosses the top edge
    // once, so the ray test says inside.
    EXPECT_EQ(PointInPolygon({0, 2}, kSquare),
              RayCrossingsV({0, 2}, 0, 1, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}) ? 1 : 0);
}

TEST(PolygonSignedArea, SignAndClosure)
{
    FPointVector unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_DOUBLE_EQ(PolygonSignedArea(unit), -1.0);
    FPointVector closed = unit;
    closed.push_back(unit.front());
    EXPECT_DOUBLE_EQ(PolygonSignedArea(closed), -1.0);
    EXPECT_EQ(PolygonSignedArea({{0, 0}, {1, 0}}), 0.0);
}

TEST(PointsNear, ZIsStrict)
{
    EXPECT_TRUE(PointsNear({0, 0}, {0.5, -0.5}, 0.5));
    EXPECT_TRUE(PointsNear3D({0, 0, 0}, {0.5, 0.5, 0.25}, 0.5));
    EXPECT_FALSE(PointsNear3D({0, 0, 0}, {0, 0, 0.5}, 0.5));
    EXPECT_FALSE(PointsNear({0, 0}, {0.6, 0}, 0.5));
}

TEST(SmallRoutines, ElementTypeAndInitialisers)
{
    const int expected[] = {-1, 1, 0, 2, 3, 4, -1};
    for (int t = 0; t <= 6; ++t) EXPECT_EQ(LayerElmTypeToDbIndex(t), expected[t]) << t;
    _LPOINT p = MakeLPoint(3, -4);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, -4);
    EXPECT_EQ(p.z, 0);
    RECT r{1, 2, 3, 4};
    RectZero(r);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    double spot[2] = {1, 2};
    ClearSpot(spot);
    EXPECT_EQ(spot[0], 0.0);
    EXPECT_EQ(spot[1], 0.0);
}

TEST(IdRecordChecksum, Values)
{
    const uint8_t one[] = {0x80};
    EXPECT_EQ(IdRecordChecksum(one, 1), 128u);
    const uint8_t two[] = {0x00, 0x80};
    EXPECT_EQ(IdRecordChecksum(two, 2), 514u);
    // 0x80 at index 2: 0x80 -> 0x101 (bit 7 carried) -> 0x202 (bit 7 now clear), times 3.
    const uint8_t three[] = {0, 0, 0x80};
    EXPECT_EQ(IdRecordChecksum(three, 3), 0x202u * 3);
}

TEST(MultiByte, BufferRoom)
{
    char16_t buffer[16];
    buffer[0] = u'x';
    EXPECT_EQ(MultiByteToWideBuf("abc", 0, buffer, 1, 932), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(MultiByteToWideBuf("0123456789", 0, buffer, 10, 932), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(MultiByteToWideBuf("0123456789", 0, buffer, 11, 932), 10);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("0123456789"));
    EXPECT_EQ(MultiByteToWideBuf(nullptr, 0, buffer, 11, 932), 0);
}

TEST(MultiByte, DetectsUtf8OrTheSystemCodePage)
{
    // Figures from `iconv -f CP932 -t UTF-16LE`: 0x8160 is U+FF5E in CP932
    // (U+301C in plain Shift_JIS), 0x93FA 0x967B is "日本".
    const char sjis[] = "\x93\xfa\x96\x7b\x81\x60";
    EXPECT_FALSE(HasUtf8Sequence(sjis, -1));
    EXPECT_TRUE(HasNonUtf8Sequence(sjis, -1));
    EXPECT_EQ(MultiByteToWString(sjis, -1), QString::fromUtf8("日本～"));
    const char utf8[] = "\xe6\x97\xa5\xe6\x9c\xac";
    EXPECT_TRUE(HasUtf8Sequence(utf8, -1));
    EXPECT_EQ(MultiByteToWString(utf8, -1), QString::fromUtf8("日本"));
    EXPECT_EQ(MultiByteToWString("plain", -1), QStringLiteral("plain"));
    EXPECT_FALSE(HasUtf8Sequence("", -1));
    EXPECT_FALSE(HasNonUtf8Sequence("", -1));
    // A lead byte at the very end is followed by the terminator.
    EXPECT_TRUE(HasNonUtf8Sequence("a\xc3", -1));
    EXPECT_EQ(MultiByteToWString(nullptr, -1), QString());
}

TEST(Characters, SurrogatePairsStayTogether)
{
    const QString text = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
    EXPECT_TRUE(IsSurrogate(0xD800));
    EXPECT_TRUE(IsSurrogate(0xDFFF));
    EXPECT_FALSE(IsSurrogate(0xE000));
    EXPECT_EQ(CountChars(text), 3);
    EXPECT_EQ(MidChars(text, 1, 1), QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(MidChars(text, -5, 0), QStringLiteral("a"));
    EXPECT_EQ(MidChars(text, 2, 9), QStringLiteral("b"));
    EXPECT_EQ(MidChars(text, 3, 1), QString());
}

}  // namespace
