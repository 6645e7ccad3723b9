#pragma once
// Section descriptors and the helpers that write and read arrays, texts and
// nested blocks as sections of a record. Offsets count from `base`, the file
// position where the enclosing record or block starts. Flags bit 0 marks a
// scrambled section; the 24-byte form and the writers of the 16-byte form
// use the current format key, the `...Old` readers the key of version 0x602.
//
// Every size, count and offset read from a file is checked against the file
// before anything is allocated or read.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_record.h"

class CFile;
class QemBlockData;

// 24-byte form: {int32 count, int32 0, int64 byte length, int64 offset}.
struct QemSectionDesc {
    int32_t count = 0;
    int32_t reserved = 0;
    int64_t length = 0;
    int64_t offset = 0;

    static constexpr int kSize = 24;
    void Store(uint8_t* out) const;
    static QemSectionDesc Load(const uint8_t* in);
    bool IsAbsent() const { return count == 0 && reserved == 0 && length == 0 && offset == 0; }
};

// 16-byte form: {int32 byte length, int32 count, int64 offset}.
struct QemSectionDesc16 {
    int32_t length = 0;
    int32_t count = 0;
    int64_t offset = 0;

    static constexpr int kSize = 16;
    void Store(uint8_t* out) const;
    static QemSectionDesc16 Load(const uint8_t* in);
};

// The two stored forms of a descriptor.
extern const QemLayout<QemSectionDesc> kQemSectionDescLayout;
extern const QemLayout<QemSectionDesc16> kQemSectionDesc16Layout;

constexpr int kQemSectionScrambled = 1;
// Text counts outside 1..kQemMaxTextUnits are not texts.
constexpr int32_t kQemMaxTextUnits = 0x4000000;

// Writers. They raise the file's exceptions; the callers that own a whole
// record absorb them.
void WriteSection(CFile* file, QemSectionDesc& desc, const void* data, int elementSize, int count,
                  uint64_t base, int flags);
void WriteSection16(CFile* file, QemSectionDesc16& desc, const void* data, int elementSize, int count,
                    uint64_t base, int flags);
void WriteStringSection(CFile* file, QemSectionDesc& desc, const QString* text, uint64_t base, int flags);
void WriteStringSection16(CFile* file, QemSectionDesc16& desc, const QString* text, uint64_t base, int flags);
void WriteBlockSection(CFile* file, QemSectionDesc& desc, QemBlockData* block, uint64_t base, int flags);
void WriteBlockSection16(CFile* file, QemSectionDesc16& desc, QemBlockData* block, uint64_t base, int flags);
// Count and code units at the current position; returns the count.
int WriteStringData(CFile* file, const QString& text, int flags);
// `size` bytes at the current position, in pieces that fit the file's
// unsigned counts.
void WriteFileBytes(CFile* file, const void* data, int64_t size);
// `size` bytes at `at`, then back where the file stood: a head or table
// filled in once what it describes is written.
void WriteBack(CFile* file, uint64_t at, const void* data, unsigned size);

// Readers: 1 or 0; they never raise.
// Up to `size` bytes from the current position: how many were read, fewer
// at the end of the file or on a read error.
int64_t ReadFileBytes(CFile* file, void* out, int64_t size);
int ReadSection(CFile* file, const QemSectionDesc& desc, void* destination, int elementSize, int count,
                uint64_t base, int flags);
int ReadSection16Ex(CFile* file, const QemSectionDesc16& desc, void* destination, int elementSize, int count,
                    uint64_t base, int flags);
int ReadStringSection(CFile* file, const QemSectionDesc& desc, QString& text, uint64_t base, int flags);
int ReadStringSection16Ex(CFile* file, const QemSectionDesc16& desc, QString& text, uint64_t base, int flags);
int ReadBlockSection(CFile* file, const QemSectionDesc& desc, QemBlockData* block, uint64_t base, int flags);
int ReadBlockSection16(CFile* file, const QemSectionDesc16& desc, QemBlockData* block, uint64_t base,
                       int flags);
// Returns the count read (0 with the text empty when it is not a text).
int ReadStringData(CFile* file, QString& text, int flags);

// The same readers for version 0x602 records (older key).
int ReadSection16(CFile* file, const QemSectionDesc16& desc, void* destination, int elementSize, int count,
                  uint64_t base, int flags);
int ReadStringSection16(CFile* file, const QemSectionDesc16& desc, QString& text, uint64_t base, int flags);
int ReadBlockSection16Old(CFile* file, const QemSectionDesc16& desc, QemBlockData* block, uint64_t base,
                          int flags);
int ReadStringDataOld(CFile* file, QString& text, int flags);
// The string data of version-6 project sections: the same reader.
inline int ReadStringData16(CFile* file, QString& text, int flags)
{
    return ReadStringDataOld(file, text, flags);
}

// 16-byte descriptor into the 24-byte form.
void ConvertSectionDesc16(const QemSectionDesc16& in, QemSectionDesc& out);

// Scrambles (encode != 0) or descrambles bytes in place with a format key.
void QemScrambleBytes(void* data, int64_t count, const QByteArray& key, bool encode);
