#pragma once
// Base of the binary settings blocks. A block is a fixed-size record that
// begins with its own size, holds 16-byte section descriptors for its
// texts, nested blocks and arrays, and is followed by their data. The base
// adds a file of its own (written under a temporary name, flushed and
// renamed into place, with an optional numbered backup that the previous
// file gains before the rename) and copying through memory.

#include <cstdint>

#include <QtCore/QString>

class CFile;

class QemBlockData {
public:
    virtual ~QemBlockData() = default;
    // Reads the block from the file's current position; `length` is the
    // byte length its section declares. Non-zero on success.
    virtual int ReadBlock(CFile* file, int64_t length) = 0;
    // Writes the block at the file's current position. Non-zero on success.
    // The base writes nothing.
    virtual int WriteBlock(CFile* file);
    // A file (or an https address) holding one block: ReadBlock's result;
    // 0 when it cannot be read.
    virtual int LoadFile(const QString& path);
    virtual int SaveFile(const QString& path);
    // With a backup number the previous file becomes "name$N.ext"; a number
    // of 0 is replaced by the next free one.
    virtual int SaveFileWithBackup(const QString& path, uint32_t* backup);
    virtual int WriteFile(const QString& path);

    // Copies another block of the same class through its binary form.
    int CopyFrom(QemBlockData& other);
};
