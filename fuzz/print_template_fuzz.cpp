// Frame templates and their record databases from outside bytes: a
// template is a project file found beside the printed chart, the record
// database a database file beside it. Neither crashes its loader, and a
// template that loads is measured (content extent, margins from its key
// pairs) and prepared for a print over a small chart with and without a
// record. The first byte picks the file; the rest is its content.
// KIV_FUZZ_WRITE_SEEDS=<folder> writes a template that loads there.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <tuple>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/print/print_frame_template.h"
#include "engine/project/qem_mgr.h"
#include "fuzz/fuzz_support.h"

namespace {

QemLayer* Layer(const QString& title, int type)
{
    auto* layer = new QemLayer;
    layer->SetTitle(title);
    CoordInfoRecord r = layer->Rec();
    r.Type = type;
    r.JGD = 1;
    if (type == CoordInfo::kPaper) {
        r.PaperScaleDenomi = 1000;
        r.PaperSize = {400, 300};
    } else {
        r.RectKei = 9;
        r.RectQP[0] = {-1000, -1000};
        r.RectQP[2] = {1000, 1000};
    }
    layer->SetRecord(r);
    return layer;
}

// The seeds: a sheet with a text point of keywords and key pairs of
// margins, and a record database of one text field, each behind its
// selector byte.
void WriteSeeds(const QString& folder)
{
    QDir().mkpath(folder);
    const QString scratch = fuzz::ScratchDir();
    QemMgr templ(1);
    QemLayer* sheet = Layer(QStringLiteral("sheet"), CoordInfo::kPaper);
    QemDb* points = sheet->GetElmDb(4);
    points->AddField(kFieldString, 0, 64);
    const _FPOINT at{10, 10, 0};
    sheet->AddPnt(0, &at, -999);
    points->SetValueText(0, 1, QStringLiteral("%TITLE% %CURRENT_SCALE% [%NAME%]"));
    templ.AttachLayer(sheet);
    templ.SetCurLayer(sheet->GetId(), 0);
    templ.SetKeyPair(QStringLiteral("LeftMargin"), QStringLiteral("12"));
    templ.SetKeyPair(QStringLiteral("MarginFIX"), QStringLiteral("1"));
    int code = 0;
    templ.Save(scratch + QStringLiteral("/seed.qem"), nullptr, 0, &code, nullptr);
    QemDb db;
    db.AddField(kFieldString, 0, 64);
    db.GetField(0)->SetName(QStringLiteral("NAME"));
    db.SetRecordCount(2);
    db.SetValueText(1, 1, QStringLiteral("浦賀"));
    db.Save(scratch + QStringLiteral("/seed.qdb"), nullptr, 0, &code, nullptr);
    for (const auto& [from, to, selector] :
         {std::tuple{"/seed.qem", "/template", '\x00'}, std::tuple{"/seed.qdb", "/record", '\x03'}}) {
        QFile in(scratch + QLatin1String(from)), out(folder + QLatin1String(to));
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(selector + in.readAll());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui();
    static const bool seeded = [] {
        const QString folder = qEnvironmentVariable("KIV_FUZZ_WRITE_SEEDS");
        if (!folder.isEmpty()) WriteSeeds(folder);
        return true;
    }();
    (void)seeded;
    if (size < 1) return 0;
    static QemMgr* printed = [] {
        auto* p = new QemMgr(1);
        QemLayer* chart = Layer(QStringLiteral("chart"), 1);
        p->AttachLayer(chart);
        p->SetCurLayer(chart->GetId(), 0);
        return p;
    }();
    const QString printedPath = fuzz::ScratchDir() + QStringLiteral("/chart.qem");
    ZuRotRect view;
    view.Set(10, 20, 500, 400);
    view.angle = data[0] / 40.0;

    if (data[0] & 1) {
        fuzz::WriteScratch(QStringLiteral("record.qdb"), data + 1, size - 1);
        std::unique_ptr<QemDb> db = PrintFrameTemplate::LoadRecordDb(QStringLiteral("record.qdb"),
                                                                     data[0] >> 1, QString(), printedPath);
        if (db) {
            QemMgr templ(1);
            QemLayer* sheet = Layer(QStringLiteral("sheet"), CoordInfo::kPaper);
            templ.AttachLayer(sheet);
            templ.SetCurLayer(sheet->GetId(), 0);
            PrintFrameTemplate::ApplyRecordPictures(templ, *db);
            PrintFrameTemplate::Prepare(&templ, printed, 25000, view, db.get(), nullptr);
        }
        return 0;
    }
    fuzz::WriteScratch(QStringLiteral("template.qem"), data + 1, size - 1);
    std::unique_ptr<QemMgr> templ =
        PrintFrameTemplate::LoadProject(QStringLiteral("template.qem"), printedPath);
    if (!templ) return 0;
    FRect extent, margins;
    const int measured = PrintFrameTemplate::GetContentExtent(*templ, extent);
    if (measured && !(extent.x0 <= extent.x1 && extent.y0 <= extent.y1)) std::abort();
    PrintFrameTemplate::GetMargins(*templ, margins);
    PrintFrameTemplate::Prepare(templ.get(), printed, 1 + data[0], view, nullptr, nullptr);
    PrintFrameTemplate::GetMargins(*templ, margins);
    return 0;
}
