// Reading attribute values (labels and attribute windows read them on every
// paint) and following key links to a partner record: 100k records of 10
// fields read as plain texts and as doubles, and 100k key lookups through a
// valid lookup array and through the index of the partners' keys, beside
// std::unordered_map lookups of the same keys; and the scan that number keys
// against text keys still take. Items are values read or lookups made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/db/testing/partner_link.h"

namespace {

constexpr int32_t kRecords = 100000;
constexpr int32_t kFields = 10;

// Five integer and five real fields (a text field every third column).
QemDb& Table()
{
    static QemDb* db = [] {
        auto* d = new QemDb;
        for (int32_t f = 0; f < kFields; ++f) {
            const int32_t type = f % 3 == 2 ? kFieldString : (f % 2 ? kFieldReal : kFieldInteger);
            d->AddNamedField(type, QStringLiteral("F%1").arg(f), 0, 16);
        }
        d->SetRecordCount(kRecords);
        std::mt19937 rng(5);
        for (int32_t r = 1; r <= kRecords; ++r)
            for (int32_t f = 0; f < kFields; ++f) {
                const int32_t type = d->GetField(f)->Type;
                if (type == kFieldString)
                    d->SetValueText(f, r, QStringLiteral("N%1").arg(rng() % 100000));
                else if (type == kFieldReal)
                    d->SetValueDouble(f, r, double(rng() % 1000000) / 7.0);
                else
                    d->SetValueInt(f, r, int32_t(rng() % 1000000));
            }
        return d;
    }();
    return *db;
}

void BM_GetValueText(benchmark::State& state)
{
    QemDb& db = Table();
    char16_t buffer[256];
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRecords; ++r)
            for (int32_t f = 0; f < kFields; ++f) {
                db.GetValueText(f, r, buffer, 256, 0);
                benchmark::DoNotOptimize(buffer[0]);
            }
    }
    state.SetItemsProcessed(state.iterations() * kRecords * kFields);
}
BENCHMARK(BM_GetValueText)->Unit(benchmark::kMillisecond);

void BM_GetValueDouble(benchmark::State& state)
{
    QemDb& db = Table();
    for (auto _ : state) {
        double sum = 0;
        for (int32_t r = 1; r <= kRecords; ++r)
            for (int32_t f = 0; f < kFields; ++f) sum += db.GetValueDouble(f, r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords * kFields);
}
BENCHMARK(BM_GetValueDouble)->Unit(benchmark::kMillisecond);

// A linked table of kRecords unique integer keys (shuffled) and a database
// of kRecords keys that each meet one of them.
struct Linked {
    QemDb partners, db;
    std::vector<int32_t> keys;
    Linked()
    {
        partners.AddNamedField(kFieldInteger, QStringLiteral("Code"), 0, 16);
        partners.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        partners.AddNamedField(kFieldString, QStringLiteral("CodeText"), 0, 16);
        partners.SetRecordCount(kRecords);
        std::vector<int32_t> codes(kRecords);
        for (int32_t i = 0; i < kRecords; ++i) codes[size_t(i)] = i * 3 + 1;
        std::mt19937 rng(9);
        std::shuffle(codes.begin(), codes.end(), rng);
        for (int32_t r = 1; r <= kRecords; ++r) {
            partners.SetValueInt(0, r, codes[size_t(r - 1)]);
            partners.SetValueText(2, r, QString::number(codes[size_t(r - 1)]));
        }
        db.AddNamedField(kFieldInteger, QStringLiteral("Code"), 0, 16);
        db.SetRecordCount(kRecords);
        keys.resize(kRecords);
        for (int32_t r = 1; r <= kRecords; ++r) {
            keys[size_t(r - 1)] = codes[rng() % codes.size()];
            db.SetValueInt(0, r, keys[size_t(r - 1)]);
        }
        DbTesting::LinkPartners(db, partners);
    }
    // The lookup array of a database read from a file: every record's
    // partner, confirmed on each use.
    void FillLookup()
    {
        QemDbField& f = *db.GetField(0);
        std::unordered_map<int32_t, int32_t> where;
        for (int32_t r = 1; r <= kRecords; ++r) where[partners.GetValueInt(0, r)] = r;
        f.linkLookup.assign(size_t(db.GetCount(3)), 0);
        for (int32_t r = 1; r <= kRecords; ++r) f.linkLookup[size_t(r)] = where[keys[size_t(r - 1)]];
    }
};

Linked& Links()
{
    static Linked* l = new Linked;
    return *l;
}

void BM_LinkLookupArray(benchmark::State& state)
{
    Linked& l = Links();
    l.FillLookup();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t r = 1; r <= kRecords; ++r) sum += l.db.FindLinkedRecord(0, r);
        benchmark::DoNotOptimize(sum);
    }
    if (l.db.GetField(0)->linkLookup.empty()) state.SkipWithError("the lookup array was dropped");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LinkLookupArray)->Unit(benchmark::kMillisecond);

// Without an array the lookups go through the index of the partners' keys,
// built by the first of them.
void BM_LinkLookupIndex(benchmark::State& state)
{
    Linked& l = Links();
    l.db.GetField(0)->linkLookup.clear();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t r = 1; r <= kRecords; ++r) sum += l.db.FindLinkedRecord(0, r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LinkLookupIndex)->Unit(benchmark::kMillisecond);

// Number keys against the partners' keys as texts walk the partner table;
// 1000 of the 100k records per iteration keep the run short (the cost is
// per lookup).
void BM_LinkLookupScan(benchmark::State& state)
{
    Linked& l = Links();
    QemDbField& f = *l.db.GetField(0);
    f.linkLookup.clear();
    SetSlotText(f.link.KeyField, QStringLiteral("CodeText"));
    f.link.Status = 1;
    l.db.LinkField(&l.partners, 0);
    constexpr int32_t kLookups = 1000;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t r = 1; r <= kLookups; ++r) sum += l.db.FindLinkedRecord(0, r * (kRecords / kLookups));
        benchmark::DoNotOptimize(sum);
    }
    SetSlotText(f.link.KeyField, QStringLiteral("Code"));
    f.link.Status = 1;
    l.db.LinkField(&l.partners, 0);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_LinkLookupScan)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Linked& l = Links();
    std::unordered_map<int32_t, int32_t> where;
    for (int32_t r = 1; r <= kRecords; ++r) where[l.partners.GetValueInt(0, r)] = r;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t key : l.keys) sum += where.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond);

}  // namespace
