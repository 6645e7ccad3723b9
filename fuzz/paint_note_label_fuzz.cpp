// An element's label and note from attribute data of any bytes: the note
// definition's field indexes and own values as a stored block may hold them
// (fields the table does not have, wrong value sizes, hidden fonts, odd
// scale ranges), the FontFace, TextSize and TextBox cells, and a label text
// that may be a symbol text ("@@title@@id@M"), drawn without a crash.
// Layout: 11 int32 field indexes, a 108-byte font, 40-byte size, 104-byte
// box, double rotation, int32 alignment, int32 mask, 12-byte scale range,
// int32 colour, double factor (the note's own values, also copied into the
// record's cells), then the UTF-16 text.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QtGui/QImage>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_note_def.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/label_request.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/paint_fuzz_support.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"

namespace {

template <class T>
void Take(const uint8_t*& p, T& out)
{
    std::memcpy(static_cast<void*>(&out), p, sizeof out);
    p += sizeof out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 44 + 108 + 40 + 104 + 8 + 4 + 4 + 12 + 4 + 8;
    if (size < kHead) return 0;
    fuzz::StartGui();
    static QemMgr project{1};
    static QemLayer* layer = [] {
        auto* l = new QemLayer;
        l->SetTitle(QStringLiteral("Notes"));
        project.AddLayer(l);
        project.SetCurLayer(l->GetId(), 0);
        return l;
    }();
    (void)layer;

    QemNoteDef def;
    const uint8_t* p = data;
    for (int32_t& index : def.FieldIndex) Take(p, index);
    Take(p, def.FontFace);
    Take(p, def.TextSize);
    Take(p, def.TextBox);
    Take(p, def.Rotation);
    Take(p, def.TextAlign);
    Take(p, def.TextMask);
    Take(p, def.ScaleCtrl);
    Take(p, def.TextColor);
    Take(p, def.TextFactor);
    const size_t units = std::min<size_t>((size - kHead) / 2, 4000);
    std::vector<char16_t> text(units);
    if (units) std::memcpy(text.data(), p, units * 2);

    // 0 text, 1 FontFace, 2 TextSize, 3 TextBox, 4 Integer, 5 ScaleCtrl,
    // 6 the note field.
    QemDb db;
    db.AddField(kFieldString, 0, 255);
    db.AddField(kFieldFontFace, 0, 0);
    db.AddField(kFieldTextSize, 0, 0);
    db.AddField(kFieldTextBox, 0, 0);
    db.AddField(kFieldInteger, 0, 0);
    db.AddField(kFieldScaleCtrl, 0, 0);
    db.AddField(kFieldTextAttribB, 0, 0);
    if (!db.SetRecordCount(1)) return 0;
    db.SetValueText(0, 1, QString::fromUtf16(text.data(), qsizetype(units)));
    const auto store = [&db](int32_t field, const void* bytes, size_t n) {
        QemDbField* f = db.GetField(field);
        if (f && f->GetValueByteSize(1) >= int32_t(n))
            if (void* cell = f->GetCellPtr(1)) std::memcpy(cell, bytes, n);
    };
    store(1, &def.FontFace, sizeof def.FontFace);
    store(2, &def.TextSize, sizeof def.TextSize);
    store(3, &def.TextBox, sizeof def.TextBox);
    store(5, &def.ScaleCtrl, sizeof def.ScaleCtrl);
    db.SetValueInt(4, 1, def.TextAlign);
    db.GetField(6)->SetNoteDef(&def);
    if (QemNoteDef* own = db.GetField(6)->GetNoteDef()) own->FieldIndex = def.FieldIndex;

    ElmStyleCache roles;
    roles.font = 1;
    roles.textSize = 2;
    roles.textBox = 3;
    roles.notes[0] = 6;
    roles.noteCount = 1;
    const int32_t fields[] = {0, -1};
    LabelTextSource source;
    source.fields = fields;

    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
    LOGFONTW font{};
    font.lfHeight = -10;
    SetLogFontFaceName(font, QStringLiteral("Arial"));
    QemPaint paint;
    fuzz::BindSmallPicture(paint, dc.get(), project);
    const _FPOINT at{32, 24, 0};
    paint.DrawText(&db, 1, &at, roles, nullptr, font, data[0] & 1, 0, data[1] & 1, nullptr, 1, 1, 0, 0,
                   nullptr, source);
    return 0;
}
