// Settings reads per second through ZuProfile on a realistic .ini (about
// 600 values in 20 sections, the last section read), beside QSettings'
// ini reader on the same file. ZuProfile reads the file at every call by
// design (hand edits must be seen at once); QSettings parses once and
// caches, so it is the figure a cache would reach.

#include <benchmark/benchmark.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include "util/core/zu_profile.h"

namespace {

struct IniFixture {
    QTemporaryDir dir;
    QString path;
    IniFixture()
    {
        path = dir.path() + QStringLiteral("/kiv2.ini");
        for (int s = 0; s < 20; ++s) {
            const QString section = QStringLiteral("Section%1").arg(s);
            for (int k = 0; k < 10; ++k) {
                ZuProfile::WriteInt(section, QStringLiteral("Int%1").arg(k), s * 100 + k, path);
                ZuProfile::WriteDouble(section, QStringLiteral("Double%1").arg(k), s + k / 7.0, path);
                ZuProfile::WriteColor(section, QStringLiteral("Color%1").arg(k),
                                      static_cast<COLORREF>(s * 4096 + k), path);
            }
        }
    }
};

IniFixture& Fixture()
{
    static IniFixture f;
    return f;
}

void BM_ZuProfileGetInt(benchmark::State& state)
{
    const QString& path = Fixture().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ZuProfile::GetInt(QStringLiteral("Section19"), QStringLiteral("Int9"), 0, path));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZuProfileGetInt);

void BM_ZuProfileGetDouble(benchmark::State& state)
{
    const QString& path = Fixture().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ZuProfile::GetDouble(QStringLiteral("Section19"), QStringLiteral("Double9"), 0.0, path));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZuProfileGetDouble);

void BM_ZuProfileGetColor(benchmark::State& state)
{
    const QString& path = Fixture().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ZuProfile::GetColor(QStringLiteral("Section19"), QStringLiteral("Color9"), 0, path));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZuProfileGetColor);

void BM_QSettingsIniGetInt(benchmark::State& state)
{
    QSettings settings(Fixture().path, QSettings::IniFormat);
    for (auto _ : state) benchmark::DoNotOptimize(settings.value(QStringLiteral("Section19/Int9")).toInt());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QSettingsIniGetInt);

void BM_QSettingsIniFreshReaderGetInt(benchmark::State& state)
{
    for (auto _ : state) {
        QSettings settings(Fixture().path, QSettings::IniFormat);
        benchmark::DoNotOptimize(settings.value(QStringLiteral("Section19/Int9")).toInt());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QSettingsIniFreshReaderGetInt);

}  // namespace
