// The pieces of every engine class's binary record that belong to the base
// object: key pairs, blobs by id and by name, named texts, the embedded XML
// object, the script block and the access-digest block. Each class places
// them as sections of its own record; offsets count from `base`.
//
// Sizes and offsets read from a file are checked against the file before
// anything is allocated, so a damaged record costs at most its own pieces.

#include <cstring>
#include <vector>

#include <QtCore/QCryptographicHash>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_document_path.h"
#include "engine/base/qem_format_keys.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_script.h"
#include "util/core/zu_xml_object.h"

using namespace QemBytes;

namespace {

// Each script head starts with its own size, and ReadScriptBlock tells the two forms apart by that
// number.
constexpr int kScriptHead = 160;
constexpr int kOldScriptHead = 128;
// 128 bytes covered by the digest, followed by the 20 bytes of SHA-1.
constexpr int kDigestBlock = 148;
// Limits the values to 1,048,576 pairs, or 8 MiB, whatever count a record gives.
constexpr int kMaxScriptValues = 1 << 20;

// File exceptions become -1 here and in Length, so the readers can treat a failing file like a
// damaged record and return 0 instead of unwinding.
int64_t Position(CFile* file)
{
    try {
        return static_cast<int64_t>(file->GetPosition());
    } catch (const CFileException&) {
        return -1;
    }
}

int64_t Length(CFile* file)
{
    try {
        return static_cast<int64_t>(file->GetLength());
    } catch (const CFileException&) {
        return -1;
    }
}

bool SeekTo(CFile* file, int64_t position)
{
    try {
        return file->Seek(position, CFile::begin) != CFile::kSeekFailed;
    } catch (const CFileException&) {
        return false;
    }
}

// Seeks to base + offset when size bytes from there lie inside the file.
bool SeekInside(CFile* file, uint64_t base, int64_t offset, int64_t size)
{
    // Every comparison subtracts from a known length instead of adding values from the file, so
    // huge offsets cannot overflow. With a length of 1000 and a base of 900 the room is 100:
    // offset 40 with size 60 fits, size 61 does not. An offset equal to the room passes with size
    // 0.
    const int64_t length = Length(file);
    if (length < 0 || offset < 0 || size < 0 || base > static_cast<uint64_t>(length)) return false;
    const int64_t room = length - static_cast<int64_t>(base);
    if (offset > room || size > room - offset) return false;
    return SeekTo(file, static_cast<int64_t>(base) + offset);
}

// Bytes left from the current position.
int64_t Remaining(CFile* file)
{
    // An unknown length or position counts as nothing left, which makes callers refuse any data of
    // non-zero size.
    const int64_t length = Length(file), position = Position(file);
    return (length < 0 || position < 0 || position > length) ? 0 : length - position;
}

bool ReadExact(CFile* file, void* out, int64_t size) { return ReadFileBytes(file, out, size) == size; }

// A table of `count` entries written zeroed first and filled in afterwards.
struct Table {
    // The entries are filled in memory while the data goes to the file. They reach the file only
    // in Finish, so a table without that call stays zero on disk.
    std::vector<uint8_t> bytes;
    int64_t start = 0;
    Table(CFile* file, int count, int entrySize)
        : bytes(static_cast<size_t>(count) * static_cast<size_t>(entrySize), 0), start(Position(file))
    {
        // Reserves the table's place, so the data written next lands directly behind it and its
        // positions are final.
        WriteFileBytes(file, bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    void Finish(CFile* file, QemSectionDesc& desc, uint64_t base, int count)
    {
        // The end must be taken before seeking back, since it gives the section's length and the
        // place where the next section continues. With base 1000, start 1100 and end 1200, the
        // descriptor gets offset 100 and length 100, covering table and data.
        const int64_t end = Position(file);
        desc = {};
        desc.count = count;
        desc.offset = start - static_cast<int64_t>(base);
        desc.length = end - start;
        file->Seek(start, CFile::begin);
        WriteFileBytes(file, bytes.data(), static_cast<int64_t>(bytes.size()));
        file->Seek(end, CFile::begin);
    }
};

// Reads a table of count entries at base + offset; empty when it does not fit.
std::vector<uint8_t> ReadTable(CFile* file, uint64_t base, int64_t offset, int count, int entrySize)
{
    // The product is formed in 64 bits, so a large count from the file cannot wrap to a small size
    // and pass the check below.
    const int64_t size = int64_t{count} * entrySize;
    if (count < 1 || !SeekInside(file, base, offset, size)) return {};
    std::vector<uint8_t> table(static_cast<size_t>(size));
    if (!ReadExact(file, table.data(), size)) return {};
    return table;
}

// A blob of `length` bytes from the current position; null when the bytes
// are not all in the file.
std::unique_ptr<ZuMemFile> ReadBlob(CFile* file, int64_t length)
{
    // The length is compared with the bytes left before anything is allocated. A length of 0 is
    // valid and gives an empty blob, not null.
    if (length < 0 || length > Remaining(file) || length > 0x7FFFFFFF) return nullptr;
    auto blob = std::make_unique<ZuMemFile>(true);
    try {
        blob->SetLength(static_cast<uint64_t>(length));
    } catch (...) {
        return nullptr;
    }
    if (length > 0 && !ReadExact(file, blob->GetBuffer(), length)) return nullptr;
    // The blob is handed over positioned at its start, ready to be read.
    blob->SeekToBegin();
    return blob;
}

// An entry of a blob or named-text table. `id` is the blob's id, or in a
// table of named entries the length of the name.
struct BlobEntry {
    int32_t id = 0;
    int64_t size = 0;      // of the blob or text
    int64_t position = 0;  // of the data (a name first, for named entries)
};
constexpr QemField kBlobEntryFields[] = {
    QemF<&BlobEntry::id>("id", 0),
    QemF<&BlobEntry::size>("size", 8),
    QemF<&BlobEntry::position>("position", 16),
};
// Both forms fill the same BlobEntry, so the readers below need only the layout to handle either
// one.
constexpr QemLayout<BlobEntry> kBlobEntry{"BlobEntry", 24, kBlobEntryFields};
// The older form: a 32-bit length first.
constexpr QemField kBlobEntry16Fields[] = {
    QemF<&BlobEntry::size>("size", 0).As(QemStore::I32),
    QemF<&BlobEntry::id>("id", 4),
    QemF<&BlobEntry::position>("position", 8),
};
constexpr QemLayout<BlobEntry> kBlobEntry16{"BlobEntry16", 16, kBlobEntry16Fields};

// The entries of a table of `count` at base + offset; none when it does not fit.
std::vector<BlobEntry> ReadEntries(CFile* file, int64_t offset, int count, uint64_t base,
                                   const QemLayout<BlobEntry>& form)
{
    const std::vector<uint8_t> table = ReadTable(file, base, offset, count, form.size);
    // A table that did not fit has no bytes and so yields no entries, which callers see as nothing
    // read.
    std::vector<BlobEntry> entries(table.size() / static_cast<size_t>(form.size));
    for (size_t i = 0; i < entries.size(); ++i)
        QemRead(form, &table[i * static_cast<size_t>(form.size)], entries[i]);
    return entries;
}

int ReadBlobsById(QemBase& owner, CFile* file, int64_t offset, int count, uint64_t base,
                  const QemLayout<BlobEntry>& form)
{
    if (!file || count < 1) return 0;
    int read = 0;
    for (const BlobEntry& e : ReadEntries(file, offset, count, base, form)) {
        // Only the position is checked here, with size 0; ReadBlob then compares the length with
        // what follows. An entry that fails is skipped and the rest are still read, so the result
        // counts the blobs delivered, not the table's count.
        if (!SeekInside(file, base, e.position, 0)) continue;
        if (auto blob = ReadBlob(file, e.size)) {
            owner.SetBlob(e.id, std::move(blob));
            ++read;
        }
    }
    return read;
}

// Named entries: the name stands at the data position, the blob or text
// after it.
int ReadNamedEntries(QemBase& owner, CFile* file, int64_t offset, int count, uint64_t base,
                     const QemLayout<BlobEntry>& form, bool texts)
{
    if (!file || count < 1) return 0;
    int read = 0;
    for (const BlobEntry& e : ReadEntries(file, offset, count, base, form)) {
        QString name;
        // Reading the name leaves the file at the blob or text behind it, so the two reads must
        // stay in this order. An entry whose name cannot be read is skipped.
        if (!SeekInside(file, base, e.position, 4) || ReadStringData(file, name, 0) < 1) continue;
        if (texts) {
            QString text;
            // A text carries its own length in the file, so the entry's size is used only for
            // blobs.
            ReadStringData(file, text, 0);
            owner.SetNamedText(name, &text);
            ++read;
        } else if (auto blob = ReadBlob(file, e.size)) {
            owner.SetNamedBlob(name, std::move(blob));
            ++read;
        }
    }
    return read;
}

void WriteBlobBytes(CFile* file, ZuMemFile* blob)
{
    if (!blob) return;
    const int64_t n = static_cast<int64_t>(blob->GetLength());
    if (n > 0) WriteFileBytes(file, blob->GetBuffer(), n);
}

// A null blob gets length 0 and WriteBlobBytes writes nothing for it, so entry and data agree and
// the reader delivers an empty blob.
int64_t BlobLength(ZuMemFile* blob) { return blob ? static_cast<int64_t>(blob->GetLength()) : 0; }

// Fills in the table entry of data about to be written at the current position.
void PutEntry(uint8_t* out, CFile* file, uint64_t base, int32_t id, int64_t size)
{
    // The current position becomes the data position, so the entry must be filled before its name
    // or blob is written. For named entries that position is the start of the name.
    QemWrite(kBlobEntry, BlobEntry{id, size, Position(file) - static_cast<int64_t>(base)}, out);
}

// Key and value texts, each by a descriptor: 48-byte entries of the current
// form, 32-byte ones of the older.
template <class Desc>
constexpr const QemLayout<Desc>& DescLayout();
template <>
constexpr const QemLayout<QemSectionDesc>& DescLayout()
{
    return kQemSectionDescLayout;
}
template <>
constexpr const QemLayout<QemSectionDesc16>& DescLayout()
{
    return kQemSectionDesc16Layout;
}

template <class Desc>
struct KeyPairEntry {
    Desc key, value;
};
// The value's descriptor directly follows the key's: at byte 24 of 48 in the current form, at byte
// 16 of 32 in the older one.
template <class Desc>
constexpr QemField kKeyPairFields[] = {
    QemF<&KeyPairEntry<Desc>::key>("Key", 0, DescLayout<Desc>()),
    QemF<&KeyPairEntry<Desc>::value>("Value", Desc::kSize, DescLayout<Desc>()),
};
template <class Desc>
constexpr QemLayout<KeyPairEntry<Desc>> kKeyPairEntry{"KeyPair", 2 * Desc::kSize, kKeyPairFields<Desc>};

QemSectionDesc Widen(const QemSectionDesc& d) { return d; }
// Widening the older descriptor lets one text reader serve both forms. The overload for the
// current form returns its argument, so ReadKeyPairs can call Widen without knowing which it has.
QemSectionDesc Widen(const QemSectionDesc16& d)
{
    QemSectionDesc wide;
    ConvertSectionDesc16(d, wide);
    return wide;
}

template <class Desc>
int ReadKeyPairs(CFile* file, const Desc& desc, uint64_t base, QemKeyPairArray& pairs)
{
    if (!file || desc.count < 1) return 0;
    const auto& layout = kKeyPairEntry<Desc>;
    const std::vector<uint8_t> table = ReadTable(file, base, desc.offset, desc.count, layout.size);
    // Returning before the resize keeps the existing pairs when the table does not fit. Past this
    // point the count is bounded by the file's size, because the whole table has been read.
    if (table.empty()) return 0;
    pairs.resize(static_cast<size_t>(desc.count));
    for (int i = 0; i < desc.count; ++i) {
        KeyPairEntry<Desc> e;
        QemRead(layout, &table[static_cast<size_t>(i) * static_cast<size_t>(layout.size)], e);
        QemKeyPair& pair = pairs[static_cast<size_t>(i)];
        // The results are not checked: a damaged text affects only its own key or value, and the
        // section still counts as read.
        ReadStringSection(file, Widen(e.key), pair.Key, base, 0);
        ReadStringSection(file, Widen(e.value), pair.Value, base, 0);
    }
    return 1;
}

}  // namespace

// --- writers ---

int QemBase::WriteKeyPairSection(CFile* file, QemSectionDesc& desc, uint64_t base)
{
    // The descriptor is cleared before the early return, so an absent section is stored with count
    // 0, which the readers take as nothing to read. The other section writers that build a table
    // do the same.
    desc = {};
    if (!file || keyPairs_.empty()) return 0;
    const int count = static_cast<int>(keyPairs_.size());
    Table table(file, count, 48);
    for (int i = 0; i < count; ++i) {
        QemSectionDesc key, value;
        WriteStringSection(file, key, &keyPairs_[static_cast<size_t>(i)].Key, base, 0);
        WriteStringSection(file, value, &keyPairs_[static_cast<size_t>(i)].Value, base, 0);
        // Writing the texts fills their descriptors, so these can be stored only afterwards. For
        // the second pair the key goes to byte 48 and the value to byte 72.
        key.Store(&table.bytes[static_cast<size_t>(i) * 48]);
        value.Store(&table.bytes[static_cast<size_t>(i) * 48 + 24]);
    }
    table.Finish(file, desc, base, count);
    return 1;
}

int QemBase::WriteBlobByIdSection(CFile* file, QemSectionDesc& desc, uint64_t base)
{
    desc = {};
    if (!file || blobs_.empty()) return 0;
    const int count = static_cast<int>(blobs_.size());
    Table table(file, count, 24);
    size_t i = 0;
    for (const auto& [id, blob] : blobs_) {
        PutEntry(&table.bytes[i++ * 24], file, base, id, BlobLength(blob.get()));
        WriteBlobBytes(file, blob.get());
    }
    table.Finish(file, desc, base, count);
    return 1;
}

int QemBase::WriteBlobByNameSection(CFile* file, QemSectionDesc& desc, uint64_t base)
{
    desc = {};
    if (!file || namedBlobs_.empty()) return 0;
    const int count = static_cast<int>(namedBlobs_.size());
    Table table(file, count, 24);
    size_t i = 0;
    for (const auto& [name, blob] : namedBlobs_) {
        // The length of the name goes where a blob table has the id; the size covers the blob
        // alone, without the name before it.
        PutEntry(&table.bytes[i++ * 24], file, base, static_cast<int32_t>(name.size()),
                 BlobLength(blob.get()));
        WriteStringData(file, name, 0);
        WriteBlobBytes(file, blob.get());
    }
    table.Finish(file, desc, base, count);
    return 1;
}

int QemBase::WriteStringMapSection(CFile* file, QemSectionDesc& desc, uint64_t base)
{
    desc = {};
    if (!file || namedTexts_.empty()) return 0;
    const int count = static_cast<int>(namedTexts_.size());
    Table table(file, count, 24);
    size_t i = 0;
    for (const auto& [name, text] : namedTexts_) {
        PutEntry(&table.bytes[i++ * 24], file, base, static_cast<int32_t>(name.size()), text.size());
        WriteStringData(file, name, 0);
        WriteStringData(file, text, 0);
    }
    table.Finish(file, desc, base, count);
    return 1;
}

int QemBase::WriteXmlObjectSection(CFile* file, QemSectionDesc& desc, uint64_t base)
{
    desc = {};
    if (!file || !xmlObject_) return 0;
    // The tree's saved length is not known beforehand, so it is measured from the positions before
    // and after. A failed save throws, because part of the tree may already be in the file.
    const int64_t start = Position(file);
    if (!xmlObject_->SaveFile(file))
        throw CFileException(CFileException::genericException, -1, file->GetFilePath());
    desc.count = 1;
    desc.offset = start - static_cast<int64_t>(base);
    desc.length = Position(file) - start;
    return 1;
}

int QemBase::WriteAccessDigestBlock(CFile* file, QemSectionDesc& desc, uint64_t base)
{
    // Bytes 0 to 3 hold the block size, 4 to 7 the options and 8 to 11 the four levels. The rest
    // up to 128 stays zero but is hashed as well, so it must be cleared before hashing.
    uint8_t block[kDigestBlock] = {};
    PutI32(block, kDigestBlock);
    PutI32(block + 4, accessOptions_);
    std::memcpy(block + 8, accessLevels_.data(), 4);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(block), 128), QCryptographicHash::Sha1);
    // The digest goes in before enciphering, so a reader must decipher the block before it can
    // compare.
    std::memcpy(block + 128, digest.constData(), 20);
    const QByteArray& key = QemGetFormatKey(QemFormatKey::AccessDigest);
    ZuCryptEx cipher(key.constData(), static_cast<int>(key.size()));
    uint8_t enciphered[kDigestBlock];
    const bool ok = cipher.Encrypt(block, kDigestBlock, enciphered, kDigestBlock) == kDigestBlock;
    WriteSection(file, desc, ok ? enciphered : block, kDigestBlock, 1, base, 0);
    return 1;
}

// --- readers ---

int QemBase::ReadKeyPairSection(CFile* file, const QemSectionDesc& desc, uint64_t base)
{
    return ReadKeyPairs(file, desc, base, keyPairs_);
}

int QemBase::ReadBlobByIdSection(CFile* file, const QemSectionDesc& desc, uint64_t base)
{
    return ReadBlobsById(*this, file, desc.offset, desc.count, base, kBlobEntry);
}

int QemBase::ReadBlobByNameSection(CFile* file, const QemSectionDesc& desc, uint64_t base)
{
    return ReadNamedEntries(*this, file, desc.offset, desc.count, base, kBlobEntry, false);
}

int QemBase::ReadStringMapSection(CFile* file, const QemSectionDesc& desc, uint64_t base)
{
    return ReadNamedEntries(*this, file, desc.offset, desc.count, base, kBlobEntry, true);
}

int QemBase::ReadXmlObjectSection(CFile* file, const QemSectionDesc& desc, uint64_t base)
{
    // The upper limit leaves room for the padding added below.
    if (!file || desc.count < 1 || desc.length <= 0 || desc.length > 0x7FFFFF00) return 0;
    if (!SeekInside(file, base, desc.offset, desc.length)) return 0;
    // The extra 256 zero bytes put terminators behind the text in the buffer; LoadFile is still
    // given the true length.
    std::vector<char> bytes(static_cast<size_t>(desc.length) + 256, 0);
    if (!ReadExact(file, bytes.data(), desc.length)) return 0;
    auto tree = std::make_unique<ZuXmlObject>();
    if (!tree->LoadFile(bytes.data(), desc.length)) return 0;
    // The new tree replaces the old one only after it has loaded completely, so every failure
    // above leaves the current object in place.
    xmlObject_ = std::move(tree);
    return 1;
}

int QemBase::ReadAccessDigestBlock(CFile* file, const QemSectionDesc& desc, uint64_t base)
{
    uint8_t stored[kDigestBlock];
    if (!file || !ReadSection(file, desc, stored, kDigestBlock, 1, base, 0)) return 0;
    const QByteArray& key = QemGetFormatKey(QemFormatKey::AccessDigest);
    ZuCryptEx cipher;
    if (!cipher.Init(key.constData(), static_cast<int>(key.size()))) return 0;
    uint8_t copy[kDigestBlock];
    const bool deciphered = cipher.Decrypt(stored, kDigestBlock, copy, kDigestBlock) == kDigestBlock;
    const uint8_t* block = stored;
    // The leading size of 148 shows which copy is readable. The stored bytes are used as they
    // stand if deciphering failed, or if they start with 148 and the deciphered ones do not. In
    // all other cases the deciphered copy is taken, and the digest decides.
    if (deciphered && (GetI32(copy) == kDigestBlock || GetI32(stored) != kDigestBlock)) block = copy;
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(block), 128), QCryptographicHash::Sha1);
    if (std::memcmp(digest.constData(), block + 128, 20) != 0) {
        // A digest mismatch does not leave the previous values: all four levels become 200 and the
        // options 0. A section that cannot be read at all returned earlier and changed nothing.
        accessLevels_ = {200, 200, 200, 200};
        accessOptions_ = 0;
        return 0;
    }
    accessOptions_ = GetI32(block + 4);
    std::memcpy(accessLevels_.data(), block + 8, 4);
    return 1;
}

// --- older descriptor form ---

int QemBase::ReadKeyPairSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base)
{
    return ReadKeyPairs(file, desc, base, keyPairs_);
}

int QemBase::ReadBlobByIdSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base)
{
    return ReadBlobsById(*this, file, desc.offset, desc.count, base, kBlobEntry16);
}

int QemBase::ReadBlobByNameSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base)
{
    return ReadNamedEntries(*this, file, desc.offset, desc.count, base, kBlobEntry16, false);
}

int QemBase::ReadStringMapSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base)
{
    return ReadNamedEntries(*this, file, desc.offset, desc.count, base, kBlobEntry16, true);
}

// --- script block ---

int QemBase::WriteScriptBlock(CFile* file)
{
    if (!file) return 0;
    // The head holds its size at 0, the text length at 4, the scrambled flag at 8, the number of
    // values at 12 and the in-file flag at 16. The remaining bytes are zero.
    uint8_t head[kScriptHead] = {};
    PutI32(head, kScriptHead);
    PutI32(head + 4, static_cast<int32_t>(scriptText_.size()));
    PutI32(head + 8, scriptScrambled_);
    PutI32(head + 12, static_cast<int32_t>(scriptValues_.size()));
    // Only a script file the user chose is ever written. The text of a
    // script file named by a data file goes into the record instead; the
    // reference stays only while there is no text to keep.
    bool inFile = false;
    if (scriptInFile_ && !scriptFile_.isEmpty()) {
        if (scriptFileChosen_) {
            int mode = scriptScrambled_ ? ZuScript::kSaveScrambled : 0;
            if (ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ScriptUTF8"), 0))
                mode |= ZuScript::kSaveUtf8;
            // The flag follows the outcome of the save. If the file cannot be written, inFile
            // stays false and the text goes into the record, so it is not lost.
            inFile = ZuScript::SaveFile(scriptFile_, scriptText_, mode) != 0;
        } else if (!scriptFileChosen_) {
            inFile = scriptText_.isEmpty();
        }
    }
    // Tells the reader whether the string after the head is a file name or the text, so it must
    // match the branch taken below.
    PutI32(head + 16, inFile ? 1 : 0);
    WriteFileBytes(file, head, kScriptHead);
    if (inFile)
        WriteStringData(file, scriptFile_, 0);
    else
        WriteStringData(file, scriptText_, scriptScrambled_ ? kQemSectionScrambled : 0);
    std::vector<uint8_t> values(scriptValues_.size() * 8);
    size_t i = 0;
    // Each value takes 8 bytes, the key first and then the value, in the order ReadScriptValues
    // expects.
    for (const auto& [key, value] : scriptValues_) {
        PutI32(&values[i], key);
        PutI32(&values[i + 4], value);
        i += 8;
    }
    if (!values.empty()) WriteFileBytes(file, values.data(), static_cast<int64_t>(values.size()));
    return 1;
}

namespace {

// Script values follow the text: all arrive, or the old ones stay.
void ReadScriptValues(CFile* file, int32_t count, std::map<int32_t, int32_t>& values)
{
    // The count is checked against both the fixed limit and the bytes left before allocating. A
    // count of 0 returns here too and leaves the map as it was.
    if (count <= 0 || count > kMaxScriptValues || int64_t{count} * 8 > Remaining(file)) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 8);
    if (!ReadExact(file, bytes.data(), static_cast<int64_t>(bytes.size()))) return;
    // The map is cleared only once all bytes have arrived. If a key occurs twice, the later pair
    // wins.
    values.clear();
    for (size_t i = 0; i < bytes.size(); i += 8) values[GetI32(&bytes[i])] = GetI32(&bytes[i + 4]);
}

// A script file named by a data file: a plain name or a path below the
// data file's folder (or a data folder); nothing else is followed.
QString ConfineScriptPath(const QString& path, const QString& baseFolder)
{
    if (path.isEmpty() || baseFolder.isEmpty()) return {};
    QString folder = baseFolder;
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
    // Resolve expects the path of a document and works from its folder. The underscore stands in
    // for a file name, so /d/doc becomes /d/doc/_ and names are looked up in /d/doc.
    return QemDocumentPath::Resolve(path, folder + QStringLiteral("_"));
}

}  // namespace

int QemBase::ReadScriptBlock(CFile* file, const QString* baseFolder, QString* scriptFileName)
{
    if (!file) return 0;
    const int64_t start = Position(file);
    uint8_t head[kScriptHead];
    if (start < 0) return 0;
    if (!ReadExact(file, head, kScriptHead) || GetI32(head) != kScriptHead) {
        // The older head is shorter, so a record near the end of the file may fail the first read
        // and still be valid. The seek back is needed because that attempt moved the position.
        if (!SeekTo(file, start) || !ReadExact(file, head, kOldScriptHead) || GetI32(head) != kOldScriptHead)
            return 0;
        scriptScrambled_ = GetI32(head + 8);
        QString text;
        ReadStringDataOld(file, text, scriptScrambled_ ? kQemSectionScrambled : 0);
        scriptText_ = text;
        ReadScriptValues(file, GetI32(head + 12), scriptValues_);
        return 1;
    }
    scriptScrambled_ = GetI32(head + 8);
    int result = 0;
    if (GetI32(head + 16) < 1) {
        QString text;
        result = ReadStringData(file, text, scriptScrambled_ ? kQemSectionScrambled : 0);
        scriptText_ = text;
        // Text found in the record clears any earlier link to a file, so the next WriteScriptBlock
        // stores the text in the record again.
        scriptInFile_ = 0;
        scriptFile_.clear();
        scriptFileChosen_ = 0;
    } else {
        QString path;
        ReadStringData(file, path, 0);
        // The caller gets the name exactly as stored, even if it is refused or the file does not
        // load.
        if (scriptFileName) *scriptFileName = path;
        // Without a base folder no file is opened: the name is kept, the text stays as it was and
        // the result is 0.
        const QString resolved = baseFolder ? ConfineScriptPath(path, *baseFolder) : QString();
        if (!resolved.isEmpty()) {
            QString text;
            int scrambled = 0;
            result = ZuScript::LoadFile(resolved, text, &scrambled);
            if (result) {
                scriptText_ = text;
                // The flag from the head is kept and the file can only add to it, so a script
                // marked scrambled in either place stays marked.
                scriptScrambled_ |= scrambled;
            }
        }
        scriptInFile_ = 1;
        // A refused name is kept as written, so the reference survives when the record is saved
        // again without a text.
        scriptFile_ = resolved.isEmpty() ? path : resolved;
        // A name from a data file never counts as chosen by the user, which keeps WriteScriptBlock
        // from writing to that path.
        scriptFileChosen_ = 0;
    }
    // The values follow the string in the record, so they are read even if the script file could
    // not be loaded; the result reports only on the text.
    ReadScriptValues(file, GetI32(head + 12), scriptValues_);
    return result;
}
