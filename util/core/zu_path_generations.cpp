// Earlier generations of a file kept beside it as "name$N.ext".

#include <algorithm>

#include "platform/core/crt_parse.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_path.h"

namespace {

// Joins the two halves into one number, so that times compare as plain integers. The high half is
// widened before the shift, because shifting a 32-bit value by 32 bits is undefined.
uint64_t Value(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The number after the "$" at pos, C-library style ("3abc" gives 3).
uint32_t NumberAt(const QString& name, qsizetype pos)
{
    return CrtParse::ToULong(QStringView(name).mid(pos + 1));
}

}  // namespace

namespace ZuPath {

// Looks at the name part alone, so a "$" in a folder counts for nothing: "C:\a$1\map.qem" gives 0.
// That 0 covers a missing "$" and a text without digits alike.
uint32_t GetNumberSuffix(const QString& path)
{
    QString name;
    Split(path, nullptr, nullptr, &name, nullptr);
    const qsizetype pos = name.lastIndexOf(u'$');
    return pos < 0 ? 0 : NumberAt(name, pos);
}

int CompareFileTimes(const ZuFindData& a, const ZuFindData& b)
{
    for (auto field : {&ZuFindData::lastWriteTime, &ZuFindData::creationTime, &ZuFindData::lastAccessTime}) {
        const uint64_t x = Value(a.*field);
        const uint64_t y = Value(b.*field);
        if (x != y) return x < y ? -1 : 1;
    }
    const int c = QStringView(a.fileName).compare(QStringView(b.fileName), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int ListNumberedFiles(const QString& path, std::vector<ZuFindData>& files)
{
    files.clear();
    QString d, f, n, e;
    Split(path, &d, &f, &n, &e);
    for (ZuFindData& entry : ListFolder(TextFormat(u"%s%s%s$*%s", d, f, n, e))) {
        if (entry.IsDirectory()) continue;
        QString entryName;
        Split(entry.fileName, nullptr, nullptr, &entryName, nullptr);
        if (entryName.size() <= n.size() || entryName[n.size()] != u'$') continue;
        // "map$0" and "map$abc" both read as 0 and are dropped; generations start at 1.
        if (CrtParse::ToLong(QStringView(entryName).mid(n.size() + 1)) < 1) continue;
        files.push_back(std::move(entry));
    }
    std::sort(files.begin(), files.end(),
              [](const ZuFindData& a, const ZuFindData& b) { return CompareFileTimes(a, b) < 0; });
    return static_cast<int>(files.size());
}

// Takes the highest number rather than the count, so gaps are not refilled: 2 and 5 give 6, and no
// generation at all gives 1.
uint32_t NextGenerationNumber(const QString& path)
{
    std::vector<ZuFindData> files;
    ListNumberedFiles(path, files);
    uint32_t highest = 0;
    for (const ZuFindData& fd : files) highest = std::max(highest, GetNumberSuffix(fd.fileName));
    return highest + 1;
}

QString MakeNumberedName(const QString& path, uint32_t n, bool flag)
{
    if (path.isEmpty()) return {};
    if (n == 0) return path;
    QString d, f, name, e;
    Split(path, &d, &f, &name, &e);
    auto numbered = [&](uint32_t k) { return TextFormat(u"%s%s%s$%u%s", d, f, name, k, e); };
    const QString first = numbered(n);
    if (!flag || PathExists(first)) return first;
    // The folder is listed only after the first miss. With 2 and 5 on disk and n = 3, next is 6,
    // so $4 and then $5 are tried.
    const uint32_t next = NextGenerationNumber(path);
    for (uint32_t k = n + 1; k < next; ++k) {
        const QString candidate = numbered(k);
        if (PathExists(candidate)) return candidate;
    }
    return path;
}

QString StripNumber(const QString& path)
{
    if (path.isEmpty()) return {};
    QString d, f, name, e;
    Split(path, &d, &f, &name, &e);
    const qsizetype pos = name.lastIndexOf(u'$');
    // A "$" at the start stays, as cutting there would leave no name: "$5.qem" is kept. Text
    // behind the digits goes too: "map$3abc" becomes "map".
    if (pos > 0 && CrtParse::ToLong(QStringView(name).mid(pos + 1)) >= 1) name.truncate(pos);
    return d + f + name + e;
}

}  // namespace ZuPath
