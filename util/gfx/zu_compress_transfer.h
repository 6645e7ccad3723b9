#pragma once
// The transfer record and the four callbacks that feed and drain the codecs
// of zu_compress.cpp and zu_explode.cpp. Internal to util/gfx.

#include <cstdint>

class QIODevice;
class ZuProgress;

namespace ZuCompress::detail {

constexpr int kWindow = 4096;

struct Transfer {
    const uint8_t* sourceMemory = nullptr;
    uint8_t* destinationMemory = nullptr;
    QIODevice* sourceFile = nullptr;
    QIODevice* destinationFile = nullptr;
    uint64_t sourceSize = 0;
    uint64_t sourcePosition = 0;
    uint64_t destinationPosition = 0;
    uint64_t capacity = 0;  // 0 = unlimited
    ZuProgress* progress = nullptr;
    // Set by the callbacks so that a stop is never mistaken for the end of
    // the data: the drivers report it instead of a short result.
    bool cancelled = false;
    bool ioError = false;

    explicit Transfer(ZuProgress* p) : progress(p) {}
    Transfer& From(const void* memory, uint64_t size)
    {
        sourceMemory = static_cast<const uint8_t*>(memory);
        sourceSize = memory ? size : 0;
        return *this;
    }
    Transfer& From(QIODevice* file)
    {
        sourceFile = file;
        return *this;
    }
    Transfer& To(void* memory, uint64_t room)
    {
        destinationMemory = static_cast<uint8_t*>(memory);
        capacity = room;
        return *this;
    }
    Transfer& To(QIODevice* file)
    {
        destinationFile = file;
        return *this;
    }
};

using Reader = uint32_t (*)(uint8_t* buffer, uint32_t count, Transfer& t);
using Writer = void (*)(const uint8_t* buffer, uint32_t count, Transfer& t);

uint32_t MemoryReader(uint8_t* buffer, uint32_t count, Transfer& t);
uint32_t FileReader(uint8_t* buffer, uint32_t count, Transfer& t);
void MemoryWriter(const uint8_t* buffer, uint32_t count, Transfer& t);
void FileWriter(const uint8_t* buffer, uint32_t count, Transfer& t);

// PKWARE DCL explode: 0 on success, else an ExplodeStatus.
int Explode(Reader read, Writer write, Transfer& t);

}  // namespace ZuCompress::detail
