#include "platform/core/win_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace WinPath {

bool IsSeparator(QChar c) { return c == u'\\' || c == u'/'; }

bool HasDrive(QStringView p)
{
    return p.size() >= 2 && p[1] == u':' && p[0].unicode() < 0x80 && p[0].isLetter();
}

bool IsUnc(QStringView p)
{
    return p.size() >= 3 && IsSeparator(p[0]) && IsSeparator(p[1]) && !IsSeparator(p[2]);
}

bool IsRelative(QStringView p)
{
    if (p.isEmpty()) return true;
    return !(HasDrive(p) || IsSeparator(p[0]));
}

namespace {

// Splits a path into its root (kept as given: "C:", "\\srv\share", "/" or
// empty) and its components.
struct Parts {
    QString root;
    bool windows = false;  // drive or UNC: backslash output
    bool rooted = false;
    QStringList comps;
    bool trailing = false;
};

QStringView stripLongPrefix(QStringView p)
{
    if (p.startsWith(u"\\\\?\\UNC\\", Qt::CaseInsensitive))
        return p.mid(7);  // keeps one backslash: "\srv\share" -> fixed below
    if (p.startsWith(u"\\\\?\\")) return p.mid(4);
    return p;
}

Parts split(QStringView in)
{
    Parts r;
    bool uncLong = in.startsWith(u"\\\\?\\UNC\\", Qt::CaseInsensitive);
    QStringView p = stripLongPrefix(in);
    QString owned;
    if (uncLong) {
        owned = u'\\' + p.toString();
        p = owned;
    }
    qsizetype i = 0;
    if (HasDrive(p)) {
        r.root = p.left(2).toString().toUpper();
        r.windows = true;
        r.rooted = true;  // "C:x" is taken as "C:\x"
        i = 2;
    } else if (IsUnc(p)) {
        qsizetype s = 2;
        qsizetype e = s;
        while (e < p.size() && !IsSeparator(p[e])) ++e;
        QString server = p.mid(s, e - s).toString();
        qsizetype s2 = e + 1;
        qsizetype e2 = s2;
        while (e2 < p.size() && !IsSeparator(p[e2])) ++e2;
        QString share = s2 < p.size() ? p.mid(s2, e2 - s2).toString() : QString();
        r.root = QStringLiteral("\\\\") + server + (share.isEmpty() ? QString() : u'\\' + share);
        r.windows = true;
        r.rooted = true;
        i = std::min(e2, p.size());
    } else if (!p.isEmpty() && IsSeparator(p[0])) {
        r.root = QStringLiteral("/");
        r.rooted = true;
    }
    QStringView rest = p.mid(i);
    r.trailing = !rest.isEmpty() && IsSeparator(rest.back());
    qsizetype start = 0;
    for (qsizetype k = 0; k <= rest.size(); ++k) {
        if (k == rest.size() || IsSeparator(rest[k])) {
            if (k > start) r.comps.append(rest.mid(start, k - start).toString());
            start = k + 1;
        }
    }
    return r;
}

QStringList fold(const QStringList& comps, bool rooted)
{
    QStringList out;
    for (const QString& c : comps) {
        if (c == u".") continue;
        if (c == u"..") {
            if (!out.isEmpty() && out.back() != u"..")
                out.removeLast();
            else if (!rooted)
                out.append(c);
            continue;
        }
        out.append(c);
    }
    return out;
}

QString join(const Parts& p, const QStringList& comps)
{
    QChar sep = p.windows ? u'\\' : u'/';
    QString s = p.root;
    if (p.windows) {
        s += sep;
    } else if (p.root.isEmpty() && p.rooted) {
        s += sep;
    }
    if (s == u"//") s = QStringLiteral("/");
    s += comps.join(sep);
    if (p.trailing && !comps.isEmpty()) s += sep;
    return s;
}

}  // namespace

QString FullPath(QStringView path)
{
    if (path.isEmpty()) return QString();
    Parts p = split(path);
    if (!p.rooted) {
        Parts cwd = split(QDir::currentPath());
        cwd.comps.append(p.comps);
        cwd.trailing = p.trailing;
        p = cwd;
    }
    return join(p, fold(p.comps, true));
}

bool SamePath(QStringView a, QStringView b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (IsSeparator(x) && IsSeparator(y)) continue;
        if (x.toCaseFolded() != y.toCaseFolded()) return false;
    }
    return true;
}

QString RelativePathTo(QStringView from, bool fromIsFolder, QStringView to, bool toIsFolder)
{
    Parts f = split(FullPath(from));
    Parts t = split(FullPath(to));
    if (f.root.compare(t.root, Qt::CaseInsensitive) != 0) return QString();
    QStringList fc = f.comps;
    if (!fromIsFolder && !fc.isEmpty()) fc.removeLast();
    const QStringList& tc = t.comps;
    qsizetype common = 0;
    while (common < fc.size() && common < tc.size() &&
           fc[common].compare(tc[common], Qt::CaseInsensitive) == 0)
        ++common;
    QStringList out;
    for (qsizetype i = common; i < fc.size(); ++i) out.append(QStringLiteral(".."));
    if (out.isEmpty()) out.append(QStringLiteral("."));
    for (qsizetype i = common; i < tc.size(); ++i) out.append(tc[i]);
    QString r = out.join(u'\\');
    if (toIsFolder && common < tc.size() && t.trailing) r += u'\\';
    return r;
}

}  // namespace WinPath

namespace NativePath {

namespace {

struct Maps {
    std::mutex lock;
    QHash<QChar, QString> drives;
    QHash<QString, QString> shares;  // "server\share" in lower case
};

Maps& maps()
{
    static Maps m;
    return m;
}

QString shareKey(const QString& server, const QString& share)
{
    return (server + u'\\' + share).toCaseFolded();
}

}  // namespace

void SetDriveRoot(QChar letter, const QString& nativeRoot)
{
    std::lock_guard<std::mutex> g(maps().lock);
    if (nativeRoot.isEmpty())
        maps().drives.remove(letter.toUpper());
    else
        maps().drives.insert(letter.toUpper(), nativeRoot);
}

QString DriveRoot(QChar letter)
{
    std::lock_guard<std::mutex> g(maps().lock);
    return maps().drives.value(letter.toUpper());
}

void SetShareRoot(const QString& server, const QString& share, const QString& nativeRoot)
{
    std::lock_guard<std::mutex> g(maps().lock);
    if (nativeRoot.isEmpty())
        maps().shares.remove(shareKey(server, share));
    else
        maps().shares.insert(shareKey(server, share), nativeRoot);
}

QString ShareRoot(const QString& server, const QString& share)
{
    std::lock_guard<std::mutex> g(maps().lock);
    return maps().shares.value(shareKey(server, share));
}

void ClearMappings()
{
    std::lock_guard<std::mutex> g(maps().lock);
    maps().drives.clear();
    maps().shares.clear();
}

QString ToNative(QStringView stored)
{
    if (stored.isEmpty()) return QString();
    QString p;
    if (stored.startsWith(u"\\\\?\\UNC\\", Qt::CaseInsensitive))
        p = u'\\' + stored.mid(7).toString();
    else if (stored.startsWith(u"\\\\?\\"))
        p = stored.mid(4).toString();
    else
        p = stored.toString();
    QString root;
    qsizetype restAt = 0;
    if (WinPath::HasDrive(p)) {
        root = DriveRoot(p[0]);
        if (root.isEmpty()) return QString();
        restAt = 2;
    } else if (WinPath::IsUnc(p)) {
        qsizetype e = 2;
        while (e < p.size() && !WinPath::IsSeparator(p[e])) ++e;
        qsizetype s2 = e + 1, e2 = s2;
        while (e2 < p.size() && !WinPath::IsSeparator(p[e2])) ++e2;
        if (s2 >= p.size()) return QString();
        root = ShareRoot(p.mid(2, e - 2), p.mid(s2, e2 - s2));
        if (root.isEmpty()) return QString();
        restAt = e2;
    }
    QString rest = p.mid(restAt);
    rest.replace(u'\\', u'/');
    if (root.isEmpty()) return rest;
    while (root.size() > 1 && root.endsWith(u'/')) root.chop(1);
    if (!rest.startsWith(u'/')) rest.prepend(u'/');
    return root == u"/" ? rest : root + rest;
}

namespace {

// The names of the folders read while a FolderListingScope lives on this
// thread, in the order listed ("." and ".." left out).
using FolderNames = std::shared_ptr<const std::vector<std::string>>;
struct FolderListings {
    std::vector<std::pair<QString, FolderNames>> folders;
};
thread_local FolderListings* tListings = nullptr;

// The entry among `entries` that matches `name` without regard to case, the
// first in code-unit order when several do; empty when none does.
template <typename Next>
QString EntryLike(const QString& name, Next next)
{
    // An ASCII entry matches an ASCII name only at its length and letter
    // for letter; only other entries are decoded (a few non-ASCII letters
    // fold to ASCII ones).
    const bool nameIsAscii =
        std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QByteArray ascii = nameIsAscii ? name.toLatin1() : QByteArray();
    // 1: an ASCII entry that matches, 0: one that does not, -1: not ASCII.
    auto asciiMatch = [&](const char* entry) {
        const char* n = ascii.constData();
        int result = 1;
        for (; *entry; ++entry, n += *n ? 1 : 0) {
            const auto c = static_cast<unsigned char>(*entry);
            if (c >= 0x80) return -1;
            const auto lower = [](unsigned char b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; };
            if (!*n || lower(c) != lower(static_cast<unsigned char>(*n))) result = 0;
        }
        return *n ? 0 : result;
    };
    QString best;
    while (const char* e = next()) {
        if (nameIsAscii && asciiMatch(e) == 0) continue;
        const QString entry = QFile::decodeName(e);
        if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (best.isEmpty() || entry.compare(best, Qt::CaseSensitive) < 0) best = entry;
    }
    return best;
}

// Listings kept between lookups, each with what stat said of its folder just
// before it was read. A listing is reused while the folder's identity and
// change times are unchanged, and is kept only when the folder last changed
// well before the read began: an entry made after the read then moves the
// change time off the one kept, even on file systems that count time in
// seconds (FAT: two).
class KeptListings {
public:
    static KeptListings& Get()
    {
        // Never destroyed: lookups may run during exit.
        static KeptListings* kept = new KeptListings;
        return *kept;
    }

    FolderNames Find(const QString& folder, const struct stat& now)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Entry& e : entries_)
            if (e.folder == folder) return Same(e.seen, now) ? e.names : nullptr;
        return nullptr;
    }

    void Keep(const QString& folder, const struct stat& seen, const timespec& readAt, FolderNames names)
    {
        if (seen.st_mtim.tv_sec + kSettleSeconds >= readAt.tv_sec ||
            seen.st_ctim.tv_sec + kSettleSeconds >= readAt.tv_sec)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.folder == folder; });
        if (it == entries_.end()) {
            if (entries_.size() >= kFolders) entries_.erase(entries_.begin());
            it = entries_.insert(entries_.end(), Entry{folder, seen, nullptr});
        }
        it->seen = seen;
        it->names = std::move(names);
    }

private:
    static constexpr size_t kFolders = 8;
    static constexpr time_t kSettleSeconds = 2;

    struct Entry {
        QString folder;
        struct stat seen;
        FolderNames names;
    };

    static bool Same(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;  // oldest first
};

// The entry of `folder` that matches `name` as EntryLike does. Read straight
// from the folder: a background layer looks up the missing side files of
// every image it opens, and a sorted listing of a chart folder (file
// information made for each entry) cost more than the image itself. Under a
// FolderListingScope each folder is read once; a folder that has not changed
// since an earlier read is not read again (one stat instead).
QString FolderEntryLike(const QString& folder, const QString& name)
{
    auto fromNames = [&](const std::vector<std::string>& names) {
        size_t i = 0;
        return EntryLike(name, [&]() { return i < names.size() ? names[i++].c_str() : nullptr; });
    };
    if (tListings) {
        for (const auto& [path, names] : tListings->folders)
            if (path == folder) return fromNames(*names);
    }
    const QByteArray native = QFile::encodeName(folder);
    struct stat seen {};
    if (stat(native.constData(), &seen) != 0 || !S_ISDIR(seen.st_mode)) return QString();
    if (const FolderNames kept = KeptListings::Get().Find(folder, seen)) {
        if (tListings) tListings->folders.emplace_back(folder, kept);
        return fromNames(*kept);
    }
    timespec readAt{};
    clock_gettime(CLOCK_REALTIME, &readAt);
    DIR* dir = opendir(native.constData());
    if (!dir) return QString();
    auto names = std::make_shared<std::vector<std::string>>();
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names->emplace_back(e->d_name);
    closedir(dir);
    if (tListings) tListings->folders.emplace_back(folder, names);
    const QString best = fromNames(*names);
    KeptListings::Get().Keep(folder, seen, readAt, std::move(names));
    return best;
}

}  // namespace

QString Resolve(QStringView stored)
{
    QString native = ToNative(stored);
    if (native.isEmpty() || QFileInfo::exists(native)) return native;
    // Mostly only the name is not there as spelled (a side file looked for
    // beside its image): when its folder is, as written, each component
    // before it is too, and the walk below would only look the name up in
    // it after testing them all once more.
    const qsizetype slash = native.lastIndexOf(u'/');
    if (slash > 0 && slash + 1 < native.size() && !native.contains(QStringLiteral("//"))) {
        const QString folder = native.left(slash + 1);
        const QString name = native.mid(slash + 1);
        struct stat seen {};
        if (name != u"." && name != u".." && stat(QFile::encodeName(folder).constData(), &seen) == 0 &&
            S_ISDIR(seen.st_mode)) {
            const QString match = FolderEntryLike(folder, name);
            return match.isEmpty() ? native : folder + match;
        }
    }
    bool absolute = native.startsWith(u'/');
    QStringList comps = native.split(u'/', Qt::SkipEmptyParts);
    bool trailing = native.endsWith(u'/');
    QString cur = absolute ? QStringLiteral("/") : QString();
    bool lost = false;
    for (qsizetype i = 0; i < comps.size(); ++i) {
        const QString& c = comps[i];
        QString candidate = cur + c;
        QString base = cur.isEmpty() ? QStringLiteral(".") : cur;
        if (!lost && c != u"." && c != u".." && !QFileInfo::exists(candidate)) {
            const QString match = FolderEntryLike(base, c);
            if (!match.isEmpty())
                candidate = cur + match;
            else
                lost = true;
        }
        cur = candidate;
        if (i + 1 < comps.size()) cur += u'/';
    }
    if (trailing && !cur.endsWith(u'/')) cur += u'/';
    return cur;
}

FolderListingScope::FolderListingScope()
{
    if (!tListings) {
        tListings = new FolderListings;
        owner_ = true;
    }
}

FolderListingScope::~FolderListingScope()
{
    if (!owner_) return;
    delete tListings;
    tListings = nullptr;
}

}  // namespace NativePath
