// Notes of elements: the labels that TextAttrib-B fields describe through
// their note definitions, drawn after an element's text attributes.

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/qem_scale_range.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_note_def.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/label_notes.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/value_record.h"
#include "platform/gfx/device_context.h"

namespace {

// Texts of attribute fields are built in buffers of this many characters.
constexpr int kNoteTextUnits = 3968;

// Where one appearance of a note comes from.
enum class Source { kDefault, kField, kOwn };

// Turns a slot's number into its origin: 0 or more is a field of the database, kOwnValue the
// definition's own value, and anything else the default.
Source SlotSource(const QemNoteDef& def, int slot)
{
    const int32_t index = def.FieldIndex[size_t(slot)];
    if (index >= 0) return Source::kField;
    if (index == QemNoteDef::kOwnValue) return Source::kOwn;
    // None, or a named field the database does not have: the default.
    return Source::kDefault;
}

// The result is a field number where SlotSource says kField; otherwise it is a negative code.
int32_t SlotField(const QemNoteDef& def, int slot) { return def.FieldIndex[size_t(slot)]; }

// A scale range held in a field: only a whole 12-byte value is read.
bool ReadScaleCtrl(QemDb* db, int32_t field, int32_t record, DbScaleCtrlRecord& out)
{
    QemDbField* cellField = nullptr;
    const void* v = db->GetValuePtr(field, record, 1, &cellField);
    // The stored size is tested before the copy, since a shorter value would be read past its end.
    // `out` is untouched on failure.
    if (!v || !cellField || cellField->GetValueByteSize(record) < int32_t(sizeof out)) return false;
    std::memcpy(&out, v, sizeof out);
    return true;
}

// The opacity byte of a FontFace value: the first byte after its hidden byte.
uint8_t FontOpacity(const DbFontFaceRecord& f) { return f.spare[0]; }

}  // namespace

// Goes through the element's notes in list order, resolves each slot of a definition to a field's
// value, the definition's own or a default, and hands the finished request to DrawLabel. Returns
// the labels' results ORed together, 0 without a database, or -1 as soon as a label returns -1.
int DrawElementNotes(QemPaint& paint, QemDb* db, int32_t record, const ElmStyleCache& roles,
                     const LabelRequest& base, int highlight, int savedBkMode)
{
    if (!db) return 0;
    CDC* dc = paint.GetSymbolDC();
    QemLayer* layer = paint.GetPaintLayer();
    // Protected text is held back when printing with bit 0 of the mask set; in other cases it is
    // drawn like the rest.
    const bool printing = paint.IsPrinting() && (QemLayer::GetHiddenFieldMask() & 1);
    const int fontAlpha = layer ? layer->GetKeyPairInt(QStringLiteral("@FontAlpha@"), 0) : 0;
    const QString lineBreak = QStringLiteral("\n");
    // One buffer serves all notes of the call; the extra unit is room for the terminator.
    std::vector<char16_t> buffer(kNoteTextUnits + 1);
    int result = 0;
    for (int i = 0; i < roles.noteCount && i < ElmStyleCache::kListSize; ++i) {
        const QemDbField* noteField = db->GetField(roles.notes[size_t(i)]);
        const QemNoteDef* def = noteField ? noteField->GetNoteDef() : nullptr;
        if (!def || !def->IsDefined()) continue;

        // The display switch: a record whose value is 0 gets no note.
        if (SlotSource(*def, QemNoteDef::kDispSwitch) == Source::kField &&
            db->GetValueInt(SlotField(*def, QemNoteDef::kDispSwitch), record) == 0)
            continue;
        DbScaleCtrlRecord scale;
        bool scaled = false;
        // `scale` is meant to be read only where `scaled` becomes true, so a failed read or the
        // default leaves the note without a scale limit.
        switch (SlotSource(*def, QemNoteDef::kScaleCtrl)) {
            case Source::kField:
                scaled = ReadScaleCtrl(db, SlotField(*def, QemNoteDef::kScaleCtrl), record, scale);
                break;
            case Source::kOwn:
                scale = def->ScaleCtrl;
                scaled = true;
                break;
            case Source::kDefault:
                break;
        }
        if (scaled && !ScaleDispIsVisibleAt(ScaleDispControl{scale.ctrl, scale.minDenomi, scale.maxDenomi},
                                            paint.GetTextScale()))
            continue;

        // The text has to come from a field; without one the note is skipped.
        const int32_t textField = SlotField(*def, QemNoteDef::kText);
        const QemDbField* field = db->GetField(textField);
        if (!field) continue;
        if (printing && field->protectedValues) continue;
        // Emptied each time, so that a call that writes nothing does not leave the former note's
        // text.
        buffer[0] = 0;
        db->GetValueTextMulti(textField, record, buffer.data(), int(buffer.size()), 1,
                              reinterpret_cast<const char16_t*>(lineBreak.utf16()));
        QString text = QString::fromUtf16(buffer.data());
        if (text.isEmpty()) continue;
        // A backslash followed by an n in the value becomes a line break too.
        text.replace(QStringLiteral("\\n"), lineBreak);

        // A fresh copy for each note keeps one note's settings out of the next.
        LabelRequest r = base;
        r.text = text;

        // Font: a value of the record or the note's own; a hidden one skips
        // the note.
        r.effects = 0;
        // The layer's value is the fallback: with 128 here, a face with opacity byte 64 gives 64
        // and one with byte 0 keeps 128.
        r.opacity = fontAlpha;
        DbFontFaceRecord face;
        bool haveFace = false;
        switch (SlotSource(*def, QemNoteDef::kFontFace)) {
            case Source::kField:
                haveFace = ReadValueRecord(db, SlotField(*def, QemNoteDef::kFontFace), record, face);
                break;
            case Source::kOwn:
                face = def->FontFace;
                // An own record counts as set when its tag equals its size.
                haveFace = face.tag == int32_t(sizeof face);
                break;
            case Source::kDefault:
                break;
        }
        if (haveFace) {
            DbFontFaceRecord filtered = face;
            paint.FilterFont(&face, filtered);
            // The marker is tested on the filtered copy, so FilterFont has its say in whether the
            // note is hidden.
            if (filtered.marker) continue;
            r.font = filtered.font;
            r.effects = int(filtered.flags);
            if (FontOpacity(filtered)) r.opacity = FontOpacity(filtered);
        }

        // Declared outside the switch because r.textSize points to it until DrawLabel has
        // returned; the same holds for `box` below.
        DbTextSizeRecord size;
        r.textSize = nullptr;
        switch (SlotSource(*def, QemNoteDef::kTextSize)) {
            case Source::kField:
                if (ReadValueRecord(db, SlotField(*def, QemNoteDef::kTextSize), record, size))
                    r.textSize = &size;
                break;
            case Source::kOwn:
                size = def->TextSize;
                if (size.tag == int32_t(sizeof size)) r.textSize = &size;
                break;
            case Source::kDefault:
                break;
        }

        switch (SlotSource(*def, QemNoteDef::kRotation)) {
            case Source::kField:
                r.angle = db->GetValueDouble(SlotField(*def, QemNoteDef::kRotation), record);
                break;
            case Source::kOwn:
                r.angle = def->Rotation;
                break;
            case Source::kDefault:
                // The default is 0, not the angle that `base` brought along.
                r.angle = 0;
                break;
        }
        // NaN or infinity from a field or a definition would otherwise reach DrawLabel.
        if (!std::isfinite(r.angle)) r.angle = 0;

        switch (SlotSource(*def, QemNoteDef::kTextAlign)) {
            case Source::kField:
                r.alignment = db->GetValueInt(SlotField(*def, QemNoteDef::kTextAlign), record);
                break;
            case Source::kOwn:
                r.alignment = def->TextAlign;
                break;
            case Source::kDefault:
                r.alignment = paint.Settings().DefautlTextAlign;
                break;
        }

        // Starts from the caller's mode rather than the context's, which the note before may have
        // changed.
        int bkMode = savedBkMode;
        switch (SlotSource(*def, QemNoteDef::kTextMask)) {
            case Source::kField:
                bkMode =
                    db->GetValueInt(SlotField(*def, QemNoteDef::kTextMask), record) ? OPAQUE : TRANSPARENT;
                break;
            case Source::kOwn:
                bkMode = def->TextMask ? OPAQUE : TRANSPARENT;
                break;
            case Source::kDefault:
                break;
        }
        if (dc) dc->SetBkMode(bkMode);

        // A highlighted element's notes are white, whatever colour their definition names.
        if (highlight) {
            r.colour = 0xFFFFFF;
        } else {
            switch (SlotSource(*def, QemNoteDef::kTextColor)) {
                case Source::kField: {
                    const int32_t f = SlotField(*def, QemNoteDef::kTextColor);
                    const QemDbField* colourField = db->GetField(f);
                    const uint32_t v = db->GetValueColor(f, record);
                    // Plain values lose their high byte, as a COLORREF's colour is in the low 24
                    // bits: 0xFF123456 gives 0x123456.
                    r.colour = int(colourField && colourField->cmyk ? CmykToColorRef(v) : v & 0xFFFFFF);
                    break;
                }
                case Source::kOwn:
                    r.colour = int(def->TextColor & 0xFFFFFF);
                    break;
                case Source::kDefault:
                    // The default follows the text colour the context has at this moment, or black
                    // without a context.
                    r.colour = int(dc ? dc->GetTextColor() : 0);
                    break;
            }
        }

        TextBoxValue box;
        r.textBox = nullptr;
        switch (SlotSource(*def, QemNoteDef::kTextBox)) {
            case Source::kField: {
                DbTextBoxRecord b;
                if (ReadValueRecord(db, SlotField(*def, QemNoteDef::kTextBox), record, b))
                    box = TextBoxValue(b);
                break;
            }
            case Source::kOwn:
                box = TextBoxValue(def->TextBox);
                break;
            case Source::kDefault:
                break;
        }
        // A failed field read or the default leaves `box` as constructed, and IsValid decides
        // whether the label gets a box at all.
        if (box.IsValid()) r.textBox = &box;

        switch (SlotSource(*def, QemNoteDef::kTextFactor)) {
            case Source::kField:
                r.lineSpacing = db->GetValueDouble(SlotField(*def, QemNoteDef::kTextFactor), record);
                break;
            case Source::kOwn:
                r.lineSpacing = def->TextFactor;
                break;
            case Source::kDefault:
                r.lineSpacing = 0;
                break;
        }
        if (!std::isfinite(r.lineSpacing)) r.lineSpacing = 0;
        // This comes from the text field, not from the note definition.
        r.htmlMode = field->renderOption ? 1 : 0;

        const int drawn = paint.DrawLabel(r);
        // Tested before the OR, because -1 has all bits set and would swallow the other results.
        if (drawn == -1) return -1;
        result |= drawn;
    }
    return result;
}
