#pragma once
// Edit stamps: who wrote an engine object and when. The list travels inside
// password-enciphered engine files, enciphered with the file's own cipher.

#include <array>
#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "engine/base/qem_block_data.h"

class ZuCryptEx;

class QemSign : public QemBlockData {
public:
    static constexpr int kHeadSize = 32;
    static constexpr int kBlockHead = 80;  // header and three 16-byte descriptors

    QemSign() = default;
    QemSign(const QemSign&) = default;
    QemSign& operator=(const QemSign&) = default;
    ~QemSign() override = default;

    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;

    int32_t id1 = 0;
    int32_t id2 = 0;
    int64_t time = 0;  // seconds since 1970-01-01 UTC
    std::array<QString, 3> texts;
};

class QemSignArray {
public:
    static constexpr int kHeaderSize = 112;

    QemSignArray() = default;
    void CopyFrom(const QemSignArray& other);

    // A stamp of the stamping identity: time 0 is now. Unless `newStamp`, a
    // last stamp of the same identity only gets the new time.
    int AddStamp(int64_t time, bool newStamp);

    // The cipher is the caller's; null uses a cipher keyed with the fixed
    // container key. Write raises the file's exceptions; Read never does.
    int Write(CFile* file, ZuCryptEx* cipher);
    int Read(CFile* file, ZuCryptEx* cipher);

    // The identity every new stamp copies (0, 0 and empty texts until set).
    static void SetStampIdentity(int32_t id1, int32_t id2, const QString& text1, const QString& text2,
                                 const QString& text3);

    std::vector<QemSign> stamps;
    std::array<uint8_t, 20> digest{};
};
