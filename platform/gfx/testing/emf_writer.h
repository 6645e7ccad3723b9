#pragma once
// For tests only: metafiles assembled in memory from records that libuemf
// (an independent EMF and EMF+ writer) makes, so that our readers and
// players are checked against an encoder that is not ours. The header's
// totals (bytes, records, handles) are filled in when the bytes are taken.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <QtCore/QByteArray>

#include <uemf.h>
#include <upmf.h>

class EmfTestWriter {
public:
    // A frame of frameW x frameH hundredths of a millimetre on a reference
    // device of `device` pixels over `mm` millimetres.
    EmfTestWriter(int frameW, int frameH, U_SIZEL device, U_SIZEL mm, uint16_t handles = 8)
        : handles_(handles)
    {
        const int32_t bw = int32_t(int64_t(frameW) * device.cx / (mm.cx * 100)) - 1;
        const int32_t bh = int32_t(int64_t(frameH) * device.cy / (mm.cy * 100)) - 1;
        Add(U_EMRHEADER_set(U_RECTL{0, 0, bw, bh}, U_RECTL{0, 0, frameW, frameH}, nullptr, 0, nullptr, device,
                            mm, 0));
    }
    // A record made by libuemf (freed here).
    EmfTestWriter& Add(char* record)
    {
        if (!record) {
            failed_ = true;
            return *this;
        }
        uint32_t size;
        std::memcpy(&size, record + 4, 4);
        bytes_.append(record, size);
        std::free(record);
        ++records_;
        return *this;
    }
    // EMF+ records sharing one comment record (the pseudo-objects are freed).
    EmfTestWriter& AddPlus(std::initializer_list<U_PSEUDO_OBJ*> records)
    {
        QByteArray data("EMF+");
        for (U_PSEUDO_OBJ* po : records) {
            if (!po) {
                failed_ = true;
                continue;
            }
            data.append(po->Data, qsizetype(po->Used));
            U_PO_free(&po);
        }
        return Add(U_EMRCOMMENT_set(U_CBDATA(data.size()), data.constData()));
    }
    // A record libuemf will not write, word by word.
    EmfTestWriter& Raw(const std::vector<uint32_t>& words)
    {
        for (uint32_t w : words) bytes_.append(reinterpret_cast<const char*>(&w), 4);
        ++records_;
        return *this;
    }
    // The whole metafile, closed by an end-of-file record.
    QByteArray Bytes() const
    {
        QByteArray b = bytes_;
        EMFTRACK et{};
        char* eof = U_EMREOF_set(0, nullptr, &et);
        uint32_t size;
        std::memcpy(&size, eof + 4, 4);
        b.append(eof, size);
        std::free(eof);
        const uint32_t total = uint32_t(b.size()), count = records_ + 1;
        std::memcpy(b.data() + 48, &total, 4);
        std::memcpy(b.data() + 52, &count, 4);
        std::memcpy(b.data() + 56, &handles_, 2);
        return b;
    }
    // True when libuemf refused to make one of the records.
    bool Failed() const { return failed_; }
    // Index the next record will have in the metafile's record list.
    size_t NextIndex() const { return records_; }

private:
    QByteArray bytes_;
    uint32_t records_ = 0;
    uint16_t handles_;
    bool failed_ = false;
};
