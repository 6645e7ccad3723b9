// Frame and template texts of any content never crash their expanders:
// ASCII and full-width percent signs, record-field forms, unmatched and
// nested names, corner, element and database forms against a small project.

#include <cstdint>

#include <QtCore/QString>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/print/frame_text_expander.h"
#include "engine/print/print_frame_draw.h"
#include "engine/project/qem_mgr.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui();
    static QemMgr* project = [] {
        auto* p = new QemMgr(1);
        auto* layer = new QemLayer;
        layer->SetTitle(QStringLiteral("L"));
        layer->GetElmDb(1)->AddField(kFieldString, 0, 16);
        const _FPOINT line[2] = {{0, 0, 0}, {1, 1, 0}};
        layer->AddArc(line, 2, 0);
        p->AttachLayer(layer);
        p->SetKeyPair(QStringLiteral("K"), QStringLiteral("%K%"));
        return p;
    }();
    static QemDb* record = [] {
        auto* db = new QemDb;
        db->AddField(kFieldString, 0, 16);
        db->SetRecordCount(1);
        db->SetValueText(0, 0, QStringLiteral("%<F>%%TITLE%"));
        return db;
    }();
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(data), static_cast<qsizetype>(size / 2));
    const _FPOINT corners[4] = {{139, 35, 0}, {139, 36, 0}, {140, 36, 0}, {140, 35, 0}};
    const QString title = QStringLiteral("T");
    FrameTextExpander::Expand(project, text, project, 25000, corners, record, &title);
    ExpandFrameKeywords(text, project, 25000, title);
    return 0;
}
