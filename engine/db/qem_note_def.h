#pragma once
// The note definition of a TextAttrib-B field: which field of each record
// gives the note's text and which fields, if any, its font face, colour,
// size, alignment, rotation, background, scale range, text box, display
// switch and real factor, with the definition's own value for each. The
// field keeps it as its stored block (992 bytes and the field names; an
// older form of 864 bytes is read too) and as a <NoteDef> element of its
// XML form; the database resolves the names into field indexes.

#include <array>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "engine/db/qem_db_text_forms.h"

class QemDb;
class ZuXmlElement;
class ZuXmlWriter;

class QemNoteDef : public QemBlockData {
public:
    static constexpr int32_t kBlockSize = 992;
    static constexpr int32_t kOldBlockSize = 864;
    static constexpr int kSlots = 11;
    // Slots, as the label painters read them.
    enum Slot : int {
        kText = 0,
        kFontFace,
        kTextColor,
        kTextSize,
        kTextAlign,
        kRotation,
        kTextMask,
        kScaleCtrl,
        kTextBox,
        kDispSwitch,
        kTextFactor,
    };
    // Codes of a slot's field index besides an index (>= 0).
    enum : int32_t { kNone = -1, kOwnValue = -2, kNoSuchField = -3 };

    QemNoteDef();

    // The note text comes from a field.
    bool IsDefined() const { return FieldIndex[kText] >= 0; }
    // The names turned into the database's field indexes; answers
    // IsDefined, or false (nothing changed) without a database.
    bool ResolveFields(const QemDb* db);

    // The current block and its string data at the file's position.
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;
    // The 864-byte form of older files (no hide switch).
    int ReadBlockOld(CFile* file, int64_t length);

    // The <NoteDef> element at `level`, its children one level deeper.
    void WriteXml(ZuXmlWriter* writer, int level) const;
    // 0 unless the element is a NoteDef; the real factor is not touched.
    int ReadXml(const ZuXmlElement* element);

    std::array<int32_t, kSlots> FieldIndex;
    std::array<QString, kSlots> FieldName;
    DbFontFaceRecord FontFace;
    uint32_t TextColor = 0;  // 0x00BBGGRR
    DbTextSizeRecord TextSize;
    double Rotation = 0.0;
    int32_t TextAlign = 0;
    int32_t TextMask = 0;  // non-zero: opaque background
    DbScaleCtrlRecord ScaleCtrl;
    DbTextBoxRecord TextBox;
    int32_t DispHide = 0;
    double TextFactor = 1.1;  // in memory only
};

// The field keeps the stored block: these read it (either form, false when
// it does not read) and write the current form.
bool NoteDefFromBytes(const QByteArray& bytes, QemNoteDef& out);
QByteArray NoteDefToBytes(QemNoteDef& def);
