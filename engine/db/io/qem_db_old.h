#pragma once
// Shared pieces of the readers of the older database forms (version 6,
// version 5 and the oldest form): code page 932 texts in fixed slots, the
// conversion of old value cells into the current cells, and the converted
// definition an oldest field record becomes.

#include <cstdint>

#include <QtCore/QString>

#include "engine/db/qem_db_field.h"

class CFile;

// The text of a slot of `slot` bytes, up to its first NUL, from code page
// 932; never read past the slot.
QString OldAnsiText(const uint8_t* p, int slot);

// One old cell of the version 5 and oldest forms into the current cell of
// the storage type (current cell zeroed first by the caller). Sizes per
// type: QemDbField::OldCellSizeAnsi and FieldCellSize.
void OldValueToCell(int32_t storageType, uint8_t* cell, const uint8_t* old);
// The adjustments of the oldest form (Circle cells of 304 bytes, ArcArrow
// parts), then OldValueToCell. `old` holds OldCellSizeAnsi bytes (the
// oldest Circle's 304 read into a buffer of 320).
void OldestValueToCell(int32_t storageType, uint8_t* cell, uint8_t* old);

// The definition an oldest field record (1424 or 1820 bytes) becomes.
struct QemDbOldDefinition {
    QString name, head, tail, refField, dbName, keyField, mapField, calcText;
    int32_t Type = 0, Align = 0;
    uint32_t flags = 0;
    int32_t ModeEx = 0, CharSize = 0, FieldSize = 0, Disp1 = 0, Disp2 = 0;
    uint8_t DispKeyF = 0, DispKeyB = 0, RenderKey = 0, AttachKey = 0;
    uint8_t HideWin = 0;
    int32_t Status = 0, Mode = 0;
    QemDbFieldDescriptor Descriptor() const;
};
void OldFieldRecord1424ToDef(QemDbOldDefinition& def, const uint8_t* record);
void OldFieldRecord1820ToDef(QemDbOldDefinition& def, const uint8_t* record);

namespace QemDbOld {

// Reads exactly n bytes at the file's position; false on a short read or
// a file error.
bool Read(CFile* file, void* out, int64_t n);
bool Seek(CFile* file, uint64_t at);
bool Position(CFile* file, uint64_t& at);
// Bytes from the position to the end (0 on an error).
uint64_t Remaining(CFile* file);

}  // namespace QemDbOld
