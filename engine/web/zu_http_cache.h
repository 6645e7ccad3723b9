#pragma once
// The cache folder of the online data service's two clients: where a copy
// of a fetched file lives (".qemcp7" files named after the cache name and
// confirmed by the texts stored inside), the folder's size limit and its
// running total, and trimming by the access stamps kept in the headers.
// Each client has its own copy format (a 160- or a 656-byte header); a
// folder object counts, finds and deletes only valid copies of its own
// format, so two clients sharing one folder never delete each other's
// copies, and no other file in a misconfigured folder is ever touched.

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class CFile;
struct ZuFindData;

// What a copy's header and texts say.
struct ZuCacheHeaderInfo {
    QString url;
    QString cacheName;
    QString user;
    QByteArray passwordCheck;  // salt and slow hash of the password, or empty
    int32_t flags = 0;
    int64_t bodyLength = 0;
    int64_t bodyOffset = 0;
    uint64_t serviceTime = 0;  // the service's FILETIME of the file
    uint64_t accessStamp = 0;  // FILETIME of the last use
};

// One entry of a copy's header, as the file gives it.
struct ZuCacheEntry {
    int64_t length;
    int64_t offset;
};
// Takes the body (entry 0) and, with withTexts, reads the URL, cache name,
// user and password check (entries 1 to 4) into info. False when an entry
// reaches outside the file or is not what a copy holds.
bool ZuReadCacheEntries(CFile* file, const ZuCacheEntry entries[5], ZuCacheHeaderInfo* info, bool withTexts);

// One copy format: how to read a header (false: not a copy of this format;
// withTexts false reads only the fixed header) and where its two stamps sit.
struct ZuCacheFormat {
    int headerSize;
    bool (*readHeader)(CFile* file, ZuCacheHeaderInfo* info, bool withTexts);
    int serviceTimeAt;
    int accessStampAt;
};

class ZuHttpCacheFolder {
public:
    explicit ZuHttpCacheFolder(const ZuCacheFormat& format) : format_(format) {}

    // Reads the settings of the section once (CacheDir, CacheSize,
    // CacheMode, CacheSpan, CacheTime); later calls return at once.
    // writeBack: the three rule settings are written back (the older client).
    void Setup(const QString& section, int32_t defaultLimitKb, bool writeBack);
    // The rule, as the older client sets it: mode, span unit, time.
    void SetRule(const QString& section, int32_t mode, int32_t span, int32_t time, bool writeBack);
    bool IsSetUp() const { return initialised_; }

    // 1 an existing copy was found, 2 a new free name was made, 0 none.
    int LocalPath(const QString& section, const QString& url, const QString& cacheName, QString* outPath,
                  bool findOnly) const;
    // The copy of a request, with its find data; 1 or 0.
    int Find(const QString& section, const QString& url, const QString& cacheName, QString* outPath,
             ZuFindData* outData) const;
    int Delete(const QString& section, const QString& url, const QString& cacheName) const;
    // Writes the copy's access stamp; 1 or 0.
    int SetAccessStamp(const QString& section, const QString& url, const QString& cacheName,
                       uint64_t value) const;
    // Sum of the KB of this format's valid copies, and their number.
    void Measure(int32_t* totalKb, int32_t* count) const;
    void Trim();
    // A new copy of this many bytes was written.
    void Account(int64_t bytes);
    // Writes a stamp into a copy's header; 1 or 0.
    static int WriteStamp(const QString& path, int at, uint64_t value);

    const QString& Folder() const { return folder_; }
    int32_t Mode() const { return mode_; }
    int64_t TimeTicks() const { return timeTicks_; }
    int32_t Limit() const { return limit_; }
    int32_t Total() const { return total_; }
    const ZuCacheFormat& Format() const { return format_; }
    // Tests: another folder and limit (the settings stay as they are).
    void Reset(const QString& folder, int32_t limitKb);

    // KB of a file of that many bytes: 1 -> 1, 1024 -> 1, 1025 -> 2.
    static int32_t KbOf(int64_t bytes)
    {
        return bytes <= 0 ? 0 : static_cast<int32_t>((bytes - 1) / 1024 + 1);
    }
    // The file-name stem of a cache name: folder part (with
    // CacheNameFolder), name, "-", extension without its dot.
    static QString NameStem(const QString& cacheName, bool withFolder);

private:
    struct Copy {
        QString path;
        int64_t size;
        uint64_t stamp;
    };
    std::vector<Copy> ValidCopies() const;

    ZuCacheFormat format_;
    bool initialised_ = false;
    QString folder_;  // ends with '/'
    int32_t limit_ = 0;
    int32_t mode_ = 1;
    int64_t timeTicks_ = 0;
    int32_t total_ = 0;
    int32_t count_ = 0;
};

// The user's own cache folder of the program's data service ("QemNetTemp"
// under this user's cache folder, mode 0700).
QString ZuDefaultNetCacheFolder();

// The password check kept in a copy: a random salt and PBKDF2-HMAC-SHA256
// of the password (empty for an empty password).
QByteArray ZuCachePasswordCheck(const QString& password);
bool ZuCachePasswordMatches(const QByteArray& check, const QString& password);

// FILETIME ticks of now.
uint64_t ZuFileTimeNow();

// Finishes a copy: stamps the header with the service's time and now, writes
// it over the placeholder at the start and closes the file. Throws as CFile
// does, so the caller's handler can abort the file.
void ZuCloseCacheCopy(CFile& file, uint8_t* head, unsigned headerSize, int serviceTimeAt, int accessStampAt,
                      uint64_t serviceTime);
