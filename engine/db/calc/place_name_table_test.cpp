/*
 * Checks the place name table directly and through the calculator's functions. The tests work on
 * the one process-wide table, so municipalities added by one test stay for those that run after
 * it; a new test should pick codes and names that the others do not expect to be absent. Parsing
 * is checked apart from loading, since it leaves the table alone.
 */
#include "engine/db/calc/place_name_table.h"

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/testing/calc_eval.h"

namespace {

// Codes from JIS X 0401 (prefectures) and the published local government
// codes (全国地方公共団体コード, without the check digit).
TEST(PlaceNameTable, PrefecturesAndDesignatedCities)
{
    PlaceNameTable& table = PlaceNameTable::Instance();
    struct Case {
        const char16_t* name;
        int32_t code;
    };
    const Case names[] = {
        {u"北海道", 1},         {u"東京都", 13},    {u"神奈川県", 14},  {u"京都府", 26},
        {u"沖縄県", 47},        {u"横浜市", 14100}, {u"浜松市", 22130}, {u"さいたま市", 11100},
        {u"東京都千代田区", 0}, {u"", 0},           {u"東京", 0},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(table.Lookup(QString::fromUtf16(c.name)), c.code);
        EXPECT_EQ(table.Lookup(QString::fromUtf16(c.name)), c.code);  // again, from the cache
    }
    // The end of a range is exclusive: 14129 is not below Yokohama's end of 14129 and comes back
    // unchanged, while 14131 falls into the next city's range and gives 14130. 13101 lies in no
    // range at all.
    const std::pair<int32_t, int32_t> wards[] = {
        {14101, 14100},
        {14118, 14100},
        {14129, 14129},
        {13101, 13101},
        {14131, 14130},
        // Hamamatsu's wards since 2024: 中央区, 浜名区, 天竜区.
        {22138, 22130},
        {22139, 22130},
        {22140, 22130},
        {27128, 27100},
        {40137, 40130},
    };
    for (const auto& [ward, city] : wards) EXPECT_EQ(table.GetCityCode(ward), city) << ward;
    EXPECT_EQ(PlaceNameTable::FindDesignatedCity(13101), nullptr);
    // Filled beforehand, so the check of name[0] shows that a miss empties the buffer. Code 13
    // misses because GetName knows added municipalities, not prefectures.
    char16_t name[16] = {u'x'};
    EXPECT_EQ(table.GetName(13, name, 16), 0);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(table.GetPoolName(-1), nullptr);
    EXPECT_EQ(table.GetPoolName(16000), nullptr);
}

TEST(PlaceNameTable, MunicipalitiesByNameWithOrWithoutTheirPrefecture)
{
    PlaceNameTable& table = PlaceNameTable::Instance();
    ASSERT_TRUE(table.AddMunicipality(14201, QStringLiteral("横須賀市")));
    ASSERT_TRUE(table.AddMunicipality(46201, QStringLiteral("鹿児島市")));
    EXPECT_EQ(table.Lookup(QStringLiteral("神奈川県横須賀市")), 14201);
    EXPECT_EQ(table.Lookup(QStringLiteral("横須賀市")), 14201);
    EXPECT_EQ(table.Lookup(QStringLiteral("沖縄県横須賀市")), 0);  // not in that prefecture
    EXPECT_EQ(table.Lookup(QStringLiteral("鹿児島県鹿児島市")), 46201);
    // Room for three characters and the terminator, one character less than the stored name needs.
    char16_t name[4];
    EXPECT_EQ(table.GetName(14201, name, 4), 1);
    EXPECT_EQ(QString::fromUtf16(name), QStringLiteral("横須賀"));  // cut to the buffer

    // The calculator's functions.
    InstallEngineDbServices({});
    QemDb db;
    db.SetRecordCount(1);
    const auto eval = [&db](const QString& expression) { return EvalCalc(db, expression).text; };
    // GyCodeX gets a ward code with a fraction and still answers the city: 14101.4 gives 14100.
    EXPECT_EQ(eval(QStringLiteral("GyCode('東京都') & '|' & GyCodeX(14101.4) & '|' & GyName(14201)")),
              QStringLiteral("13|14100|横須賀市"));
    // GyName(13) adds nothing to the text, so the "0" comes from GyCode of an empty name.
    EXPECT_EQ(eval(QStringLiteral("GyName(13) & GyCode('')")), QStringLiteral("0"));
}

TEST(PlaceNameTable, MunicipalityListsAsTheLocalGovernmentCodesArePublished)
{
    // Rows as the published list has them (six digits, the last a check
    // digit), or five digits and a name.
    const QByteArray list = QByteArrayLiteral(
        "\xef\xbb\xbf# code,prefecture,name\r\n"
        "131016,\"東京都\",\"千代田区\",ちよだく\r\n"
        "011002,北海道,札幌市\n"
        "141003,神奈川県,横浜市\n"
        "130001,東京都,\n"          // the prefecture's own row
        "131017,東京都,千代田区\n"  // a wrong check digit
        "  47999 , 試験村 \n"
        "99101,x\n"  // no such prefecture
        "1310,short\n"
        "13a01,letters\n"
        "13101\n");
    const std::vector<PlaceNameTable::Municipality> rows = PlaceNameTable::ParseMunicipalities(list);
    // The rows kept are 131016, 011002, 141003 and 47999. 131017 fails because the check digit of
    // 13101 is 6, and the last line has no name field.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].code, 13101);
    EXPECT_EQ(rows[0].name, QStringLiteral("千代田区"));
    EXPECT_EQ(rows[1].code, 1100);
    EXPECT_EQ(rows[2].code, 14100);
    EXPECT_EQ(rows[3].code, 47999);
    EXPECT_EQ(rows[3].name, QStringLiteral("試験村"));
    EXPECT_TRUE(PlaceNameTable::ParseMunicipalities(QByteArray("\xff\xfe,,\n,\n")).empty());

    PlaceNameTable& table = PlaceNameTable::Instance();
    // 47998 / 1000 is 47, which is why the name also resolves with 沖縄県 in front.
    EXPECT_EQ(table.LoadMunicipalities(QByteArrayLiteral("47998,試験町\n")), 1);
    EXPECT_EQ(table.Lookup(QStringLiteral("沖縄県試験町")), 47998);
    char16_t name[16];
    EXPECT_EQ(table.GetName(47998, name, 16), 1);
    EXPECT_EQ(QString::fromUtf16(name), QStringLiteral("試験町"));
}

}  // namespace
