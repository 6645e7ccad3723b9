// platform/core beside what a programmer would otherwise reach for:
// iconv for CP932, snprintf/QString::asprintf for formatting, strtod for
// parsing, QSettings for .ini reads.
#include <benchmark/benchmark.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/core/code_page.h"
#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "platform/core/profile_file.h"

namespace {

// Times CP932 conversion, text formatting, number parsing and .ini reads, each beside library
// calls that do the same kind of work. Every benchmark prepares its input before the state loop,
// so only the loop body is timed, and DoNotOptimize keeps results that nobody reads from being
// dropped. The CP932 pairs share the text built here and report a byte rate counted on their
// input. The .ini pair builds its own IniFixture per call, and like the formatting and parsing
// benchmarks it reports time alone.
QString japaneseText()
{
    QString line = QStringLiteral(u"海図データ「索引」の潮汐表と潮流、灯台の光達距離 123.45 ｶﾅ ABC\r\n");
    QString s;
    for (int i = 0; i < 2000; ++i) s += line;
    return s;
}

void BM_Cp932Decode_Ours(benchmark::State& state)
{
    QByteArray bytes = CodePage::Encode(932, japaneseText());
    for (auto _ : state) benchmark::DoNotOptimize(CodePage::Decode(932, bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Cp932Decode_Ours);

void BM_Cp932Decode_Iconv(benchmark::State& state)
{
    QByteArray bytes = CodePage::Encode(932, japaneseText());
    // Room for the worst case: one CP932 byte gives at most one UTF-16 unit of two bytes, so 100
    // bytes need no more than 200, plus 16 spare.
    std::vector<char> out(static_cast<size_t>(bytes.size()) * 2 + 16);
    for (auto _ : state) {
        // Opening and closing the descriptor belongs to each timed conversion. With the byte order
        // named, iconv writes no byte order mark, which would otherwise become an extra first
        // character.
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        // iconv moves both pointers and counts both sizes down, so all four are set afresh in each
        // pass.
        char* in = bytes.data();
        size_t inLeft = static_cast<size_t>(bytes.size());
        char* o = out.data();
        size_t oLeft = out.size();
        iconv(cd, &in, &inLeft, &o, &oLeft);
        iconv_close(cd);
        // The bytes written are the buffer size less what is left; half of that is the number of
        // QChars.
        benchmark::DoNotOptimize(QString(reinterpret_cast<const QChar*>(out.data()),
                                         static_cast<qsizetype>((out.size() - oLeft) / 2)));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Cp932Decode_Iconv);

void BM_Cp932Encode_Ours(benchmark::State& state)
{
    QString text = japaneseText();
    for (auto _ : state) benchmark::DoNotOptimize(CodePage::Encode(932, text));
    // Two bytes per QChar, the same measure as in the iconv benchmark, so the two rates compare
    // directly.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Cp932Encode_Ours);

void BM_Cp932Encode_Iconv(benchmark::State& state)
{
    QString text = japaneseText();
    std::vector<char> out(static_cast<size_t>(text.size()) * 2 + 16);
    for (auto _ : state) {
        iconv_t cd = iconv_open("CP932", "UTF-16LE");
        char* in = reinterpret_cast<char*>(text.data());
        size_t inLeft = static_cast<size_t>(text.size()) * 2;
        char* o = out.data();
        size_t oLeft = out.size();
        iconv(cd, &in, &inLeft, &o, &oLeft);
        iconv_close(cd);
        benchmark::DoNotOptimize(QByteArray(out.data(), static_cast<qsizetype>(out.size() - oLeft)));
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Cp932Encode_Iconv);

void BM_Format_Ours(benchmark::State& state)
{
    double v = 135.123456789;
    for (auto _ : state) benchmark::DoNotOptimize(TextFormat(u"%.6f,%d,%s", v, 42, u"name"));
}
BENCHMARK(BM_Format_Ours);

void BM_Format_QStringAsprintf(benchmark::State& state)
{
    double v = 135.123456789;
    for (auto _ : state) benchmark::DoNotOptimize(QString::asprintf("%.6f,%d,%ls", v, 42, L"name"));
}
BENCHMARK(BM_Format_QStringAsprintf);

void BM_Format_Snprintf(benchmark::State& state)
{
    double v = 135.123456789;
    char buf[64];
    for (auto _ : state) {
        // Writes 135.123457,42,name: 18 characters and the terminator, which fit the 64 bytes.
        std::snprintf(buf, sizeof buf, "%.6f,%d,%s", v, 42, "name");
        // Building the QString is timed too, since the formatted text is wanted as a QString and
        // not as a char array.
        benchmark::DoNotOptimize(QString::fromLatin1(buf));
    }
}
BENCHMARK(BM_Format_Snprintf);

void BM_ParseDouble_Ours(benchmark::State& state)
{
    QString s = QStringLiteral("  -1234.56789e-3xyz");
    for (auto _ : state) benchmark::DoNotOptimize(CrtParse::ToDouble(s));
}
BENCHMARK(BM_ParseDouble_Ours);

void BM_ParseDouble_Strtod(benchmark::State& state)
{
    QString s = QStringLiteral("  -1234.56789e-3xyz");
    for (auto _ : state) {
        // strtod reads narrow characters, so the conversion from UTF-16 is part of its cost here.
        QByteArray b = s.toLatin1();
        // Skips the leading blanks, stops at the x and returns -1.23456789.
        benchmark::DoNotOptimize(std::strtod(b.constData(), nullptr));
    }
}
BENCHMARK(BM_ParseDouble_Strtod);

struct IniFixture {
    // Removes the directory when the fixture goes, so the fixture must outlive every read of file.
    QTemporaryDir dir;
    QString file;
    IniFixture()
    {
        file = dir.filePath(QStringLiteral("bench.ini"));
        // Writes 400 values, one call each. The last, Key19 of Section19, is the one both
        // benchmarks read.
        for (int s = 0; s < 20; ++s)
            for (int k = 0; k < 20; ++k)
                ProfileFile::WriteString(QStringLiteral("Section%1").arg(s), QStringLiteral("Key%1").arg(k),
                                         QStringLiteral("value %1 %2").arg(s).arg(k), file);
        // A file touched in the last two seconds is always parsed again.
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
};

// Every read parses the file (hand edits are seen at once); QSettings
// caches the parsed file and checks its time stamp.
void BM_IniRead_Ours(benchmark::State& state)
{
    IniFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ProfileFile::GetString(QStringLiteral("Section19"), QStringLiteral("Key19"), QString(), f.file));
}
BENCHMARK(BM_IniRead_Ours);

void BM_IniRead_QSettings(benchmark::State& state)
{
    IniFixture f;
    // Built once, outside the timing, so the loop measures lookups on one live object. In the key,
    // the slash divides section from name.
    QSettings settings(f.file, QSettings::IniFormat);
    for (auto _ : state) benchmark::DoNotOptimize(settings.value(QStringLiteral("Section19/Key19")));
}
BENCHMARK(BM_IniRead_QSettings);

}  // namespace
