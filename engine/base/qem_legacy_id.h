#pragma once
// The identification record in front of version 4 and 5 engine files, and
// the small converters that bring older pieces into the current form. These
// forms are read only; nothing here writes them.

#include <cstdint>

constexpr int kLegacyFileIdSize = 496;

// File kinds of the identification record.
enum LegacyFileKind : int32_t {
    kLegacyKindProject = 0,
    kLegacyKindLayer = 1,
    kLegacyKindDatabase = 2,
    kLegacyKindImage = 3,
    kLegacyKindMeshProject = 5,
    kLegacyKindRenderParams = 10,
    kLegacyKindWideAreaSlots = 11,
    kLegacyKindDispModes = 13,
};

// Checks a 496-byte record in place: 1 when accepted (a scrambled record is
// then left descrambled), else 0 with 1001, 1004 or 1005 and the record as
// it was. `password` is single-byte text, or null for none.
int CheckLegacyFileId(uint8_t* record, int* code = nullptr, const char* password = nullptr);

// Five version bytes, most significant first: -1, 0 or 1.
int CompareFileVersion(const uint8_t* a, const uint8_t* b);
// The record's engine version (offset 304) against `version`.
int CompareRecordVersion(const uint8_t* record, const uint8_t* version);

// Fills a 692-byte frame record from an older 420-byte one. `heights` holds
// the height offset and factor, or is null.
void ConvertCoordRecord420(uint8_t* record692, const uint8_t* record420, const double* heights);
