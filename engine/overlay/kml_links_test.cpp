// Network links over a loopback server and a fake fetcher: linked documents
// read and merged, links kept for level of detail, KMZ archives read entry
// by entry, and the caps, the consent and the credentials' origin.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "engine/overlay/kml_reader.h"
#include "engine/overlay/testing/kml_files.h"
#include "platform/core/http_download.h"
#include "platform/core/testing/judges.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file.h"

namespace {

using kml_testing::WriteFile;

QByteArray Kml(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">" + body + "</kml>";
}

// The archive test compares an extracted file with a second call of this function, so the encoding
// has to give the same bytes each time.
QByteArray Png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A loopback site: path -> reply; "/stall" answers nothing for a while.
class Site {
public:
    Site()
        : server_([this](const QByteArray& request) {
              // The request line reads "GET /x HTTP/1.1", so the second piece between blanks is
              // the path. A request without one gives an empty path, which matches no page and
              // ends as a 404.
              const QByteArray path = request.split(' ').value(1);
              std::lock_guard<std::mutex> lock(mutex_);
              ++hits_[path];
              if (request.toLower().contains("authorization:")) authorized_ = true;
              if (path == "/stall") {
                  // The head promises 100 bytes of body and none of them is in the reply, so a
                  // client that got the head still has to wait.
                  http_testing::HttpReply r(QByteArray("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\n"));
                  r.stallMs = 5000;
                  return r;
              }
              const auto it = pages_.find(path);
              // The hit was counted before this lookup, so a test can also count requests for
              // pages that were never put.
              if (it == pages_.end()) return http_testing::HttpReply(http_testing::HttpResponse(404, "no"));
              return http_testing::HttpReply(http_testing::HttpResponse(200, it->second));
          })
    {
    }
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.port()).arg(QString::fromLatin1(path));
    }
    void Put(const char* path, const QByteArray& body) { pages_[path] = body; }
    int Hits(const char* path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A path nobody asked for is created here with a count of 0, so checks for "never fetched"
        // need no special case.
        return hits_[path];
    }
    bool Authorized() const { return authorized_; }

private:
    std::map<QByteArray, QByteArray> pages_;
    std::map<QByteArray, int> hits_;
    std::mutex mutex_;
    bool authorized_ = false;
    // The handler uses the maps, the flag and the mutex, so the server is declared last: it is
    // built after them and destroyed before them.
    http_testing::LoopbackHttpServer server_;
};

// The address goes into the markup unescaped, so it must not hold "&" or "<". The extra markup,
// such as a Region, becomes a child of the NetworkLink beside its Link. The fixed name L is what
// the tests look for in folder names and overlay link names.
QByteArray Link(const QString& href, const QByteArray& extra = QByteArray())
{
    return "<NetworkLink><name>L</name>" + extra + "<Link><href>" + href.toUtf8() +
           "</href></Link></NetworkLink>";
}

}  // namespace

TEST(KmlLinks, LinkedDocumentsAreReadAndMerged)
{
    Site site;
    site.Put("/a/child.kml",
             Kml("<Document><name>C</name><Style id=\"s\"><LineStyle><width>2</width></LineStyle></Style>"
                 "<Folder><Placemark><MultiGeometry><Point><coordinates>1,2</coordinates></Point>"
                 "<Point><coordinates>3,4</coordinates></Point></MultiGeometry></Placemark></Folder>"
                 "<GroundOverlay><Icon><href>img/g.png</href></Icon></GroundOverlay></Document>"));
    // This page links to its own address, so a reader that did not remember what it had read would
    // fetch it again until a cap ended the read.
    site.Put("/a/self.kml", Kml("<Document>" + Link(site.Url("/a/self.kml")) + "</Document>"));
    site.Put("/a/img.png", Png());
    QTemporaryDir dir;
    const QString path = WriteFile(
        dir, QStringLiteral("top.kml"),
        Kml("<Document><name>Top</name><Folder><name>Holder</name>"
            "<Placemark><MultiGeometry><Point><coordinates>5,6</coordinates></Point><Point><coordinates>7,8"
            "</coordinates></Point></MultiGeometry></Placemark>" +
            Link(site.Url("/a/child.kml")) + Link(site.Url("/a/self.kml")) +
            Link(site.Url("/a/missing.kml")) + Link(site.Url("/a/img.png")) + Link(site.Url("/stall")) +
            Link(QStringLiteral("http://h/folder/")) + "</Folder></Document>"));
    // In these tests Open gives 1 when the document and what it links were read, 2 when it was
    // read but some links were not, and 0 when the document itself could not be read.
    KmlReader reader;
    KmlFetchLimits limits;
    // Well below the 5000 ms for which "/stall" holds its answer, so that link fails by time and
    // the test does not sit through the whole stall.
    limits.timeoutMs = 1500;
    reader.SetLimits(limits);
    // Read, but not whole: the two documents that could not be had are
    // named (the self-link read once and the picture are no loss).
    ASSERT_EQ(reader.Open(path, nullptr), 2);
    EXPECT_EQ(reader.unreadLinks, (std::vector<QString>{site.Url("/a/missing.kml"), site.Url("/stall")}));
    // The child's two containers, each named after the link and placed
    // below the linking folder.
    int linked = 0;
    // The holder is looked up in a loop of its own, because the depth check below needs it
    // whatever the order of the folders. The pointer goes into the reader's own list, so it holds
    // only while that list is unchanged.
    const KmlFolder* holder = nullptr;
    for (const KmlFolder& f : reader.folders) {
        if (f.name == QStringLiteral("Holder")) holder = &f;
    }
    ASSERT_NE(holder, nullptr);
    // A set keeps each group id once, so the two points of one MultiGeometry add a single entry.
    // If the child's ids began again at the value used by the top document, the set would hold 1
    // id and not 2.
    std::set<int32_t> groups;
    for (const KmlFolder& f : reader.folders) {
        for (const KmlPlacemark& p : f.placemarks) groups.insert(p.groupId);
        if (f.name != QStringLiteral("L")) continue;
        ++linked;
        EXPECT_GT(f.depth, holder->depth);
    }
    EXPECT_EQ(linked, 2 + 1);  // the child's Document and Folder, the self-link's one reading
    // Two documents' MultiGeometries stay apart.
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(reader.styles.count(QStringLiteral("s")), 1u);
    ASSERT_EQ(reader.groundOverlays.size(), 1u);
    // The linked document's references resolve against its own address.
    EXPECT_EQ(reader.groundOverlays[0].href, site.Url("/a/img/g.png"));
    EXPECT_EQ(reader.groundOverlays[0].linkName, QStringLiteral("L"));
    // The self-link is read once, the folder address fetched never.
    EXPECT_EQ(site.Hits("/a/self.kml"), 1);
    // An address that ends in a slash is listed here and not among the unread links, which is why
    // the list checked above has two entries and not three.
    ASSERT_EQ(reader.folderLinks.size(), 1u);
    EXPECT_EQ(reader.folderLinks[0], QStringLiteral("http://h/folder/"));
    // A link that gives no document is not tried again: the missing page and the picture are each
    // asked for once.
    EXPECT_EQ(site.Hits("/a/missing.kml"), 1);
    EXPECT_EQ(site.Hits("/a/img.png"), 1);
}

TEST(KmlLinks, LevelOfDetailLinksAreKeptNotFetched)
{
    Site site;
    QTemporaryDir dir;
    const QByteArray region =
        "<Region><LatLonAltBox><north>36</north><south>35</south><east>140</east><west>139</west></"
        "LatLonAltBox>"
        "<Lod><minLodPixels>128</minLodPixels></Lod></Region>";
    // The document lies in the subfolder d, so its relative link has to resolve against that
    // folder. No tiles folder is ever written, yet Open gives 1, because a link with a level of
    // detail is not followed during the read.
    const QString path = WriteFile(dir, QStringLiteral("d/top.kml"),
                                   Kml("<Document>" + Link(QStringLiteral("sub/../tiles/t.kml"), region) +
                                       Link(site.Url("/x.kml"), region) + "</Document>"));
    KmlReader reader;
    ASSERT_EQ(reader.Open(path, nullptr), 1);
    ASSERT_EQ(reader.networkLinks.size(), 2u);
    // The folder d joined with "sub/../tiles/t.kml" cleans to "d/tiles/t.kml". The temporary path
    // is cleaned as well, so both sides are compared in the same form.
    EXPECT_EQ(reader.networkLinks[0].href, QDir::cleanPath(dir.path()) + QStringLiteral("/d/tiles/t.kml"));
    EXPECT_EQ(reader.networkLinks[0].minLodPixels, 128);
    // The region's x1 is the east edge, 140 in the markup above.
    EXPECT_DOUBLE_EQ(reader.networkLinks[0].region.x1, 140);
    EXPECT_EQ(reader.networkLinks[1].href, site.Url("/x.kml"));
    // The server is running and would have counted even a request that ended in a 404, so 0 means
    // that nothing was asked for.
    EXPECT_EQ(site.Hits("/x.kml"), 0);
    std::vector<KmlNetworkLink> out;
    EXPECT_EQ(reader.GetNetworkLinks(out), 2);
}

TEST(KmlLinks, UpperLimitOfNoneDoesNotWin)
{
    // The child's container limits itself to 512 pixels; the link has none.
    QTemporaryDir dir;
    WriteFile(dir, QStringLiteral("child.kml"),
              Kml("<Folder><name>c</name><Region><Lod><maxLodPixels>512</maxLodPixels></Lod></Region>"
                  "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></Folder>"));
    const QString path =
        WriteFile(dir, QStringLiteral("top.kml"), Kml("<Folder>" + Link("child.kml") + "</Folder>"));
    KmlReader reader;
    ASSERT_EQ(reader.Open(path, nullptr), 1);
    ASSERT_EQ(reader.folders.size(), 2u);
    // The child's folder comes ahead of the folder that links it. Its 512 has to survive being
    // combined with the link's missing limit: -1 stands for no limit, and a plain minimum of 512
    // and -1 would wrongly pick -1.
    EXPECT_EQ(reader.folders[0].maxLodPixels, 512);
    EXPECT_EQ(reader.folders[1].maxLodPixels, -1);
}

TEST(KmlLinks, LocalLinksStayInTheirFolder)
{
    QTemporaryDir dir;
    // The target really exists, so the links below can fail only because of where it lies, not
    // because the file is missing.
    WriteFile(dir, QStringLiteral("outside.kml"), Kml("<Folder><name>outside</name></Folder>"));
    // Three ways out of the folder d are tried: a relative climb, an absolute path and a file
    // address. They lead to the same document one level up.
    const QString path = WriteFile(
        dir, QStringLiteral("d/top.kml"),
        Kml("<Folder>" + Link("../outside.kml") + Link(dir.filePath(QStringLiteral("outside.kml"))) +
            Link("file://" + dir.filePath(QStringLiteral("outside.kml"))) + "</Folder>"));
    KmlReader reader;
    // The three refused links are named as not read.
    ASSERT_EQ(reader.Open(path, nullptr), 2);
    EXPECT_EQ(reader.unreadLinks.size(), 3u);
    // Only the top document's own folder is there; reading any of the three links would have added
    // the one named "outside".
    EXPECT_EQ(reader.folders.size(), 1u);
}

TEST(KmlLinks, RefusedServerIsAFailedLink)
{
    Site site;
    site.Put("/c.kml", Kml("<Folder><name>c</name></Folder>"));
    QTemporaryDir dir;
    const QString path =
        WriteFile(dir, QStringLiteral("t.kml"), Kml("<Folder>" + Link(site.Url("/c.kml")) + "</Folder>"));
    // The consent is static and outlives this test, so the result of Open is kept in a variable
    // and the consent is taken back before the first check can end the test.
    ZuFile::SetAddressConsent([](const QString&) { return false; });
    KmlReader reader;
    const int r = reader.Open(path, nullptr);
    ZuFile::SetAddressConsent(nullptr);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(reader.unreadLinks, std::vector<QString>{site.Url("/c.kml")});
    EXPECT_EQ(reader.folders.size(), 1u);
    // The page exists and would have been served, so 0 hits shows that the refusal comes before
    // any request is sent.
    EXPECT_EQ(site.Hits("/c.kml"), 0);
}

TEST(KmlLinks, CredentialsStayWithTheirOrigin)
{
    std::vector<std::pair<QString, QString>> seen;  // url, user sent
    // The pages form a chain that leaves the origin and comes back: a.kml on the first host links
    // b.kml on another, which links c.kml on the first host again.
    std::map<QString, QByteArray> pages = {
        {QStringLiteral("https://h.example/a.kml"),
         Kml("<Folder>" + Link("https://other.example/b.kml") + "</Folder>")},
        {QStringLiteral("https://other.example/b.kml"),
         Kml("<Folder>" + Link("https://h.example/c.kml") + "</Folder>")},
        {QStringLiteral("https://h.example/c.kml"), Kml("<Folder/>")},
        {QStringLiteral("http://h.example/d.kml"), Kml("<Folder/>")},
    };
    QTemporaryDir dir;
    const QString path = WriteFile(
        dir, QStringLiteral("t.kml"),
        Kml("<Folder>" + Link("https://h.example/a.kml") + Link("http://h.example/d.kml") + "</Folder>"));
    KmlReader reader;
    // The credentials are handed over by address, so both strings stay in scope until the read is
    // done.
    const QString user = QStringLiteral("u"), pass = QStringLiteral("p");
    reader.SetCredentials(&user, &pass);
    // The origin includes the scheme, so the same host over plain http does not match it.
    reader.SetCredentialOrigin(QStringLiteral("https://h.example"));
    reader.SetFetcher([&](const QString& url, const QString& u, const QString&, QByteArray& out) {
        seen.emplace_back(url, u);
        // An address outside the map yields an empty page, which is reported as a failed fetch; an
        // unexpected link would therefore turn the result of Open into 2.
        out = pages[url];
        return !out.isEmpty();
    });
    ASSERT_EQ(reader.Open(path, nullptr), 1);
    // Links are followed depth first: a, b and c come one after another, and only then d, the top
    // document's second link. The indices below depend on this order.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].second, user);        // the origin, over https
    EXPECT_TRUE(seen[1].second.isEmpty());  // another host
    EXPECT_TRUE(seen[2].second.isEmpty());  // asked for by the other host's document
    EXPECT_TRUE(seen[3].second.isEmpty());  // plain http
    // And the real client sends nothing over plain http either.
    Site site;
    site.Put("/x", "y");
    QByteArray body;
    // The status 200 proves that the request reached the server, so the missing header checked
    // next is not just a request that never arrived.
    EXPECT_EQ(HttpGet(body, site.Url("/x"), user, pass), 200);
    EXPECT_FALSE(site.Authorized());
}

// A linked document's server that stops sending is cut by the common stall
// cut of every download, however long the read lets one request take
// ("/stall" holds its answer for five seconds; the cut is shortened here).
TEST(KmlLinks, AStalledServerIsCutByTheCommonStallCut)
{
    Site site;
    // The setting belongs to no client object, so it would also act on later tests; it is set
    // again right after the request, before any check.
    SetDefaultStallTimeoutMs(300);
    QElapsedTimer t;
    t.start();
    QByteArray body;
    // The request itself may take 60 seconds, longer than the server's 5 second stall, so only the
    // 300 ms cut can end it early.
    const int status = HttpGet(body, site.Url("/stall"), QString(), QString(), 60000);
    const qint64 ms = t.elapsed();
    SetDefaultStallTimeoutMs(0);
    EXPECT_EQ(status, 0);
    // The bound lies between the cut at 300 ms and the stall at 5000 ms, which leaves a slow
    // machine plenty of room while still telling the two apart.
    EXPECT_LT(ms, 4000) << "the transfer waited for the server, not for the cut";
}

TEST(KmlLinks, CapsEndARead)
{
    int fetched = 0;
    QTemporaryDir dir;
    // Every document links two new ones: only the depth and fetch caps end it.
    const QString path =
        WriteFile(dir, QStringLiteral("t.kml"), Kml("<Folder>" + Link("https://h/0.kml") + "</Folder>"));
    KmlReader reader;
    KmlFetchLimits limits;
    limits.maxDepth = 3;
    reader.SetLimits(limits);
    reader.SetFetcher([&](const QString& url, const QString&, const QString&, QByteArray& out) {
        ++fetched;
        // Each address grows by a letter, as in 0.kmla, 0.kmlb and 0.kmlaa, so no address comes up
        // twice and the rule that a document is read once cannot end the read.
        out = Kml("<Folder>" + Link(url + "a") + Link(url + "b") + "</Folder>");
        return true;
    });
    // What the caps left out is named, from the deepest documents up.
    ASSERT_EQ(reader.Open(path, nullptr), 2);
    // The first link is depth 1 with one document, depth 2 has two and depth 3 has four, which
    // makes 7 fetches. Each of the four deepest documents names two more links that are not
    // followed, hence the 8 unread ones below.
    EXPECT_EQ(fetched, 1 + 2 + 4);
    EXPECT_EQ(reader.unreadLinks.size(), 8u);
    // With 50 levels allowed, the doubling would run far past any useful number of requests, so
    // here the cap of 10 fetches is the one that ends the read.
    limits.maxDepth = 50;
    limits.maxFetches = 10;
    // Both fetchers count in the same variable, so the 7 of the first read must be cleared.
    fetched = 0;
    KmlReader wide;
    wide.SetLimits(limits);
    wide.SetFetcher([&](const QString& url, const QString&, const QString&, QByteArray& out) {
        ++fetched;
        out = Kml("<Folder>" + Link(url + "a") + Link(url + "b") + "</Folder>");
        return true;
    });
    ASSERT_EQ(wide.Open(path, nullptr), 2);
    EXPECT_EQ(fetched, 10);
    EXPECT_FALSE(wide.unreadLinks.empty());
}

namespace {

// A KMZ made by Python's zipfile: entries as given, deflated.
QByteArray Kmz(const QTemporaryDir& dir, const std::vector<std::pair<QString, QByteArray>>& entries)
{
    // Python sees "-c" as argument 0 and the archive's path as argument 1; from 2 on come pairs of
    // entry name and source file. The entries are written in the order given, which matters where
    // the first document of an archive is the one read.
    QStringList args{
        QStringLiteral("-c"),
        QStringLiteral("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                       "for i in range(2,len(sys.argv),2): z.write(sys.argv[i+1],sys.argv[i])\n"
                       "z.close()"),
        dir.filePath(QStringLiteral("out.kmz"))};
    // Sources are stored as src0, src1 and so on, since an entry name may contain folders or match
    // a file that the test writes itself.
    int n = 0;
    for (const auto& [name, bytes] : entries) {
        args << name << WriteFile(dir, QStringLiteral("src%1").arg(n++), bytes);
    }
    EXPECT_EQ(KivTesting::ExecuteJudge(QStringLiteral("python3"), args), 0);
    // Each call writes the same out.kmz, so the caller gets the bytes and not the path; a later
    // call in the same folder does not change them.
    QFile f(dir.filePath(QStringLiteral("out.kmz")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

TEST(KmlLinks, KmzReadsTheDocumentAndTheEntriesItNames)
{
    QTemporaryDir dir;
    const QByteArray kmz =
        Kmz(dir, {{QStringLiteral("doc.kml"),
                   Kml("<Document><name>K</name><GroundOverlay><Icon><href>files/a.png</href>"
                       "</Icon></GroundOverlay><GroundOverlay><Icon><href>../../x.png</href>"
                       "</Icon></GroundOverlay></Document>")},
                  {QStringLiteral("files/a.png"), Png()},
                  {QStringLiteral("files/unused.bin"), QByteArray(1000, 'x')}});
    Site site;
    site.Put("/k/doc.kmz", kmz);
    const QString path =
        WriteFile(dir, QStringLiteral("t.kml"), Kml("<Folder>" + Link(site.Url("/k/doc.kmz")) + "</Folder>"));
    KmlReader reader;
    ASSERT_EQ(reader.Open(path, nullptr), 1);
    // The overlays come in document order. The first names an entry of the archive. The second
    // climbs from "/k/": one step up reaches the root, the next has nowhere to go, and "/x.png"
    // remains.
    ASSERT_EQ(reader.groundOverlays.size(), 2u);
    const QString a = reader.groundOverlays[0].href;
    EXPECT_TRUE(a.endsWith(QStringLiteral("/a.png"))) << a.toStdString();
    EXPECT_TRUE(reader.extractedFiles.count(a));
    QFile extracted(a);
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
    EXPECT_EQ(extracted.readAll(), Png());
    // Not in the archive: against the archive's own address, never outside it.
    EXPECT_EQ(reader.groundOverlays[1].href, site.Url("/x.png"));
    // Only the archive copy and the named entry, not the unused one.
    EXPECT_EQ(reader.extractedFiles.size(), 2u);
    // The loader fills in the key; the test only needs a picture to come back, which shows that
    // the extracted file can be decoded.
    int32_t key = 0;
    EXPECT_NE(reader.LoadOverlayImage(a, key), nullptr);
}

TEST(KmlLinks, KmzBombIsRefused)
{
    QTemporaryDir dir;
    QByteArray big = Kml("<Folder><name>big</name></Folder>");
    // 8 << 20 is 8388608 blanks. White space after the root element is allowed in XML, so the
    // document stays well formed and only its size unpacked stands out.
    big += QByteArray(8 << 20, ' ');  // compresses a thousandfold
    const QByteArray kmz = Kmz(dir, {{QStringLiteral("doc.kml"), big}});
    KmlReader reader;
    KmlFetchLimits limits;
    limits.maxRatio = 100;
    reader.SetLimits(limits);
    reader.SetFetcher([&](const QString&, const QString&, const QString&, QByteArray& out) {
        out = kmz;
        return true;
    });
    const QString path =
        WriteFile(dir, QStringLiteral("t.kml"), Kml("<Folder>" + Link("https://h/b.kmz") + "</Folder>"));
    // The refused archive is a document not read.
    ASSERT_EQ(reader.Open(path, nullptr), 2);
    EXPECT_EQ(reader.unreadLinks, std::vector<QString>{QStringLiteral("https://h/b.kmz")});
    EXPECT_EQ(reader.folders.size(), 1u);
    // The same archive under a higher ratio opens and adds its folder, which shows that the ratio
    // alone caused the refusal above.
    limits.maxRatio = 10000;
    KmlReader lenient;
    lenient.SetLimits(limits);
    lenient.SetFetcher([&](const QString&, const QString&, const QString&, QByteArray& out) {
        out = kmz;
        return true;
    });
    ASSERT_EQ(lenient.Open(path, nullptr), 1);
    EXPECT_EQ(lenient.folders.size(), 2u);
}

TEST(KmlLinks, KeptLinksAndArchivesOpenedDirectly)
{
    QTemporaryDir dir;
    // Not followed: every link kept as written, in order, with its region.
    const QString path = WriteFile(
        dir, QStringLiteral("t.kml"),
        Kml("<Document>" + Link(QStringLiteral("a/../b.kml")) +
            Link(QStringLiteral("http://x.invalid/c.kmz"),
                 "<Region><LatLonAltBox><north>2</north><south>1</south><east>4</east><west>3</west>"
                 "</LatLonAltBox><Lod><minLodPixels>64</minLodPixels></Lod></Region>") +
            "</Document>"));
    KmlReader kept;
    kept.SetFollowLinks(false);
    ASSERT_EQ(kept.Open(path, nullptr), 1);
    ASSERT_EQ(kept.networkLinks.size(), 2u);
    // The path keeps its "a/.." here, whereas a link kept for its level of detail during a
    // following read is resolved and cleaned.
    EXPECT_EQ(kept.networkLinks[0].href, QStringLiteral("a/../b.kml"));
    EXPECT_EQ(kept.networkLinks[1].href, QStringLiteral("http://x.invalid/c.kmz"));
    EXPECT_EQ(kept.networkLinks[1].minLodPixels, 64);
    EXPECT_DOUBLE_EQ(kept.networkLinks[1].region.x0, 3);

    // An archive by path or from bytes: its first document, then the
    // entries it names.
    const QByteArray kmz = Kmz(
        dir,
        {{QStringLiteral("files/a.png"), Png()},
         {QStringLiteral("doc.kml"),
          Kml("<Document><GroundOverlay><Icon><href>files/a.png</href></Icon></GroundOverlay></Document>")},
         {QStringLiteral("other.kml"), Kml("<Document><GroundOverlay/><GroundOverlay/></Document>")}});
    // The upper case ending checks that an archive is recognised whatever the case of its name.
    const QString archive = WriteFile(dir, QStringLiteral("x.KMZ"), kmz);
    // The first pass opens the file by path; the second hands over the bytes with a name for which
    // no file was written.
    for (int fromBytes = 0; fromBytes < 2; ++fromBytes) {
        SCOPED_TRACE(fromBytes);
        KmlReader reader;
        ASSERT_EQ(fromBytes ? reader.OpenBytes(kmz, QStringLiteral("n.kmz")) : reader.Open(archive), 1);
        ASSERT_EQ(reader.groundOverlays.size(), 1u);
        int32_t key = 0;
        EXPECT_NE(reader.LoadOverlayImage(reader.groundOverlays[0].href, key), nullptr);
    }
    KmlReader broken;
    // A zip archive keeps its directory at the end, so the first 40 bytes hold none and the result
    // is 0, not the 2 of a partly read document.
    EXPECT_EQ(broken.OpenBytes(kmz.left(40), QStringLiteral("n.kmz")), 0);
}
