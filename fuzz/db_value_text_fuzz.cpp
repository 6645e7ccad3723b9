// Text from XML, imports and users into a cell of every storage code: the
// setter never crashes, and when it refuses a text (answer 0) the cell, its
// text and its null flag are exactly as they were.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QtCore/QString>

#include "engine/db/qem_db.h"

namespace {

struct Snapshot {
    std::vector<uint8_t> cell;
    QString text;
    int isNull = 0;
};

Snapshot Take(QemDb& db, int32_t record)
{
    Snapshot s;
    const QemDbField* field = db.GetField(0);
    const int32_t size = field->GetValueSize();
    if (const uint8_t* p = field->GetCellPtr(record); p && size > 0) s.cell.assign(p, p + size);
    s.text = db.GetValueText(0, record, 0);
    s.isNull = field->GetNull(record);
    return s;
}

bool Same(const Snapshot& a, const Snapshot& b)
{
    return a.cell == b.cell && a.text == b.text && a.isNull == b.isNull;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const auto& table = FieldTypeTable();
    const QemFieldTypeRow& row = table[data[0] % table.size()];
    if (row.code == kFieldTextAttribB) return 0;
    QemDb db;
    QemDbField field(row.code);
    field.optionBits = data[1] & 1;  // nullable
    if (data[1] & 2) field.flags = QemDbField::kHEX;
    field.Disp2 = (data[1] >> 2) & 7;
    db.AddFieldClone(&field);
    db.SetRecordCount(2);
    db.SetUndoDepth(3);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    // Record 1 first holds a value of its own, then takes the text twice:
    // the second time it is already there (or refused again).
    db.SetValueText(0, 1, QStringLiteral("7"), 0);
    for (int round = 0; round < 2; ++round) {
        const Snapshot before = Take(db, 1);
        const size_t undo = db.GetUndoEntries().size();
        if (db.SetValueText(0, 1, text, QemDb::kSetUndo) == 0) {
            if (!Same(before, Take(db, 1))) std::abort();
            if (db.GetUndoEntries().size() != undo) std::abort();
        }
    }
    // A scratch record and the template record take the same text.
    db.SetValueText(0, -3, text, 0);
    db.SetValueText(0, 0, text, 0);
    // The plain text of what is stored reads back without failing for the
    // simple number classes.
    const QString plain = db.GetValueText(0, 1, 0);
    db.SetValueText(0, 2, plain, 0);
    db.GetValueDouble(0, 1);
    db.GetValueInt(0, 1);
    return 0;
}
