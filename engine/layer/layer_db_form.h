#pragma once
// The attribute databases as a layer stores and packs them: the one place
// where the layer reaches the database's binary form and record packing.

#include <cstdint>
#include <vector>

class CFile;
class QemDb;
class ZuProgress;

// Keeps the records whose flag (index = record, from 1) is 1; records
// above n go.
void PackLayerDbRecords(QemDb& db, const std::vector<uint8_t>& keep, int32_t n);
// The database's binary body at the file's position; 1 written, 0 not
// (code set).
int WriteLayerDb(QemDb& db, CFile* file, int* code, ZuProgress* progress);
// Reads a body written by WriteLayerDb; `mask` is the database's section
// mask (bit 0: the record values).
int ReadLayerDb(QemDb& db, CFile* file, int* code, uint32_t mask);
// The bodies of older layers: the version 5 database form (falling back to
// the oldest one) and the oldest form of version 4 layers.
int ReadLayerDbOld(QemDb& db, CFile* file, int* code, uint32_t mask);
int ReadLayerDbOldest(QemDb& db, CFile* file, int* code);
