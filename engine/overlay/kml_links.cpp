// Network links: references resolved against the document's own base,
// fetched under the read's caps, KMZ archives read entry by entry, and
// linked documents merged into the linking one.

#include <algorithm>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtCore/QUrl>

#include "engine/overlay/kml_reader.h"
#include "engine/raster/qem_image_file.h"
#include "platform/core/crt_parse.h"
#include "platform/core/http_download.h"
#include "util/core/zu_file.h"
#include "util/core/zu_unzip.h"

namespace {

// The comparison is exact, so the scheme has to arrive in lower case.
bool IsWebScheme(const QString& scheme) { return scheme == u"http" || scheme == u"https"; }

// A scheme of two letters or more: "C:" is a drive letter of a path
// written on Windows.
QString SchemeOf(const QString& text)
{
    const QString s = UrlScheme(text);
    return s.size() > 1 ? s : QString();
}

// The slash stays on the result, so a relative name can be appended directly: "a/b/doc.kml" gives
// "a/b/", and "doc.kml" gives an empty text.
QString FolderOf(const QString& path)
{
    const int slash = int(path.lastIndexOf(u'/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool RegionValid(const FRect& r) { return r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0; }

// The default port is filled in and case is dropped, so an https address without a port and the
// same host with port 443 give equal texts. CredentialsFor relies on this.
QString Origin(const QString& url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    const int port = u.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + u.host().toLower() + u':' + QString::number(port);
}

// The upper level-of-detail limit of several: -1 means none, so it wins
// only when every party has none.
int32_t SmallestLimit(std::initializer_list<int32_t> values)
{
    int32_t out = -1;
    // A limit of 0 counts as a limit here: -1, 256 and 128 give 128, while -1 and 0 give 0.
    for (const int32_t v : values)
        if (v >= 0 && (out < 0 || v < out)) out = v;
    return out;
}

}  // namespace

// Each pass removes one "/.." with the segment before it: "a/b/../c" splits into "a/b" and "/c"
// and becomes "a/c". The text gets shorter every time, so the loop ends. A "/.." at the very start
// has nothing to remove and stops it.
QString NormalizeDotDot(const QString& text)
{
    QString s = text;
    for (;;) {
        const int at = int(s.indexOf(QLatin1String("/..")));
        if (at <= 0) return s;
        const QString before = s.left(at);
        const QString after = s.mid(at + 3);
        const int slash = int(before.lastIndexOf(u'/'));
        s = slash < 0 ? after : before.left(slash) + after;
    }
}

// URL resolution replaces whatever follows the last slash of the base, so a folder has to end in a
// slash to be kept whole. FolderOf returns it that way. An empty base returns the reference
// unchanged.
QString ResolveReference(const QString& base, const QString& reference)
{
    if (base.isEmpty()) return reference;
    // A local base goes through fromLocalFile, so characters such as '#' in a folder name are not
    // read as URL syntax.
    const QUrl b = IsWebScheme(SchemeOf(base)) ? QUrl(base) : QUrl::fromLocalFile(base);
    const QUrl resolved = b.resolved(QUrl(reference, QUrl::TolerantMode));
    return resolved.isLocalFile() ? resolved.toLocalFile() : resolved.toString(QUrl::FullyEncoded);
}

// An empty result means the reference is refused. Web addresses pass unchanged and other schemes
// are dropped. What remains is resolved against a web base, or against a local folder that it may
// not leave.
QString ResolveIconPath(const QString& hrefText, const QString& baseFolder, const QString& documentPath)
{
    const QString href = hrefText.trimmed();
    if (href.isEmpty()) return QString();
    const QString scheme = SchemeOf(href);
    if (!scheme.isEmpty()) return IsWebScheme(scheme) ? href : QString();
    if (IsWebScheme(SchemeOf(baseFolder))) {
        const QString resolved = ResolveReference(baseFolder, href);
        return IsWebScheme(SchemeOf(resolved)) ? resolved : QString();
    }
    // A local document names files inside its own folder only; nothing
    // resolves against the working directory.
    QString folder = baseFolder.isEmpty() ? FolderOf(documentPath) : baseFolder;
    if (folder.isEmpty()) return QString();
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString relative = href;
    relative.replace(u'\\', u'/');  // written on Windows
    if (relative.startsWith(QLatin1String("file:"))) return QString();
    // Percent escapes are decoded before cleanPath runs, so an encoded ".." is folded like a plain
    // one and meets the folder test below. An absolute path is taken as written but has to pass
    // the same test.
    const QString candidate = QDir::cleanPath(
        QDir::isAbsolutePath(relative) ? relative
                                       : folder + u'/' + QUrl::fromPercentEncoding(relative.toUtf8()));
    // Canonical paths follow symbolic links, so a link inside the folder that points outside fails
    // the test. They are empty for a path that does not exist, and then the cleaned path is
    // compared instead.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    const QString inside = canonicalFolder.isEmpty() ? folder : canonicalFolder;
    const QString checked = canonical.isEmpty() ? candidate : canonical;
    // The added slash keeps a sibling out: "/data/maps2/a.png" does not count as inside
    // "/data/maps".
    if (!checked.startsWith(inside + u'/')) return QString();
    // The path is returned without a promise that the file exists, so callers still have to handle
    // a failed open.
    return candidate;
}

// Returns the HTTP status, or 0 when the address is refused or nothing was transferred. `out` is
// filled for status 200 only, so a server's error page never reaches the caller as content.
int HttpGet(QByteArray& out, const QString& url, const QString& user, const QString& password, int timeoutMs)
{
    out.clear();
    const QString scheme = UrlScheme(url);
    if (!IsWebScheme(scheme) || !ZuFile::MayContact(url)) return 0;
    DownloadOptions options;
    options.allowedSchemes = {QStringLiteral("http"), QStringLiteral("https")};
    // The connect and stall limits are capped by the total: with a timeout of 5000 ms neither can
    // exceed 5000.
    options.connectTimeoutMs = std::min(15000, timeoutMs);
    options.totalTimeoutMs = timeoutMs;
    options.stallTimeoutMs = std::min(DefaultStallTimeoutMs(), timeoutMs);
    options.maxBytes = int64_t(64) << 20;
    // Credentials travel over TLS only, to the server asked, never on to
    // where it redirects.
    if (!user.isEmpty() && scheme == u"https") {
        options.headers.append("Authorization: Basic " + (user + u':' + password).toUtf8().toBase64());
        options.maxRedirects = 0;
    }
    const DownloadResult r = Download(url, options);
    if (!r.transferred()) return 0;
    if (r.status == 200) out = r.body;
    return int(r.status);
}

// Credentials need a user name, a recorded origin and an https address of the same scheme, host
// and port. Without a recorded origin none are sent.
bool KmlReader::CredentialsFor(const QString& url) const
{
    return !userName.isEmpty() && !credentialOrigin_.isEmpty() && UrlScheme(url) == u"https" &&
           Origin(url) == Origin(credentialOrigin_);
}

// The bytes are added even when they pass the limit, and the sum never falls, so after one overrun
// every later call fails too. The sum lives in `spent_`, which linked readers share, so the cap
// covers the whole tree of documents.
bool KmlReader::Budget(int64_t bytes)
{
    spent_->bytes += std::max<int64_t>(bytes, 0);
    return spent_->bytes <= limits_.maxBytes;
}

bool KmlReader::Fetch(const QString& url, QByteArray& out)
{
    out.clear();
    if (spent_->fetches >= limits_.maxFetches || !ZuFile::MayContact(url)) return false;
    // Counted before the attempt, so failed fetches use up the allowance as well, and a document
    // full of dead links still comes to an end.
    ++spent_->fetches;
    const bool send = CredentialsFor(url);
    const QString user = send ? userName : QString();
    const QString pass = send ? password : QString();
    // A fetcher that is set replaces HttpGet completely. Either way the user name and password are
    // empty unless CredentialsFor accepted the address.
    const bool ok =
        fetcher_ ? fetcher_(url, user, pass, out) : HttpGet(out, url, user, pass, limits_.timeoutMs) == 200;
    // The size test comes before Budget, so an oversized body is rejected without being charged.
    // An empty body counts as a failure.
    if (!ok || out.isEmpty() || out.size() > limits_.maxEntryBytes || !Budget(out.size())) {
        out.clear();
        return false;
    }
    return true;
}

// Made on first use and then shared with child readers through the shared pointer. QTemporaryDir
// deletes the folder when its last holder goes, so paths inside it are valid only that long. If
// creation fails the pointer is cleared, and the next call tries again.
QString KmlReader::WorkFolder()
{
    if (!workDir_) {
        workDir_ = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kml-XXXXXX"));
        if (!workDir_->isValid()) {
            workDir_.reset();
            return QString();
        }
    }
    return workDir_->path();
}

bool KmlReader::ReadArchiveEntry(const QString& archivePath, const QString& entry, QByteArray& out)
{
    ZuUnzip zip;
    if (zip.Open(archivePath) == 0) return false;
    // What is left of the total budget also caps the entry, so unpacking is bounded while it runs
    // and not just counted afterwards. Budget then charges the unpacked size.
    const int64_t room = limits_.maxBytes - spent_->bytes;
    if (!zip.ReadEntryToMemory(entry, out, std::min<int64_t>(limits_.maxEntryBytes, room), limits_.maxRatio))
        return false;
    return Budget(out.size());
}

// Unpacks the first acceptable .kml entry into the work folder and returns the copy's path, or an
// empty text on failure.
QString KmlReader::OpenArchive(const QString& archivePath)
{
    ZuUnzip zip;
    std::vector<QString> names;
    if (zip.Open(archivePath) == 0 || zip.GetEntryNames(names) == 0) return QString();
    zip.Close();
    QString docEntry;
    for (const QString& n : names)
        if (n.right(4).compare(QLatin1String(".kml"), Qt::CaseInsensitive) == 0 &&
            ZuUnzip::IsSafeEntryName(n)) {
            docEntry = n;
            break;
        }
    QByteArray document;
    if (docEntry.isEmpty() || !ReadArchiveEntry(archivePath, docEntry, document)) return QString();
    const QString work = WorkFolder();
    if (work.isEmpty()) return QString();
    QTemporaryFile copy(work + QStringLiteral("/doc-XXXXXX.kml"));
    // The copy has to outlive this function, because the caller opens it by the returned name.
    copy.setAutoRemove(false);
    if (!copy.open() || copy.write(document) != document.size()) {
        copy.remove();
        return QString();
    }
    copy.close();
    // Set only once the copy is written, so a failure leaves the previous archive in place. For
    // "files/doc.kml" the folder is "files/", and the names in the document are resolved from
    // there.
    archive_ = std::make_shared<Archive>();
    archive_->path = archivePath;
    archive_->folder = FolderOf(docEntry);
    return copy.fileName();
}

// Bytes are written to a file so that they can go through Open. Returns 0 when there is nothing to
// read, too much of it or no place to write it, otherwise the result of Open.
int KmlReader::OpenBytes(const QByteArray& bytes, const QString& name, ZuProgress* progress)
{
    const QString work = WorkFolder();
    if (work.isEmpty() || bytes.isEmpty() || bytes.size() > limits_.maxEntryBytes) return 0;
    // The leading bytes are tested as well as the name, so an archive under another extension is
    // still treated as one.
    const bool kmz = name.right(4).compare(QLatin1String(".kmz"), Qt::CaseInsensitive) == 0 ||
                     bytes.startsWith("PK\x03\x04");
    // Under a name of its own in this read's private folder, never the
    // archive's or the address's.
    QTemporaryFile copy(work +
                        (kmz ? QStringLiteral("/bytes-XXXXXX.kmz") : QStringLiteral("/bytes-XXXXXX.kml")));
    copy.setAutoRemove(false);
    if (!copy.open() || copy.write(bytes) != bytes.size()) {
        copy.remove();
        return 0;
    }
    copy.close();
    const int result = Open(copy.fileName(), progress);
    // An archive stays (with the work folder) while its entries may be read.
    if (!kmz) QFile::remove(copy.fileName());
    return result;
}

// The document's own archive is tried first. If the entry cannot be read or stored, the reference
// goes to the free function of the same name, and the leading "::" there keeps this method from
// calling itself.
QString KmlReader::ResolveIconPath(const QString& hrefText)
{
    const QString href = hrefText.trimmed();
    if (archive_ && !href.isEmpty() && SchemeOf(href).isEmpty() && !href.startsWith(u'/')) {
        // An entry the document names is unpacked alone, under a folder of
        // its own so that two names never meet.
        QString relative = href;
        relative.replace(u'\\', u'/');
        // Cleaned before the name is checked: with the folder "docs/", "..\img\a.png" becomes
        // "img/a.png", an entry elsewhere in the same archive.
        const QString entry = QDir::cleanPath(archive_->folder + relative);
        QByteArray bytes;
        if (ZuUnzip::IsSafeEntryName(entry) && ReadArchiveEntry(archive_->path, entry, bytes)) {
            const QString folder = WorkFolder();
            QTemporaryDir* sub = nullptr;
            if (!folder.isEmpty()) sub = new QTemporaryDir(folder + QStringLiteral("/e-XXXXXX"));
            if (sub && sub->isValid()) {
                sub->setAutoRemove(false);  // the work folder goes as a whole
                const QString path = sub->path() + u'/' + QFileInfo(entry).fileName();
                QFile file(path);
                // NewOnly makes the open fail when the file already exists, so nothing is
                // overwritten.
                if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                    file.write(bytes) == bytes.size()) {
                    file.close();
                    // Frees only the object. With automatic removal off, the folder and its file
                    // stay for the caller.
                    delete sub;
                    AddExtractedFile(path);
                    return path;
                }
            }
            delete sub;
        }
    }
    return ::ResolveIconPath(href, baseFolder, filePath);
}

// `resolvedOut` is set before loading starts, so a caller can name the address even when the load
// fails. It is empty when the reference was refused.
bool KmlReader::LoadReference(const QString& reference, QByteArray& out, QString* resolvedOut)
{
    out.clear();
    const QString resolved = ResolveIconPath(reference);
    if (resolvedOut) *resolvedOut = resolved;
    if (resolved.isEmpty()) return false;
    if (IsWebScheme(SchemeOf(resolved))) return Fetch(resolved, out);
    QFile file(resolved);
    // The size is tested before reading, so a huge file is never loaded just to be rejected.
    if (!file.open(QIODevice::ReadOnly) || file.size() > limits_.maxEntryBytes) return false;
    out = file.readAll();
    return !out.isEmpty() && Budget(out.size());
}

QString KmlReader::AbsoluteLinkHref(const QString& href)
{
    if (href.contains(QLatin1String("http://")) || href.contains(QLatin1String("https://"))) return href;
    const QString resolved = ::ResolveIconPath(href, baseFolder, filePath);
    // When the resolver refuses the reference, the base and the text are joined and their ".."
    // steps folded, so a stored link still carries an address.
    return resolved.isEmpty() ? NormalizeDotDot(baseFolder + href) : resolved;
}

// The href is acted on as soon as it is met, so ReadLinkHref knows only the region, limits, name
// and visibility that came before it. A result other than 1 from ReadChildren is passed on and the
// link is not stored.
int KmlReader::ReadLink(KmlFolder& container)
{
    KmlNetworkLink link;
    link.parentId = container.id;
    link.name = container.name;
    bool limited = false;
    const int read = ReadChildren([&] {
        if (ReadRegionEdge(link.region)) return 1;
        if (Is("name")) {
            link.name = ReadText();
        } else if (Is("visibility")) {
            link.visibility = ValueInt();
            limited = true;
        } else if (Is("minLodPixels")) {
            link.minLodPixels = ValueInt();
            limited = true;
        } else if (Is("maxLodPixels")) {
            link.maxLodPixels = ValueInt();
        } else if (Is("href")) {
            ReadLinkHref(ReadText().trimmed(), link, container, limited);
        }
        return 1;
    });
    if (read != 1) return read;
    // A link is stored when links are not being followed and it has an address, or when pixel
    // limits apply to it. One that was read and merged without such limits is not stored.
    if ((!followLinks_ && !link.href.isEmpty()) ||
        (limited && (link.minLodPixels > 0 || link.maxLodPixels > 0)))
        networkLinks.push_back(link);
    return 1;
}

// Decides what becomes of one address. It may be kept for the caller, listed as a folder, left
// unread because of its level of detail, or read now and merged. For the last, the bytes are
// obtained, a KMZ is reduced to its document, and a child reader parses a private copy.
void KmlReader::ReadLinkHref(const QString& href, KmlNetworkLink& link, const KmlFolder& container,
                             bool& limited)
{
    // 0 and -1 are the values for "no limit", so only a link without a limit of its own takes the
    // container's.
    if (link.minLodPixels == 0) link.minLodPixels = container.minLodPixels;
    if (link.maxLodPixels == -1) link.maxLodPixels = container.maxLodPixels;
    if (link.minLodPixels > 0 || link.maxLodPixels >= 0) limited = true;
    if (!RegionValid(link.region)) link.region = container.region;
    if (href.isEmpty()) return;
    if (!followLinks_) {
        link.href = href;
        return;
    }
    if (href.endsWith(u'/')) {
        folderLinks.push_back(href);
        return;
    }
    // A link limited to a range of sizes over a real region is not read here. Its address is
    // stored, and since `limited` is set, ReadLink adds it to `networkLinks`.
    if ((link.minLodPixels > 0 || link.maxLodPixels > 0) && RegionValid(link.region)) {
        link.href = AbsoluteLinkHref(href);
        return;
    }
    // A linked document that is not read is named in `unreadLinks`, so
    // that the read does not pass for whole; one read before is no loss.
    const auto lost = [&](const QString& address) {
        unreadLinks.push_back(address.isEmpty() ? href : address);
    };
    // A self-link or a cycle ends here: each address is read once per read,
    // and no deeper than the depth cap.
    if (linkDepth + 1 > limits_.maxDepth) {
        lost(href);
        return;
    }
    QString resolved;
    QString entry;  // the linked document as an entry of this document's archive
    if (archive_ && SchemeOf(href).isEmpty() && !href.startsWith(u'/')) {
        QString relative = href;
        relative.replace(u'\\', u'/');
        entry = QDir::cleanPath(archive_->folder + relative);
        // Archive path and entry name together make a key for `visited`, so entries of the same
        // name in two archives stay distinct.
        resolved = archive_->path + u'!' + entry;
    } else {
        resolved = ::ResolveIconPath(href, baseFolder, filePath);
    }
    if (resolved.isEmpty()) {
        lost(href);
        return;
    }
    // Inserted before the read, so an address that fails is not tried again. The set is shared
    // with child readers, so a link back to a document already read through a link ends here.
    if (!spent_->visited.insert(resolved).second) return;
    QByteArray bytes;
    bool ok = false;
    if (!entry.isEmpty())
        ok = ReadArchiveEntry(archive_->path, entry, bytes);
    else if (IsWebScheme(SchemeOf(resolved)))
        ok = Fetch(resolved, bytes);
    else {
        QFile file(resolved);
        ok = file.open(QIODevice::ReadOnly) && file.size() <= limits_.maxEntryBytes;
        if (ok) bytes = file.readAll();
        ok = ok && !bytes.isEmpty() && Budget(bytes.size());
    }
    if (!ok) {
        lost(resolved);
        return;
    }
    {
        ZuMemFile probe(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
        const int kind = DetectImageFileKind(&probe);
        // Content of these kinds is not parsed as a document, so the link just keeps its address.
        if (kind == 2 || kind == 3 || kind == 9) {
            link.href = AbsoluteLinkHref(href);
            return;
        }
    }
    const QString work = WorkFolder();
    if (work.isEmpty()) {
        lost(resolved);
        return;
    }
    // An entry of this document's archive gives the child the same archive with the entry's own
    // folder. If the linked document is itself a KMZ, this is replaced further down.
    std::shared_ptr<Archive> archive;
    if (!entry.isEmpty()) {
        archive = std::make_shared<Archive>();
        archive->path = archive_->path;
        archive->folder = FolderOf(entry);
    }
    QByteArray document = bytes;
    if (href.right(4).compare(QLatin1String(".kmz"), Qt::CaseInsensitive) == 0 ||
        bytes.startsWith("PK\x03\x04")) {
        // Only the document is read now; the entries it names follow when
        // it names them.
        QTemporaryFile kmz(work + QStringLiteral("/link-XXXXXX.kmz"));
        // The child reads further entries from this file by its path, so the file must stay after
        // this object is gone.
        kmz.setAutoRemove(false);
        if (!kmz.open() || kmz.write(bytes) != bytes.size()) {
            lost(resolved);
            return;
        }
        kmz.close();
        ZuUnzip zip;
        std::vector<QString> names;
        if (zip.Open(kmz.fileName()) == 0 || zip.GetEntryNames(names) == 0) {
            lost(resolved);
            return;
        }
        QString docEntry;
        for (const QString& n : names)
            if (n.right(4).compare(QLatin1String(".kml"), Qt::CaseInsensitive) == 0 &&
                ZuUnzip::IsSafeEntryName(n))
                docEntry = n;
        zip.Close();
        if (docEntry.isEmpty() || !ReadArchiveEntry(kmz.fileName(), docEntry, document)) {
            lost(resolved);
            return;
        }
        AddExtractedFile(kmz.fileName());
        archive = std::make_shared<Archive>();
        archive->path = kmz.fileName();
        archive->folder = FolderOf(docEntry);
    }
    QTemporaryFile copy(work + QStringLiteral("/doc-XXXXXX.kml"));
    copy.setAutoRemove(false);
    if (!copy.open() || copy.write(document) != document.size()) {
        lost(resolved);
        return;
    }
    copy.close();

    KmlReader child;
    // A linked document keeps its own base: the folder of where it was
    // found (an archive's entries come first through `archive`).
    child.baseFolder = entry.isEmpty() ? FolderOf(resolved) : baseFolder;
    if (child.baseFolder.isEmpty()) child.baseFolder = FolderOf(filePath);
    child.archive_ = archive;
    child.linkDepth = linkDepth + 1;
    child.fetcher_ = fetcher_;
    child.limits_ = limits_;
    // Shared, not copied: bytes, fetches and visited addresses of all linked documents count
    // against one set of limits.
    child.spent_ = spent_;
    child.workDir_ = workDir_;
    // The child continues this document's numbering, and the count is taken back after Open, so a
    // number it used is not given out again.
    child.styleCounter = styleCounter;
    // The child receives the credentials only if its own address belongs to their origin, so a
    // document from another server cannot use them for its links.
    if (IsWebScheme(SchemeOf(resolved)) && CredentialsFor(resolved)) {
        child.userName = userName;
        child.password = password;
        child.credentialOrigin_ = credentialOrigin_;
    }
    child.SetTemporaryFile(copy.fileName());
    const int opened = child.Open(copy.fileName(), progress);
    QFile::remove(copy.fileName());
    styleCounter = std::max(styleCounter, child.styleCounter);
    // Done before the result is looked at, so files unpacked by a child that failed are recorded
    // too.
    for (const QString& f : child.extractedFiles) AddExtractedFile(f);
    // A document read whole or with links of its own lost is merged (what
    // it lost is named here too); one that failed is lost.
    if (opened == 1 || opened == 2) {
        MergeChild(child, link, container);
        unreadLinks.insert(unreadLinks.end(), child.unreadLinks.begin(), child.unreadLinks.end());
    } else {
        lost(resolved);
    }
}

// Folders and overlays are moved out of the child, so it must not be used for them afterwards.
void KmlReader::MergeChild(KmlReader& child, const KmlNetworkLink& link, const KmlFolder& container)
{
    const QString name = link.name.isEmpty() ? container.name : link.name;
    // Groups of the child are numbered after this document's, so that two
    // documents' MultiGeometries never join.
    const int32_t groupBase = groupCounter;
    for (KmlFolder& k : child.folders) {
        k.name = name;
        // A parent of 0 marks a top folder of the child, which is hung under the container. Depths
        // shift to match: with a container at depth 2, a child folder at 0 ends up at 3.
        if (k.parentId == 0) k.parentId = container.id;
        k.depth += container.depth + 1;
        // A folder hidden in its own document stays hidden, and the others take the link's
        // visibility.
        if (k.visibility != 0) k.visibility = link.visibility;
        // The strictest limits win, meaning the largest minimum and the smallest maximum that is
        // set.
        k.minLodPixels = std::max({k.minLodPixels, container.minLodPixels, link.minLodPixels});
        k.maxLodPixels = SmallestLimit({k.maxLodPixels, link.maxLodPixels, container.maxLodPixels});
        // A folder without a region of its own takes the link's or the container's, whichever is
        // wider in longitude.
        if (!RegionValid(k.region))
            k.region = link.region.x1 - link.region.x0 > container.region.x1 - container.region.x0
                           ? link.region
                           : container.region;
        // Group 0 means no group and stays 0. With a counter of 3 here, the child's groups 1 and 2
        // become 4 and 5, and the counter then moves on by the child's own count.
        for (KmlPlacemark& p : k.placemarks)
            if (p.groupId > 0) p.groupId += groupBase;
        folders.push_back(std::move(k));
    }
    groupCounter += child.groupCounter;
    for (KmlGroundOverlay& g : child.groundOverlays) {
        g.linkName = link.name;
        if (g.visibility != 0) g.visibility = link.visibility;
        groundOverlays.push_back(std::move(g));
    }
    // insert overwrites nothing, so a style, style map or schema this document already has is kept
    // when the child brings one under the same key.
    styleMaps.insert(child.styleMaps.begin(), child.styleMaps.end());
    styles.insert(child.styles.begin(), child.styles.end());
    schemas.insert(child.schemas.begin(), child.schemas.end());
    folderLinks.insert(folderLinks.end(), child.folderLinks.begin(), child.folderLinks.end());
    networkLinks.insert(networkLinks.end(), child.networkLinks.begin(), child.networkLinks.end());
}

// An index outside the list gives an empty text and leaves `region` untouched, so callers should
// test the result before using the region.
QString KmlReader::GetGroundOverlay(int index, FRect& region) const
{
    if (index < 0 || size_t(index) >= groundOverlays.size()) return QString();
    region = groundOverlays[size_t(index)].region;
    return groundOverlays[size_t(index)].href;
}

QString KmlReader::GetGroundOverlayName(int index) const
{
    if (index < 0 || size_t(index) >= groundOverlays.size()) return QString();
    return groundOverlays[size_t(index)].name;
}

// `out` is replaced, not appended to, and the copy can be changed without affecting the reader.
int KmlReader::GetNetworkLinks(std::vector<KmlNetworkLink>& out) const
{
    out = networkLinks;
    return static_cast<int>(out.size());
}
