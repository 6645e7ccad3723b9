#pragma once
// Zip archives: reading entries into the user's temporary folder (deleted
// again with the object) or to a given path, and writing one-file archives.
//
// Entry names come from outside (KMZ files fetched over the network among
// them): a name that would reach outside the target folder is refused, and
// what one object extracts is capped in size and nesting depth.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class CFile;

class ZuUnzip {
public:
    // Extraction caps against archive bombs.
    static constexpr uint64_t kMaxExtractBytes = 4ull << 30;  // per object, all entries together
    static constexpr int kMaxNestDepth = 4;

    explicit ZuUnzip(int option = 0);
    virtual ~ZuUnzip();
    ZuUnzip(const ZuUnzip&) = delete;
    ZuUnzip& operator=(const ZuUnzip&) = delete;

    virtual void Close();
    // Number of entries; 0 for a missing, damaged or empty archive.
    virtual int Open(const QString& path, const char* password = nullptr);
    // The same on an open file descriptor; the descriptor stays the caller's.
    virtual int OpenDirect(int fd, const char* password = nullptr);
    virtual int GetEntryNames(std::vector<QString>& names);
    virtual bool ExtractToTemp(const QString& entryName, QString& outPath);
    virtual bool ExtractTo(const QString& entryName, const QString& destination);
    virtual bool ExtractAllNested(std::vector<QString>& outNames, int depth);
    virtual std::unique_ptr<CFile> ReadToMemory(const QString& path, const char* password = nullptr);
    // The archive's first entry in memory, whatever entries follow it.
    std::unique_ptr<CFile> ReadFirstToMemory(const QString& path, const char* password = nullptr);
    // A named entry of the open archive (any letter case) in memory: false
    // for an unsafe or missing name, an entry above maxBytes unpacked, or
    // one that unpacks to more than maxRatio times its packed size.
    bool ReadEntryToMemory(const QString& entryName, QByteArray& out, int64_t maxBytes, int maxRatio);

    // A new archive at archivePath holding sourcePath as its one entry; the
    // source is deleted only once the archive has been written and read back.
    // With a backup path the previous archive is kept under it, the path
    // never being without a whole archive. The entry is named `entryName`,
    // else after the archive for ".xxZZ" paths, else after the source.
    static bool ZipFile(const QString& sourcePath, const QString& archivePath,
                        const QString& backupPath = QString(), const QString& entryName = QString());

    // True for an entry name that stays inside the folder it is extracted to.
    static bool IsSafeEntryName(const QString& name);

private:
    struct Entry {
        QString name;
        uint64_t size = 0;
        uint64_t packed = 0;
    };
    int FindEntry(const QString& name) const;
    std::unique_ptr<CFile> FirstToMemory(const QString& path, const char* password, bool onlyEntry);
    bool ExtractEntry(int index, const QString& nativeTarget);
    // Hands the entry's bytes to `sink` a block at a time; false when the
    // sink refuses, the cap is passed or the CRC does not match.
    bool InflateEntry(int index, const std::function<bool(const char*, int)>& sink);
    void Record(const QString& path) { recorded_.push_back(path); }
    int OpenWith(void* handle, const char* password);

    int deleteOnDestruction_ = 1;
    int option_ = 0;
    std::vector<QString> recorded_;  // oldest first
    void* archive_ = nullptr;        // unzFile
    QByteArray password_;
    bool hasPassword_ = false;
    std::vector<Entry> entries_;
    uint64_t extracted_ = 0;
    int depth_ = 0;  // nesting level of this object
};
