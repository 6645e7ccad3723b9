#pragma once
// The two operations through which the section helpers store a nested
// settings block. The settings-block base adds its header, directory and
// file handling on top of this.

#include <cstdint>

class CFile;

class QemBlockData {
public:
    virtual ~QemBlockData() = default;
    // Reads the block from the file's current position; `length` is the
    // byte length its section declares. Non-zero on success.
    virtual int ReadBlock(CFile* file, int64_t length) = 0;
    // Writes the block at the file's current position. Non-zero on success.
    virtual int WriteBlock(CFile* file) = 0;
};
