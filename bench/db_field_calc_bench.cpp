// A calculated field read for every record, as labels and attribute tables
// read it, against what a user would otherwise pick: Qt's JavaScript engine
// (the script host's) calling the same expression compiled once, over the
// same record values. Each iteration reads 100k records.

#include <benchmark/benchmark.h>

#include <QtQml/QJSEngine>

#include "bench/gui_bench.h"
#include "engine/db/qem_db.h"
#include "engine/db/testing/calc_eval.h"
#include "util/core/zu_profile.h"

namespace {

// Records are numbered from 1, so loops run from 1 to kRecords inclusive; field numbers start at
// 0.
constexpr int32_t kRecords = 100000;

// The fields are added in the order Name, Depth, Count, and the numbers 0, 1 and 2 used below and
// in RunJavaScript depend on that order. The calculated fields come last, once the records they
// read are filled.
struct Table {
    QemDb db;
    int32_t number = -1, text = -1;
    Table()
    {
        // The script engine needs an application; no settings file.
        StartBenchApplication("db_field_calc_bench");
        ZuProfile::SetFileName(QStringLiteral("@None"));
        InstallEngineDbServices({});
        db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 32);
        db.AddNamedField(kFieldReal, QStringLiteral("Depth"), 0, 16);
        db.AddNamedField(kFieldInteger, QStringLiteral("Count"), 0, 16);
        db.SetRecordCount(kRecords);
        for (int32_t r = 1; r <= kRecords; ++r) {
            db.SetValueText(0, r, QStringLiteral("灯台%1").arg(r));
            db.SetValueDouble(1, r, r * 0.25);
            db.SetValueInt(2, r, r % 17);
        }
        // For record 20, Depth is 5 and Count is 3, so the result is 13.
        number =
            AddCalcField(db, QStringLiteral("N"), QStringLiteral("[Depth] * 2 + [Count]"), 3, kFieldReal);
        // For record 12 the name is 灯台12 and Count is 12, so the text is 灯台1 12.
        text = AddCalcField(db, QStringLiteral("T"), QStringLiteral("left([Name], 3) & ' ' & [Count]"), 3,
                            kFieldString);
    }
};

Table& Data()
{
    // Built on the first call and then shared, since the library may call a benchmark function
    // several times to settle its iteration count.
    static Table table;
    return table;
}

void RunCalculator(benchmark::State& state, bool text)
{
    // Fetched before the timed loop, so building the table is not measured.
    Table& t = Data();
    const int32_t f = text ? t.text : t.number;
    char16_t out[256];
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRecords; ++r) {
            // The number is also read as text, so its formatting is part of the time;
            // RunJavaScript calls toString for the same reason.
            t.db.GetValueText(f, r, out, 256, 0);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void RunJavaScript(benchmark::State& state, bool text)
{
    Table& t = Data();
    QJSEngine engine;
    // The parentheses make the script a function expression, so evaluate returns the function
    // itself, ready to be called for each record.
    QJSValue fn = engine.evaluate(
        text
            ? QStringLiteral("(function (name, depth, count) { return name.substring(0, 3) + ' ' + count; })")
            : QStringLiteral("(function (name, depth, count) { return depth * 2 + count; })"));
    char16_t name[256];
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRecords; ++r) {
            t.db.GetValueText(0, r, name, 256, 0);
            // The arguments follow the parameter order name, depth, count. All three are fetched
            // and converted for both expressions, including the one that ignores the name.
            const QJSValue v =
                fn.call({QJSValue(QString::fromUtf16(name)), QJSValue(t.db.GetValueDouble(1, r)),
                         QJSValue(t.db.GetValueInt(2, r))});
            benchmark::DoNotOptimize(v.toString());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_FieldCalcNumber(benchmark::State& s) { RunCalculator(s, false); }
void BM_FieldCalcNumberQJSEngine(benchmark::State& s) { RunJavaScript(s, false); }
void BM_FieldCalcText(benchmark::State& s) { RunCalculator(s, true); }
void BM_FieldCalcTextQJSEngine(benchmark::State& s) { RunJavaScript(s, true); }

}  // namespace

BENCHMARK(BM_FieldCalcNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldCalcNumberQJSEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldCalcText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldCalcTextQJSEngine)->Unit(benchmark::kMillisecond);
