// Finding a referenced file again after its project has moved or was
// written on another machine: the reference as it stands, else a fixed
// sequence of candidates under the referring file's folder.

#include "util/core/zu_path.h"

namespace {

using SplitFn = void (*)(const QString&, QString*, QString*, QString*, QString*);

bool IsSep(QChar c) { return c == u'\\' || c == u'/'; }

constexpr size_t kMaxPartialDepth = 16;

QString WithoutLeadingSep(const QString& s) { return (!s.isEmpty() && IsSep(s[0])) ? s.mid(1) : s; }

struct Search {
    QString& result;
    std::set<QString>& tried;

    bool Test(const QString& candidate)
    {
        result = candidate;
        if (tried.count(candidate)) return false;
        if (ZuPath::PathExists(candidate)) return true;
        tried.insert(candidate);
        return false;
    }
};

// A segment that names no folder of its own: a lone separator after the
// first segment ("a//b" is "a/b") or a "." ("a/./b" is "a/b").
bool NamesNoFolder(const QString& seg, size_t index)
{
    if (seg == u"." || ((seg.size() == 2 && IsSep(seg[0]) && seg[1] == u'.'))) return true;
    return index > 0 && seg.size() == 1 && IsSep(seg[0]);
}

// Segments of a folder without those that name no folder: every run of
// segments is tried against every other, so a damaged reference made of
// separators and dots would otherwise ask for millions of look-ups.
std::vector<QString> Segments(const QString& folder)
{
    std::vector<QString> s;
    ZuPath::SplitSegments(folder, s);
    size_t kept = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (NamesNoFolder(s[i], i)) continue;
        s[kept++] = std::move(s[i]);
    }
    s.resize(kept);
    if (!s.empty() && s.back().size() == 1 && IsSep(s.back()[0])) s.pop_back();
    return s;
}

QString Join(const std::vector<QString>& s, size_t from, size_t to)
{
    QString out;
    for (size_t i = from; i < to; ++i) out += s[i];
    return out;
}

// A drive that is empty stands for a Linux root, which is always there.
bool DriveReady(const QString& drive, const QString& full)
{
    if (drive.isEmpty()) return !full.isEmpty() && IsSep(full[0]);
    return ZuPath::IsDriveReady(drive) != 0;
}

// Folders of the base and of the reference matched in part: every run of
// base segments combined with every run of reference segments.
bool PartialGroup(Search& s, const QString& b, const QString& path, SplitFn split)
{
    QString bd, bf, pd, pf, n, e;
    split(b, &bd, &bf, nullptr, nullptr);
    split(path, &pd, &pf, &n, &e);
    if (bf.isEmpty() || pf.isEmpty()) return false;
    const std::vector<QString> S = Segments(bf);
    const std::vector<QString> P = Segments(pf);
    // The runs grow with the fourth power of the depth: deeper than any
    // folder a chart's files are kept in, a reference is damaged and is
    // left as it stands rather than searched for seconds.
    if (S.size() > kMaxPartialDepth || P.size() > kMaxPartialDepth) return false;
    const bool br = DriveReady(bd, b);
    const bool pr = DriveReady(pd, path);
    const QString tail = u'\\' + n + e;
    for (size_t o = 0; o <= S.size(); ++o) {
        for (size_t t = 0; t <= o; ++t) {
            const QString a = Join(S, t, o);
            for (size_t v = 0; v <= P.size(); ++v) {
                for (size_t w = 0; w <= v; ++w) {
                    const QString p = Join(P, w, v);
                    const QString ap = (!a.isEmpty() && !p.isEmpty() && !IsSep(p[0])) ? a + u'\\' + p : a + p;
                    const QString pa = p + a;
                    if (br && (s.Test(bd + ap + tail) || s.Test(bd + pa + tail))) return true;
                    if (pr && (s.Test(pd + ap + tail) || s.Test(pd + pa + tail))) return true;
                }
            }
        }
    }
    return false;
}

// Groups that re-root the reference under the base: R1/R2/R3 for a
// relative reference, A1/A2/A3 for an absolute one (the same forms).
bool RerootGroup(Search& s, const QString& b, const QString& path)
{
    for (SplitFn split : {SplitFn(ZuPath::Split), SplitFn(ZuPath::SplitCrt)}) {
        QString bd, bf, pf, n, e;
        split(b, &bd, &bf, nullptr, nullptr);
        split(path, nullptr, &pf, &n, &e);
        if (s.Test(bd + bf + WithoutLeadingSep(pf) + n + e)) return true;
    }
    QString bd, bf, pf, n, e;
    ZuPath::Split(b, &bd, &bf, nullptr, nullptr);
    ZuPath::Split(path, nullptr, &pf, &n, &e);
    if (!bf.isEmpty() && !pf.isEmpty() && s.Test(bd + ZuPath::FoldFolders(bf, pf) + n + e)) return true;
    return false;
}

}  // namespace

namespace ZuPath {

int SearchRelocated(const QString& path, const QString& base, QString& result, std::set<QString>& tried)
{
    const bool relative = IsRelative(path);
    if (!((UrlScheme(path) < 2 && !PathExists(path)) || relative)) {
        result = ToLongPath(path);
        return 1;
    }
    result = path;
    if (!result.isEmpty() && result.startsWith(u'"') && result.endsWith(u'"'))
        result = result.size() >= 2 ? result.mid(1, result.size() - 2) : QString();
    const QString p = result;
    if (base.isEmpty()) return 0;
    const QString b = ToLongPath(base);
    Search s{result, tried};

    if (IsRelative(p)) return RerootGroup(s, b, p) ? 1 : 0;

    if (RerootGroup(s, b, p)) return 1;
    for (SplitFn split : {SplitFn(Split), SplitFn(SplitCrt)}) {
        QString bd, pf, n, e;
        split(b, &bd, nullptr, nullptr, nullptr);
        split(p, nullptr, &pf, &n, &e);
        if (s.Test(bd + (pf.isEmpty() && split == SplitFn(Split) ? QStringLiteral("\\") : pf) + n + e))
            return 1;
    }
    for (SplitFn split : {SplitFn(Split), SplitFn(SplitCrt)}) {
        QString bd, bf, n, e;
        split(b, &bd, &bf, nullptr, nullptr);
        split(p, nullptr, nullptr, &n, &e);
        if (s.Test(bd + bf + n + e)) return 1;
    }
    if (PartialGroup(s, b, p, Split) || PartialGroup(s, b, p, SplitCrt)) return 1;
    result = path;
    return 0;
}

QString LocateFile(const QString& name, const QString& base)
{
    std::set<QString> tried;
    QString result;
    SearchRelocated(name, base, result, tried);
    return result;
}

}  // namespace ZuPath
