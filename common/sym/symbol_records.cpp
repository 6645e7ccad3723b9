#include "common/sym/symbol_records.h"

bool DecodeSymbolRef(int32_t ref, int32_t* typeBits, int32_t* key, int32_t* number)
{
    const int32_t t = ref & kSymbolTypeMask;
    const int32_t k = (ref >> 20) & 0xFF;
    if (typeBits) *typeBits = t;
    if (key) *key = k;
    if (number) *number = ref & 0xFFFFF;
    return t != 0 && k != 0;
}

int32_t MakeSymbolRef(int32_t typeBits, int32_t key, int32_t number)
{
    return (typeBits & kSymbolTypeMask) | ((key & 0xFF) << 20) | (number & 0xFFFFF);
}

bool IsSymdefUsable(const SYMDEF* def, bool acceptAll) { return def && (acceptAll || def->ID == 1); }
