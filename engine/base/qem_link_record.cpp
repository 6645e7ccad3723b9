/*
 * Writes and reads a link record: a fixed head whose descriptor at offset 32 leads to two strings
 * and two int32 values. Write puts down a head without its descriptor, appends the data and then
 * writes the completed head over the first. Read and ReadOld differ in head size and descriptor
 * form and share ReadData.
 */
#include "engine/base/qem_link_record.h"

#include <ctime>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "platform/core/host_facts.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

GLLinkBase::GLLinkBase() { Stamp(); }

void GLLinkBase::Stamp()
{
    userName = HostFacts::UserName().left(kMaxName);
    computerName = HostFacts::ComputerName().left(kMaxName);
    time = static_cast<int32_t>(std::time(nullptr));
}

int GLLinkBase::Write(CFile* file)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kSize] = {};
    PutI32(head, kSize);
    PutI32(head + 4, kVersion);
    // Reserves the head's 416 bytes; the data length is known only once the strings are written.
    file->Write(head, kSize);
    const uint64_t data = file->GetPosition();
    WriteStringData(file, userName, 0);
    WriteStringData(file, computerName, 0);
    uint8_t tail[8];
    PutI32(tail, time);
    PutI32(tail + 4, value);
    file->Write(tail, 8);
    const uint64_t end = file->GetPosition();
    QemSectionDesc d;
    d.count = 1;
    d.length = static_cast<int64_t>(end - data);
    // Counted from the record's start, so the data directly after the head gets offset 416.
    d.offset = static_cast<int64_t>(data - start);
    d.Store(head + 32);
    WriteBack(file, start, head, kSize);
    return 1;
}

// Answers 1 even when the data is absent or cut short, because the head was already accepted;
// `filled` is set only after a complete read.
int GLLinkBase::ReadData(CFile* file, uint64_t start, int64_t offset, int32_t count)
{
    if (count != 1) return 1;
    try {
        const uint64_t length = file->GetLength();
        // The offset is compared with the bytes left after `start` instead of being added to it,
        // so a huge value cannot overflow the test.
        if (offset < 0 || static_cast<uint64_t>(offset) > length - start) return 1;
        file->Seek(static_cast<int64_t>(start) + offset, CFile::begin);
        // Read into locals first, so a failure halfway leaves the names and values the record
        // already had.
        QString user, computer;
        ReadStringData(file, user, 0);
        ReadStringData(file, computer, 0);
        uint8_t tail[8];
        if (file->Read(tail, 8) != 8) return 1;
        userName = user.left(kMaxName);
        computerName = computer.left(kMaxName);
        time = GetI32(tail);
        value = GetI32(tail + 4);
        filled = true;
    } catch (const CFileException&) {
    }
    return 1;
}

int GLLinkBase::Read(CFile* file)
{
    if (!file) return 0;
    uint8_t head[kSize];
    uint64_t start = 0;
    try {
        start = file->GetPosition();
        if (file->Read(head, kSize) != kSize) return 0;
    } catch (const CFileException&) {
        return 0;
    }
    if (GetI32(head) != kSize) return 0;
    const QemSectionDesc d = QemSectionDesc::Load(head + 32);
    return ReadData(file, start, d.offset, d.count);
}

int GLLinkBase::ReadOld(CFile* file)
{
    if (!file) return 0;
    uint8_t head[kOldSize];
    uint64_t start = 0;
    try {
        start = file->GetPosition();
        if (file->Read(head, kOldSize) != kOldSize) return 0;
    } catch (const CFileException&) {
        return 0;
    }
    if (GetI32(head) != kOldSize) return 0;
    const QemSectionDesc16 d = QemSectionDesc16::Load(head + 32);
    return ReadData(file, start, d.offset, d.count);
}
