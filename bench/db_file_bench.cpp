// Attribute database files: a table of 100k records and 20 fields (texts,
// integers and reals) written and read as ".ndv", beside GDAL's DBF driver
// writing and reading the same table; and the same table imported from
// DBF and from CSV (with its ".csvt") beside OGR reading both. Items are
// records; bytes are the file's size.

#include <benchmark/benchmark.h>

#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cstdlib>
#include <random>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "engine/db/qem_db.h"

namespace {

constexpr int32_t kRecords = 100000;
constexpr int kFields = 20;

// The type follows from the field number alone, so the table, the writers and the readers agree
// without sharing a list. Of the 20 fields 7 are texts, 7 integers and 6 reals; field 4, for
// example, is an integer as 4 % 3 is 1.
int32_t TypeOf(int f) { return f % 3 == 0 ? kFieldString : (f % 3 == 1 ? kFieldInteger : kFieldReal); }

QemDb& Table()
{
    // Filled once and kept for the whole run; the object is deliberately reached through a
    // pointer, so no destructor runs for it at exit.
    static QemDb* db = [] {
        auto* d = new QemDb;
        for (int f = 0; f < kFields; ++f) d->AddNamedField(TypeOf(f), QStringLiteral("F%1").arg(f), 0, 16);
        d->SetRecordCount(kRecords);
        // A fixed seed gives the same table in each run, which keeps times and file sizes
        // comparable. Values are drawn record by record in field order, so another loop order or
        // an extra draw changes the contents.
        std::mt19937 rng(3);
        for (int32_t r = 1; r <= kRecords; ++r)
            for (int f = 0; f < kFields; ++f) {
                if (TypeOf(f) == kFieldString)
                    d->SetValueText(f, r, QStringLiteral("Name%1").arg(rng() % 1000000));
                else if (TypeOf(f) == kFieldInteger)
                    d->SetValueInt(f, r, int32_t(rng() % 1000000));
                else
                    d->SetValueDouble(f, r, double(rng() % 10000000) / 100.0);
            }
        return d;
    }();
    return *db;
}

QTemporaryDir& Dir()
{
    // The files live here for the whole run, so a benchmark can use what an earlier one wrote. The
    // directory and its contents are removed when the static is destroyed at exit.
    static QTemporaryDir dir;
    return dir;
}

void BM_NdvWrite(benchmark::State& state)
{
    QemDb& db = Table();
    const QString path = Dir().filePath(QStringLiteral("t.ndv"));
    for (auto _ : state) {
        uint32_t backup = 0;
        int code = 0;
        // Each iteration saves to the same path, so later ones replace the file of the one before.
        if (!db.Save(path, &backup, 0, &code, nullptr)) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_NdvWrite)->Unit(benchmark::kMillisecond);

void BM_NdvRead(benchmark::State& state)
{
    const QString path = Dir().filePath(QStringLiteral("t.ndv"));
    // The filter may pick this benchmark without BM_NdvWrite, so the file is written here if it is
    // missing, before the timing.
    if (!QFile::exists(path)) {
        int code = 0;
        Table().Save(path, nullptr, 0, &code, nullptr);
    }
    for (auto _ : state) {
        // A new object per iteration, so each load starts empty; freeing the loaded table is part
        // of the measured time.
        QemDb db;
        int code = 0;
        if (!db.Load(path, &code, nullptr)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(db.GetCount(0));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_NdvRead)->Unit(benchmark::kMillisecond);

// GDAL takes the path as bytes, while Qt's file classes get it back through fromLocal8Bit.
QByteArray DbfPath() { return QFile::encodeName(Dir().filePath(QStringLiteral("t.dbf"))); }

void WriteDbf()
{
    QemDb& db = Table();
    // The drivers must be registered before one can be looked up by name.
    OGRRegisterAll();
    OGRSFDriverH driver = OGRGetDriverByName("ESRI Shapefile");
    // Removes the file of an earlier call, so that the driver creates the table from nothing.
    QFile::remove(QString::fromLocal8Bit(DbfPath()));
    OGRDataSourceH ds = OGR_Dr_CreateDataSource(driver, DbfPath().constData(), nullptr);
    // With wkbNone the layer has no geometry, so the Shapefile driver writes only the .dbf.
    OGRLayerH layer = OGR_DS_CreateLayer(ds, "t", nullptr, wkbNone, nullptr);
    for (int f = 0; f < kFields; ++f) {
        const OGRFieldType type = TypeOf(f) == kFieldString    ? OFTString
                                  : TypeOf(f) == kFieldInteger ? OFTInteger
                                                               : OFTReal;
        OGRFieldDefnH def = OGR_Fld_Create(QStringLiteral("F%1").arg(f).toLatin1().constData(), type);
        // DBF columns have a fixed width. 16 characters hold the longest text, Name and six
        // digits, and the largest real, 99999.99, whose two decimals match how Table makes its
        // values.
        if (type == OFTString) OGR_Fld_SetWidth(def, 16);
        if (type == OFTReal) {
            OGR_Fld_SetWidth(def, 16);
            OGR_Fld_SetPrecision(def, 2);
        }
        OGR_L_CreateField(layer, def, 1);
        // The layer has taken its own copy of the definition, so this one is freed here. The
        // layer's definition fetched below belongs to the layer and is not freed.
        OGR_Fld_Destroy(def);
    }
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    for (int32_t r = 1; r <= kRecords; ++r) {
        OGRFeatureH feature = OGR_F_Create(defn);
        for (int f = 0; f < kFields; ++f) {
            if (TypeOf(f) == kFieldString)
                OGR_F_SetFieldString(feature, f, db.GetValueText(f, r, 0).toUtf8().constData());
            else if (TypeOf(f) == kFieldInteger)
                OGR_F_SetFieldInteger(feature, f, db.GetValueInt(f, r));
            else
                OGR_F_SetFieldDouble(feature, f, db.GetValueDouble(f, r));
        }
        // Stops the program, as a partly written table would make the read and import figures
        // meaningless.
        if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE) std::abort();
        OGR_F_Destroy(feature);
    }
    // Closing the data source flushes the file, so its size and contents are complete only after
    // this.
    OGR_DS_Destroy(ds);
}

void BM_GdalDbfWrite(benchmark::State& state)
{
    // Builds the table before the loop; otherwise the first iteration would pay for it.
    Table();
    for (auto _ : state) WriteDbf();
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * QFileInfo(QString::fromLocal8Bit(DbfPath())).size());
}
BENCHMARK(BM_GdalDbfWrite)->Unit(benchmark::kMillisecond);

// Every feature of the table read through OGR, each value as a text or a
// number; the count of features.
int64_t OgrReadAll(const QByteArray& path)
{
    OGRDataSourceH ds = OGROpen(path.constData(), 0, nullptr);
    // -1 never equals kRecords, so callers report a file that does not open as a short read.
    if (!ds) return -1;
    OGRLayerH layer = OGR_DS_GetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    int64_t n = 0;
    // The sum has no meaning of its own; handing it to DoNotOptimize below keeps the number
    // conversions from being dropped.
    double sum = 0;
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        for (int f = 0; f < kFields; ++f) {
            if (TypeOf(f) == kFieldString)
                benchmark::DoNotOptimize(OGR_F_GetFieldAsString(feature, f));
            else
                sum += OGR_F_GetFieldAsDouble(feature, f);
        }
        // The texts returned above belong to the feature, so it is freed only after its fields
        // have been read.
        OGR_F_Destroy(feature);
        ++n;
    }
    benchmark::DoNotOptimize(sum);
    OGR_DS_Destroy(ds);
    return n;
}

void BM_GdalDbfRead(benchmark::State& state)
{
    if (!QFile::exists(QString::fromLocal8Bit(DbfPath()))) WriteDbf();
    OGRRegisterAll();
    for (auto _ : state)
        if (OgrReadAll(DbfPath()) != kRecords) state.SkipWithError("short read");
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * QFileInfo(QString::fromLocal8Bit(DbfPath())).size());
}
BENCHMARK(BM_GdalDbfRead)->Unit(benchmark::kMillisecond);

void BM_DbfImport(benchmark::State& state)
{
    const QString path = QString::fromLocal8Bit(DbfPath());
    if (!QFile::exists(path)) WriteDbf();
    for (auto _ : state) {
        QemDb db;
        int code = 0;
        // The record count is compared as well, so an import that succeeds but loses records is
        // reported.
        if (!db.ImportDbf(path, &code, nullptr) || db.GetCount(0) != kRecords)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(db.GetCount(0));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_DbfImport)->Unit(benchmark::kMillisecond);

QString CsvPath() { return Dir().filePath(QStringLiteral("t.csv")); }

void WriteCsv()
{
    QemDb& db = Table();
    // The type file has the CSV's name with a t added, t.csvt, which is where OGR looks for it.
    QFile csv(CsvPath()), types(CsvPath() + u't');
    if (!csv.open(QIODevice::WriteOnly) || !types.open(QIODevice::WriteOnly)) std::abort();
    QStringList head, kinds;
    for (int f = 0; f < kFields; ++f) {
        head << QStringLiteral("F%1").arg(f);
        kinds << (TypeOf(f) == kFieldString    ? QStringLiteral("String")
                  : TypeOf(f) == kFieldInteger ? QStringLiteral("Integer")
                                               : QStringLiteral("Real"));
    }
    // Both files start from the same field order: column names in one, their types in the other.
    csv.write(head.join(u',').toUtf8() + '\n');
    types.write(kinds.join(u',').toUtf8() + '\n');
    for (int32_t r = 1; r <= kRecords; ++r) {
        QStringList row;
        for (int f = 0; f < kFields; ++f) row << db.GetValueText(f, r, 0);
        // The values are joined without quoting. That works because the texts are Name and digits,
        // with no comma, quote or line break; other texts in Table would need quoting here.
        csv.write(row.join(u',').toUtf8() + '\n');
    }
}

void BM_CsvImport(benchmark::State& state)
{
    // Writes both files if they are missing, before the timing. They are closed when WriteCsv
    // returns, so their contents are complete for the import.
    if (!QFile::exists(CsvPath())) WriteCsv();
    for (auto _ : state) {
        QemDb db;
        int code = 0;
        if (!db.ImportCsv(CsvPath(), 1, &code, nullptr) || db.GetCount(0) != kRecords)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(db.GetCount(0));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * QFileInfo(CsvPath()).size());
}
BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond);

// OGR's CSV driver, which honours the same ".csvt", over the same file.
void BM_GdalCsvRead(benchmark::State& state)
{
    if (!QFile::exists(CsvPath())) WriteCsv();
    // Needed here because WriteCsv does not touch GDAL, so no driver may be registered yet when
    // this benchmark runs alone.
    OGRRegisterAll();
    const QByteArray path = QFile::encodeName(CsvPath());
    for (auto _ : state)
        if (OgrReadAll(path) != kRecords) state.SkipWithError("short read");
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * QFileInfo(CsvPath()).size());
}
BENCHMARK(BM_GdalCsvRead)->Unit(benchmark::kMillisecond);

}  // namespace
