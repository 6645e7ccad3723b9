#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <QtCore/QTemporaryDir>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_key_search.h"
#include "engine/db/testing/fake_db_owner.h"
#include "engine/db/testing/partner_link.h"

namespace {

constexpr int32_t kRows = 40;
constexpr int32_t kKind = 4;

// Record i's key: runs of three equal keys, the whole pattern again every
// fifteen records, with a few texts that read as numbers only in part.
QString ColumnText(int32_t i)
{
    switch (i) {
        case 8:
            return QStringLiteral(" 2x");
        case 20:
            return QStringLiteral("abc");
        case 21:
            return QString();
        case 33:
            return QStringLiteral("-0");
        default:
            return QString::number((i / 3) % 5);
    }
}

// A linked table of kRows records (some deleted through the owner layer)
// and a database of kRows keys linked to it by its field 0.
struct Linked {
    FakeDbLayer layer;
    QemDb partners, db;
    Linked(int32_t columnType, int32_t keyType)
    {
        partners.AddNamedField(columnType, QStringLiteral("Code"), 0, 16);
        partners.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        partners.SetRecordCount(kRows);
        for (int32_t i = 1; i <= kRows; ++i) partners.SetValueText(0, i, ColumnText(i));
        layer.elements[kKind].assign(size_t(kRows), true);
        for (int32_t dead : {3, 4, 16, 31}) layer.elements[kKind][size_t(dead - 1)] = false;
        partners.SetOwner(&layer, kKind);

        db.AddNamedField(keyType, QStringLiteral("Code"), 0, 16);
        db.SetRecordCount(kRows);
        for (int32_t r = 1; r <= kRows; ++r) db.SetValueText(0, r, ColumnText(kRows + 1 - r));
        db.SetValueText(0, 1, QStringLiteral("99"));
        DbTesting::LinkPartners(db, partners);
    }
    const QemDbField& Column() const { return *partners.GetField(0); }
    int ColumnClass() const { return Column().GetStorageType(); }
    DbKeySearch Search(const DbKey& key) { return DbKeySearch(partners, 0, Column(), ColumnClass(), key); }
    // The plain scan from record 1: the answer every lookup must give.
    int32_t ScanPartner(int32_t r, int32_t* next)
    {
        const QemDbField& own = *db.GetField(0);
        const DbKeySearch search = Search(MakeDbKey(own.GetStorageType(), own.GetValuePtr(r)));
        const int32_t n = partners.GetCount(0);
        const int32_t i = search.Scan(1, n);
        *next = i ? search.RunEnd(i, n) : 0;
        return i;
    }
    // Every record's lookup against the scan, twice: the first pass meets
    // values the index has not seen, the second the index they built. A
    // partner from the lookup array reports no run: next is then left out.
    void ExpectLookupsMatchScan(const char* step, bool withNext = true)
    {
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t r = 1; r <= db.GetCount(0); ++r) {
                int32_t next = -1, expectedNext = -1;
                const int32_t expected = ScanPartner(r, &expectedNext);
                EXPECT_EQ(db.FindLinkedRecord(0, r, &next), expected) << step << ", record " << r;
                if (withNext) {
                    EXPECT_EQ(next, expectedNext) << step << ", record " << r;
                }
                // Without the run, as labels and tables ask.
                EXPECT_EQ(db.FindLinkedRecord(0, r), expected) << step << ", record " << r << " alone";
            }
    }
};

struct Pairing {
    int32_t columnType, keyType;
};
const Pairing kPairings[] = {
    {kFieldInteger, kFieldInteger}, {kFieldInteger64, kFieldInteger}, {kFieldString, kFieldString},
    {kFieldString, kFieldInteger},  {kFieldInteger, kFieldString},    {kFieldInteger64, kFieldString},
};

TEST(DbKeyIndex, AnswersAsTheScanForEveryKeyClassAndRange)
{
    const std::vector<DbKey> numbers = {
        {1, -1, {}}, {1, 0, {}}, {1, 2, {}}, {1, 4, {}}, {1, 99, {}}, {3, 2, {}}, {3, int64_t{1} << 40, {}}};
    const QString texts[] = {QStringLiteral("0"),   QStringLiteral("2"), QStringLiteral(" 2x"),
                             QStringLiteral("abc"), QString(),           QStringLiteral("-0"),
                             QStringLiteral("99")};
    std::vector<DbKey> keys = numbers;
    for (const QString& t : texts) keys.push_back({0, 0, QStringView(t)});
    const std::pair<int32_t, int32_t> ranges[] = {{1, kRows},  {2, kRows}, {5, 25},
                                                  {17, kRows}, {-3, 60},   {30, 29}};
    for (const int32_t type : {kFieldInteger, kFieldInteger64, kFieldString}) {
        Linked t(type, kFieldInteger);
        const DbKeyIndex index(t.Column());
        int indexed = 0;
        for (const DbKey& key : keys) {
            const DbKeySearch search = t.Search(key);
            if (!search.Indexable()) continue;
            ++indexed;
            for (const auto& [first, last] : ranges)
                EXPECT_EQ(search.Indexed(index, first, last), search.Scan(first, last))
                    << "type " << type << ", key class " << key.cls << " " << key.number << " "
                    << key.text.toString().toStdString() << ", records " << first << "-" << last;
        }
        // Only a number key against texts is left to the scan.
        EXPECT_EQ(indexed, type == kFieldString ? 7 : 14) << type;
    }
}

// Nearly every record a key of its own, so that the index is as full as it
// gets and runs of taken slots wrap past its end (these random keys' do); a
// few large groups, the extreme numbers and keys no record holds. The
// answer: the first record of the range with the key, from a map of the
// values.
TEST(DbKeyIndex, FullIndexesAnswerAsAMapOfTheValues)
{
    constexpr int32_t kMany = 4096;
    const int64_t extremes[] = {INT64_MIN, INT64_MAX, 0, -1, int64_t{1} << 32};
    std::vector<int64_t> values(size_t{kMany});
    std::map<int64_t, std::vector<int32_t>> records;
    std::mt19937_64 rng(7);
    for (int32_t r = 1; r <= kMany; ++r) {
        int64_t& v = values[size_t(r - 1)];
        v = r % 50 == 0   ? r % 250
            : r % 97 == 0 ? extremes[(r / 97) % 5]
                          : static_cast<int64_t>(rng() >> 20) + 1000;
        records[v].push_back(r);
    }
    std::vector<int64_t> keys = {800, -701, int64_t{1} << 33};
    for (const auto& [v, where] : records) keys.push_back(v);
    const std::pair<int32_t, int32_t> ranges[] = {{1, kMany}, {1000, 2000}, {kMany - 1, kMany}, {1500, 1400}};
    for (const int32_t type : {kFieldInteger64, kFieldString}) {
        QemDb partners;
        partners.AddNamedField(type, QStringLiteral("Code"), 0, 16);
        partners.SetRecordCount(kMany);
        for (int32_t r = 1; r <= kMany; ++r)
            partners.SetValueText(0, r, QString::number(values[size_t(r - 1)]));
        const QemDbField& column = *partners.GetField(0);
        const DbKeyIndex index(column);
        for (const int64_t k : keys) {
            const QString text = QString::number(k);
            const DbKey key = type == kFieldString ? DbKey{0, 0, QStringView(text)} : DbKey{3, k, {}};
            const DbKeySearch search(partners, 0, column, column.GetStorageType(), key);
            ASSERT_TRUE(search.Indexable());
            const auto it = records.find(k);
            for (const auto& [first, last] : ranges) {
                int32_t expected = 0;
                if (it != records.end())
                    for (const int32_t r : it->second)
                        if (r >= first && r <= last) {
                            expected = r;
                            break;
                        }
                EXPECT_EQ(search.Indexed(index, first, last), expected)
                    << "type " << type << ", key " << k << ", records " << first << "-" << last;
            }
        }
    }
}

TEST(DbKeyIndex, LookupsAnswerAsTheScanThroughEdits)
{
    for (const Pairing& p : kPairings) {
        SCOPED_TRACE(testing::Message() << "column type " << p.columnType << ", key type " << p.keyType);
        Linked t(p.columnType, p.keyType);
        t.ExpectLookupsMatchScan("unchanged");
        const QemDbField& own = *t.db.GetField(0);
        if (t.Search(MakeDbKey(own.GetStorageType(), own.GetValuePtr(1))).Indexable()) {
            EXPECT_NE(t.Column().GetKeyIndex(), nullptr) << "the lookups built no index";
        }

        t.partners.SetValueText(0, 6, QStringLiteral("0"));  // the first partner of key 0 moves up
        t.partners.SetValueText(0, 1, QStringLiteral("4"));
        t.ExpectLookupsMatchScan("values changed");

        ASSERT_EQ(t.partners.SetRecordCount(kRows + 2), 1);
        t.partners.SetValueText(0, kRows + 1, QStringLiteral("99"));  // record 1's key, unmatched until now
        t.layer.elements[kKind].resize(size_t(kRows + 2), true);
        t.ExpectLookupsMatchScan("records added");

        t.layer.elements[kKind][size_t(6 - 1)] = false;
        t.layer.elements[kKind][size_t(1 - 1)] = false;
        t.ExpectLookupsMatchScan("records deleted");

        t.partners.CopyRecordEx(2, kRows + 1, 0);
        t.partners.ClearRecord(13);
        t.ExpectLookupsMatchScan("records copied and cleared");

        t.partners.SetRecordCount(10);
        t.ExpectLookupsMatchScan("records cut");
    }
}

// A number link's lookups keep what they found of the link between them;
// every change of the link's settings, its partner table or the registry
// of tables is still followed. The answer: the first live partner record
// with the key.
// With a lookup array too, whose entries are those of the link before:
// its check must follow the link as it is now.
TEST(DbKeyIndex, LookupsFollowTheLinkToAnotherColumnOrTable)
{
    for (const bool withArray : {false, true}) {
        SCOPED_TRACE(withArray ? "with a lookup array" : "through the index");
        Linked t(kFieldInteger, kFieldInteger);
        QemDbField& f = *t.db.GetField(0);
        const auto expectPartners = [&](QemDb& partners, int32_t column, const char* step) {
            std::vector<int32_t> found(size_t(kRows) + 1, 0);
            for (int pass = 0; pass < 2; ++pass)
                for (int32_t r = 1; r <= kRows; ++r) {
                    const int32_t key = t.db.GetValueInt(0, r);
                    int32_t expected = 0;
                    for (int32_t i = 1; i <= partners.GetCount(0) && !expected; ++i)
                        if (partners.GetValueInt(column, i) == key && partners.IsRecordLive(i)) expected = i;
                    EXPECT_EQ(t.db.FindLinkedRecord(0, r), expected) << step << ", record " << r;
                    found[size_t(r)] = expected;
                }
            if (!withArray) return;
            // Right entries, each answered through the array and kept.
            f.linkLookup = found;
            for (int32_t r = 1; r <= kRows; ++r)
                EXPECT_EQ(t.db.FindLinkedRecord(0, r), found[size_t(r)]) << step << ", array, record " << r;
        };
        const auto relink = [&](QemDb& partners, const QString& column) {
            const std::vector<int32_t> entries = f.linkLookup;
            f.link.Status = 1;
            SetSlotText(f.link.KeyField, column);
            ASSERT_EQ(t.db.LinkField(&partners, 0), 2);
            f.linkLookup = entries;
        };
        expectPartners(t.partners, 0, "linked");
        // Another key column of the same table, its keys reversed.
        t.partners.AddNamedField(kFieldInteger, QStringLiteral("Other"), 0, 16);
        for (int32_t i = 1; i <= kRows; ++i)
            t.partners.SetValueInt(2, i, t.partners.GetValueInt(0, kRows + 1 - i));
        relink(t.partners, QStringLiteral("Other"));
        expectPartners(t.partners, 2, "another column");
        // Another table, of 64-bit keys, then that table gone.
        {
            QemDb other;
            other.AddNamedField(kFieldInteger64, QStringLiteral("Code"), 0, 16);
            other.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
            other.SetRecordCount(kRows);
            for (int32_t i = 1; i <= kRows; ++i) other.SetValueText(0, i, QString::number((i * 7) % 5));
            relink(other, QStringLiteral("Code"));
            expectPartners(other, 0, "another table");
        }
        for (int32_t r = 1; r <= kRows; ++r) EXPECT_EQ(t.db.FindLinkedRecord(0, r), 0) << "table gone, " << r;
        relink(t.partners, QStringLiteral("Code"));
        expectPartners(t.partners, 0, "linked again");
        // The key column's values computed in place of stored ones: the answer
        // of the search (which a lookup with its run always makes).
        t.partners.GetField(0)->calcKind = 2;
        for (int32_t r = 1; r <= kRows; ++r) {
            int32_t next = 0;
            EXPECT_EQ(t.db.FindLinkedRecord(0, r), t.db.FindLinkedRecord(0, r, &next)) << "computed, " << r;
        }
    }
}

// What lookups learn of only through the partner table itself, the link
// untouched: its key column deleted, the table set to load from its file,
// the table read on demand. Lookups through the index and through a lookup
// array of the answers before give the search's answer after each change.
TEST(DbKeyIndex, LookupsFollowThePartnerTableChangedWithoutRelinking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("partners.ndv"));
    enum Change { kKeyColumnDeleted, kLoadLater, kOnDemand };
    for (const Change change : {kKeyColumnDeleted, kLoadLater, kOnDemand})
        for (const bool withArray : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "change " << int(change) << (withArray ? ", array" : ", index"));
            QemDb partners, db;
            partners.AddNamedField(kFieldInteger, QStringLiteral("Code"), 0, 16);
            partners.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
            partners.SetRecordCount(kRows);
            for (int32_t i = 1; i <= kRows; ++i) {
                partners.SetValueInt(0, i, i % 7);
                partners.SetValueText(1, i, QString::number(i));
            }
            db.AddNamedField(kFieldInteger, QStringLiteral("Code"), 0, 16);
            db.SetRecordCount(kRows);
            for (int32_t r = 1; r <= kRows; ++r) db.SetValueInt(0, r, (r * 5) % 9);
            DbTesting::LinkPartners(db, partners);
            int code = 0;
            ASSERT_EQ(partners.Save(path, nullptr, 0, &code, nullptr), 1) << code;
            // The table in memory differs from its file from here on.
            for (int32_t i = 1; i <= kRows; ++i) partners.SetValueInt(0, i, (i * 3) % 8);
            const auto answers = [&](bool search) {
                std::vector<int32_t> found(size_t(kRows) + 1, 0);
                for (int32_t r = 1; r <= kRows; ++r)
                    found[size_t(r)] =
                        search ? db.FindLinkedRecordFrom(0, r, 1, nullptr) : db.FindLinkedRecord(0, r);
                return found;
            };
            const std::vector<int32_t> before = answers(false);
            ASSERT_EQ(before, answers(true));
            if (withArray) {
                db.GetField(0)->linkLookup = before;
                ASSERT_EQ(answers(false), before);
            }
            switch (change) {
                case kKeyColumnDeleted:
                    ASSERT_EQ(partners.DeleteField(0, 0), 1);
                    break;
                case kLoadLater:
                    partners.SetPathName(path);
                    partners.SetLoadState(1);
                    break;
                case kOnDemand:
                    ASSERT_EQ(partners.OpenOnDemand(path, &code), 1) << code;
                    break;
            }
            const std::vector<int32_t> after = answers(false);
            // Loaded by the lookups themselves.
            if (change == kLoadLater) {
                EXPECT_EQ(partners.GetLoadState(), 2);
            }
            EXPECT_EQ(after, answers(true));
            EXPECT_NE(after, before);
        }
}

TEST(DbKeyIndex, ColumnsThatChangeBetweenLookupsAreScanned)
{
    Linked t(kFieldInteger, kFieldInteger);
    const QemDbField& column = t.Column();
    EXPECT_EQ(column.GetKeyIndex(), nullptr);  // the first look at these values
    const DbKeyIndex* index = column.GetKeyIndex();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(column.GetKeyIndex(), index);
    t.partners.SetValueInt(0, 5, 7);
    EXPECT_EQ(column.GetKeyIndex(), nullptr);
    EXPECT_NE(column.GetKeyIndex(), nullptr);
    // A cell handed out for writing counts as a change.
    t.partners.GetField(0)->GetCellPtr(5);
    EXPECT_EQ(column.GetKeyIndex(), nullptr);
    EXPECT_EQ(t.partners.GetField(1)->GetKeyIndex(), nullptr);
    EXPECT_NE(t.partners.GetField(1)->GetKeyIndex(), nullptr);  // the Name column's texts
    // Reals are no key class.
    t.partners.AddNamedField(kFieldReal, QStringLiteral("Depth"), 0, 16);
    const QemDbField& reals = *t.partners.GetField(2);
    EXPECT_EQ(reals.GetKeyIndex(), nullptr);
    EXPECT_EQ(reals.GetKeyIndex(), nullptr);
}

TEST(DbKeyIndex, LookupArraysAnswerAsTheScan)
{
    for (const Pairing& p : kPairings) {
        SCOPED_TRACE(testing::Message() << "column type " << p.columnType << ", key type " << p.keyType);
        Linked t(p.columnType, p.keyType);
        QemDbField& f = *t.db.GetField(0);
        const auto fill = [&] {
            f.linkLookup.assign(size_t(t.db.GetCount(3)), 0);
            for (int32_t r = 1; r <= kRows; ++r) {
                int32_t next = 0;
                f.linkLookup[size_t(r)] = t.ScanPartner(r, &next);
            }
        };
        fill();
        t.ExpectLookupsMatchScan("true entries", false);
        EXPECT_FALSE(f.linkLookup.empty());
        for (int32_t r = 1; r <= kRows; ++r) {
            int32_t next = 0;
            if (const int32_t p = t.db.FindLinkedRecord(0, r, &next)) {
                EXPECT_EQ(next, p + 1) << r;
            }
        }

        // A deleted partner, and a partner whose key changed: the entries
        // are wrong, found so by the check, and the array goes.
        int32_t partner = 0;
        for (int32_t r = 2; r <= kRows && !partner; ++r) partner = f.linkLookup[size_t(r)];
        ASSERT_NE(partner, 0);
        t.layer.elements[kKind][size_t(partner - 1)] = false;
        t.ExpectLookupsMatchScan("a deleted partner", false);
        EXPECT_TRUE(f.linkLookup.empty());

        fill();
        partner = 0;
        for (int32_t r = 2; r <= kRows && !partner; ++r) partner = f.linkLookup[size_t(r)];
        ASSERT_NE(partner, 0);
        t.partners.SetValueText(0, partner, QStringLiteral("77"));
        t.ExpectLookupsMatchScan("a changed partner", false);
        EXPECT_TRUE(f.linkLookup.empty());
    }
}

}  // namespace
