// What a safe save costs. Files of 1 MB and 100 MB written three ways side
// by side: in place (open with truncation, write, close: what an unguarded
// writer does), through QSaveFile (temporary, flushed, renamed: what a Qt
// program would pick), and through the save helper (unique locked
// temporary, flushed, renamed, folder flushed). Then an engine XML project
// of about 4 MB saved with the writer's output going piece by piece to the
// file (as before) and collected in blocks (as now), with the write calls
// each needs.
//
// The files go to $KIV_BENCH_DIR (default: the current folder), which
// should be on the disk the program's data lives on: a tmpfs makes every
// flush free.

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/qem_base.h"
#include "platform/core/safe_save.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_xml_writer.h"

namespace {

QString BenchFolder()
{
    const QByteArray env = qgetenv("KIV_BENCH_DIR");
    return env.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(env);
}

struct Folder {
    QTemporaryDir dir{BenchFolder() + QStringLiteral("/kiv-save-bench-XXXXXX")};
    QString File(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

QByteArray Payload(int64_t bytes)
{
    QByteArray b(static_cast<qsizetype>(bytes), '\0');
    for (qsizetype i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + (i * 7919) % 26);
    return b;
}

// Write system calls of this process so far (/proc/self/io "syscw").
int64_t WriteCalls()
{
    FILE* f = std::fopen("/proc/self/io", "re");
    if (!f) return 0;
    char line[128];
    long long n = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "syscw:", 6) == 0) n = std::atoll(line + 6);
    std::fclose(f);
    return n;
}

void InPlace(benchmark::State& state)
{
    Folder folder;
    const QByteArray bytes = Payload(state.range(0));
    const QByteArray path = QFile::encodeName(folder.File("in-place.bin"));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
            state.SkipWithError("write failed");
            break;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void ThroughQSaveFile(benchmark::State& state)
{
    Folder folder;
    const QByteArray bytes = Payload(state.range(0));
    const QString path = folder.File("qsavefile.bin");
    for (auto _ : state) {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void ThroughSafeSave(benchmark::State& state)
{
    Folder folder;
    const QByteArray bytes = Payload(state.range(0));
    const QString path = folder.File("safe.bin");
    for (auto _ : state) {
        if (!FileSystem::SaveBytes(path, bytes)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(InPlace)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThroughQSaveFile)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThroughSafeSave)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// An engine project of routes: 20,000 points with attributes and texts,
// about 4 MB of XML.
class RouteProject : public QemBase {
public:
    int WriteXml(ZuXmlWriter* w, int indent, ZuProgress*) override
    {
        w->Printf(indent, u"<RouteProject Title=\"%s\">", QStringLiteral(u"瀬戸内 航路"));
        for (int i = 0; i < 20000; ++i) {
            w->StartElement(QStringLiteral("Point"));
            w->SetAttribute(QStringLiteral("No"), u"%d", i);
            w->SetAttribute(QStringLiteral("Lat"), u"%.8f", 34.0 + i * 1e-5);
            w->SetAttribute(QStringLiteral("Lon"), u"%.8f", 133.0 + i * 1e-5);
            w->SetAttribute(QStringLiteral("Name"), u"%s", QStringLiteral(u"変針点 %1").arg(i));
            w->SetText(u"%s", QStringLiteral("Mark text with some length to it, point %1").arg(i));
            w->EndElement();
            w->Printf(indent + 1, u"<Leg From=\"%d\" To=\"%d\" Course=\"%.2f\" Speed=\"%.1f\"/>", i, i + 1,
                      (i * 37) % 360 + 0.25, 6.5);
        }
        w->Printf(indent, u"</RouteProject>");
        return 1;
    }
};

// The writer's output straight to the file, one call per piece (before),
// or collected in blocks (now); the file itself is saved as SaveXmlFile
// saves it.
void XmlProjectSave(benchmark::State& state)
{
    const bool collected = state.range(0) != 0;
    Folder folder;
    const QString path = folder.File("project.qemex");
    RouteProject project;
    int64_t calls = 0;
    int64_t size = 0;
    for (auto _ : state) {
        const int64_t before = WriteCalls();
        FileSystem::SafeSave save;
        std::unique_ptr<ZuFile> file;
        if (save.Begin(path)) file = ZuFile::CreateDefault(save.TemporaryPath());
        if (!file) {
            state.SkipWithError("cannot create");
            break;
        }
        {
            ZuFileDevice device(file.get());
            ZuXmlWriter writer;
            writer.SetIndentChar(u' ');
            writer.SetEncoding(ZuXmlWriter::kUtf8);
            if (collected)
                writer.SetFile(static_cast<CFile*>(file.get()));
            else
                writer.SetFile(static_cast<QIODevice*>(&device));
            writer.WriteDeclaration();
            project.WriteXml(&writer, 0, nullptr);
            writer.WriteGeneratedByComment(QStringLiteral("QEM"));
            if (writer.HasWriteError()) state.SkipWithError("write error");
            writer.SetFile(static_cast<QIODevice*>(nullptr));
        }
        size = int64_t(file->GetLength());
        file->Close();
        file.reset();
        if (!save.Commit()) state.SkipWithError("commit failed");
        calls = WriteCalls() - before;
    }
    state.counters["write_calls"] = double(calls);
    state.counters["MB"] = double(size) / (1 << 20);
}

BENCHMARK(XmlProjectSave)->ArgName("collected")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's own entry point, for reference.
void XmlProjectSaveXmlFile(benchmark::State& state)
{
    Folder folder;
    const QString path = folder.File("entry.qemex");
    RouteProject project;
    for (auto _ : state) {
        int code = 0;
        if (project.SaveXmlFile(path, &code, nullptr, 0) != 1) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

BENCHMARK(XmlProjectSaveXmlFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
