#include "engine/layer/layer_db_form.h"

#include <algorithm>

#include "engine/db/qem_db.h"

void PackLayerDbRecords(QemDb& db, const std::vector<uint8_t>& keep, int32_t n)
{
    if (keep.empty()) return;
    db.PackRecords(keep.data(), std::min(n, static_cast<int32_t>(keep.size()) - 1));
}

int WriteLayerDb(QemDb& db, CFile* file, int* code, ZuProgress* progress)
{
    return db.WriteBinary(file, code, progress);
}

int ReadLayerDb(QemDb& db, CFile* file, int* code, uint32_t mask)
{
    return db.ReadBinary(file, code, nullptr, mask);
}

int ReadLayerDbOld(QemDb& db, CFile* file, int* code, uint32_t mask)
{
    return db.ReadBinaryOld(file, code, nullptr, mask);
}

int ReadLayerDbOldest(QemDb& db, CFile* file, int* code) { return db.ReadOldestForm(file, code, nullptr); }
