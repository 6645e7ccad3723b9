#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QFile>

#include "engine/db/qem_db.h"

namespace {

// Cells placed by testdata/make_token_cells.py with python's struct at the
// offsets the value texts name; the texts are what that script printed.
TEST(DbTokenCells, CircleAndArcArrowTextsAgainstStructFixtures)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/token_cells.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 1528 + 140);
    const struct {
        int32_t type;
        int offset, size;
        const char* text;
    } cases[] = {
        {kFieldCircle, 0, 1528, "7,3,16744512,0.750,1193046,2,99,5,12.50,-3, 200,11,12,13,1,4,1.25,128"},
        {kFieldArcArrow, 1528, 140,
         "1,16,1.50,20,0.25,2.125,2,32,2.50,21,0.50,3.125,3,48,3.50,22,0.75,4.125,7,8,9"},
    };
    for (const auto& c : cases) {
        QemDb db;
        db.AddField(c.type, 0, 16);
        db.SetRecordCount(2);
        ASSERT_EQ(db.SetValue(0, 1, bytes.constData() + c.offset, 0), 1);
        EXPECT_EQ(db.GetValueText(0, 1, 0), QString::fromLatin1(c.text));
        // The text stores exactly the fixture's bytes.
        ASSERT_EQ(db.SetValueText(0, 2, QString::fromLatin1(c.text)), 1);
        EXPECT_EQ(std::memcmp(db.GetField(0)->GetCellPtr(2), bytes.constData() + c.offset, size_t(c.size)), 0)
            << c.type;
    }
}

}  // namespace
