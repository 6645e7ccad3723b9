// A label computed by a lookup in a side table, read for every record as
// labels and attribute tables read it, against what a user would otherwise
// pick: SQLite joining the same two tables in memory. 100k records each
// look up one of 10k keys; both report lookups per second.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include "engine/db/qem_db.h"
#include "engine/project/engine_startup.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int32_t kRecords = 100000;
constexpr int32_t kKeys = 10000;

// 7919 shares no factor with 10000, so any 10000 consecutive records hit each key once, and
// neighbours lie far apart: record 1 gives key 7920, record 2 gives 5839. The largest product,
// 100000 * 7919 = 791900000, still fits in int32_t.
int32_t KeyOf(int32_t r) { return (r * 7919) % kKeys + 1; }
QString NameOf(int32_t k) { return QStringLiteral("灯台%1").arg(k); }

// Both tables go into the project's database folder before the calculated field is made, because
// its expression names the side table by title. Titles and field names set here must match the
// strings in that expression.
struct Tables {
    QemMgr project{1};
    QemDb* main = new QemDb;
    QemDb* side = new QemDb;
    int32_t label = -1;
    Tables()
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        InstallEngineServices({});
        side->SetTitle(QStringLiteral("Sides"));
        side->AddNamedField(kFieldInteger, QStringLiteral("Key"), 0, 8);
        side->AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
        side->SetRecordCount(kKeys);
        for (int32_t k = 1; k <= kKeys; ++k) {
            // Record k holds key k, so the expected name for a key can be computed with NameOf
            // without searching.
            side->SetValueInt(0, k, k);
            side->SetValueText(1, k, NameOf(k));
        }
        main->SetTitle(QStringLiteral("Lights"));
        main->AddNamedField(kFieldInteger, QStringLiteral("Key"), 0, 8);
        main->SetRecordCount(kRecords);
        for (int32_t r = 1; r <= kRecords; ++r) main->SetValueInt(0, r, KeyOf(r));
        project.GetDbFolder()->Add(side);
        project.GetDbFolder()->Add(main);
        const QString expression = QStringLiteral("DBLookup('Sides', 'Key', 'Name', <Key>)");
        QemDbField calc(kFieldString);
        calc.calcKind = 1;
        calc.SetCalcText(&expression);
        main->AddFieldClone(&calc);
        // The new field is the last one, so its number is the count less one: 1, after Key at 0.
        label = main->GetFieldCount() - 1;
        const QString name = QStringLiteral("Label");
        main->SetFieldName(label, &name);
        main->PrepareField(label);
    }
};

Tables& Data()
{
    // One set of tables for all calls, built before the timing starts.
    static Tables tables;
    return tables;
}

void BM_CalculatorLookups(benchmark::State& state)
{
    Tables& t = Data();
    char16_t out[64];
    // Checks one result first, so that failing lookups are not timed as if they worked: record 1
    // must give the name of key 7920. The length is tested before the buffer is read, since out is
    // not initialised.
    if (t.main->GetValueText(t.label, 1, out, 64, 0) <= 0 || QStringView(out) != NameOf(KeyOf(1))) {
        state.SkipWithError("the lookup found nothing");
        return;
    }
    for (auto _ : state) {
        for (int32_t r = 1; r <= kRecords; ++r) {
            t.main->GetValueText(t.label, r, out, 64, 0);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CalculatorLookups)->Unit(benchmark::kMillisecond);

// Sets up the database anew on each call, outside the timed loop. The side key is an INTEGER
// PRIMARY KEY, which SQLite uses as the row id, so the join finds a name without a separate index.
void BM_SqliteJoin(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE sides(key INTEGER PRIMARY KEY, name TEXT);"
                 "CREATE TABLE lights(id INTEGER PRIMARY KEY, key INTEGER);",
                 nullptr, nullptr, nullptr);
    // One transaction around all inserts; otherwise each would be committed on its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sides VALUES(?, ?)", -1, &put, nullptr);
    for (int32_t k = 1; k <= kKeys; ++k) {
        const QByteArray name = NameOf(k).toUtf8();
        sqlite3_bind_int(put, 1, k);
        // SQLITE_TRANSIENT makes SQLite copy the text, since the byte array is gone at the end of
        // this loop turn.
        sqlite3_bind_text(put, 2, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(put);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    sqlite3_prepare_v2(db, "INSERT INTO lights VALUES(?, ?)", -1, &put, nullptr);
    for (int32_t r = 1; r <= kRecords; ++r) {
        sqlite3_bind_int(put, 1, r);
        sqlite3_bind_int(put, 2, KeyOf(r));
        sqlite3_step(put);
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* join = nullptr;
    // Side keys are unique and the join is a LEFT JOIN, so there is exactly one row per light.
    // ORDER BY delivers them in record order, as the calculator loop reads them.
    sqlite3_prepare_v2(
        db, "SELECT sides.name FROM lights LEFT JOIN sides ON sides.key = lights.key ORDER BY lights.id", -1,
        &join, nullptr);
    for (auto _ : state) {
        int64_t rows = 0;
        // The column's bytes are valid only until the next step, so the QString takes its own copy
        // within the turn.
        while (sqlite3_step(join) == SQLITE_ROW) {
            // The text each label would take.
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(join, 0)));
            benchmark::DoNotOptimize(name);
            ++rows;
        }
        // Rewinds the statement so that the next iteration runs the whole join again.
        sqlite3_reset(join);
        if (rows != kRecords) state.SkipWithError("the join lost rows");
    }
    // The statement has to go first, because sqlite3_close refuses to close a connection with
    // statements still open.
    sqlite3_finalize(join);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SqliteJoin)->Unit(benchmark::kMillisecond);

}  // namespace
