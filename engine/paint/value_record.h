#pragma once
// Structured values of attribute cells (font, text size, text box, text
// attribute records): used only when the cell holds at least the record's
// size and its first int32 names that size.

#include <cstdint>
#include <cstring>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"

template <class R>
bool ReadValueRecord(QemDb* db, int32_t field, int32_t record, R& out)
{
    if (!db || field < 0) return false;
    QemDbCell cell;
    if (!db->GetCell(field, record, &cell, 10) || !cell.value || cell.isNull || !cell.field) return false;
    if (cell.field->GetValueByteSize(cell.record) < int32_t(sizeof(R))) return false;
    int32_t tag;
    std::memcpy(&tag, cell.value, sizeof tag);
    if (tag != int32_t(sizeof(R))) return false;
    std::memcpy(static_cast<void*>(&out), cell.value, sizeof(R));
    return true;
}
