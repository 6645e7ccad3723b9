/*
 * Checks QemWMSclient, in part against independent programs: projinfo for axis order, Python for
 * percent-encoding, xmllint for the XML and openssl for the cache file's hash. Judge runs such a
 * program and returns its output; Url fills in GetMapUrl's arguments, so a case names only what it
 * varies. Definitions pass through Written and Read as byte arrays, and the last two tests carry
 * clients through QemMgr project files saved and loaded more than once. Two tests change
 * process-wide state, an environment variable and the table of client operations, so the order of
 * steps inside them matters.
 */
#include "engine/web/qem_wms_client.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_wmts_client.h"
#include "engine/web/web_services.h"
#include "engine/web/testing/xml_definition.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_profile.h"

namespace {

// The default box has nine decimals in one coordinate, so the expected 35.12345679 shows the
// rounding to eight; 139.5 shows that no zeros are padded. Passing {} gives a value-initialised
// box or an empty layer list where these do not matter.
QString Url(const char* version, const char* crs, const FRect& box = FRect(139.5, 35.123456789, 140, 35.5),
            const QStringList& layers = {QStringLiteral("std")}, const char* format = "image/png",
            const char* base = "https://maps.example/wms")
{
    return QemWMSclient::GetMapUrl(QString::fromLatin1(base), QString::fromLatin1(version),
                                   QString::fromLatin1(crs), box, 800, 600, layers, QString(),
                                   QString::fromLatin1(format));
}

// A judge's standard output.
QByteArray Judge(const QString& program, const QStringList& args)
{
    QProcess p;
    // A program that cannot start yields empty output, which the callers' expectations do not
    // accept, so a missing tool fails the test.
    if (!KivTesting::StartJudge(p, program, args, QIODevice::ReadOnly)) return {};
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

}  // namespace

TEST(QemWMSclient, GetMapRequestsFollowTheVersionAndTheAxesOfTheirCrs)
{
    // Each expected text includes the & on both sides of the box, so a wrong parameter name, axis
    // order or stray digit cannot match. The empty CRS has its own row because it goes latitude
    // first under 1.3.0.
    struct Case {
        const char* version;
        const char* crs;
        const char* expected;
    } cases[] = {
        {"1.1.1", "EPSG:4326", "&SRS=EPSG%3A4326&BBOX=139.5,35.12345679,140,35.5&"},
        // WMS 1.3.0: the EPSG register's geographic systems are latitude first.
        {"1.3.0", "EPSG:4326", "&CRS=EPSG%3A4326&BBOX=35.12345679,139.5,35.5,140&"},
        {"1.3.0", "EPSG:6668", "&CRS=EPSG%3A6668&BBOX=35.12345679,139.5,35.5,140&"},
        {"1.3.0", "CRS:84", "&CRS=CRS%3A84&BBOX=139.5,35.12345679,140,35.5&"},
        {"1.3.0", "EPSG:3857", "&CRS=EPSG%3A3857&BBOX=139.5,35.12345679,140,35.5&"},
        // The plane rectangular systems are X (northing) first.
        {"1.3.0", "EPSG:6677", "&CRS=EPSG%3A6677&BBOX=35.12345679,139.5,35.5,140&"},
        {"1.3.0", "", "&CRS=&BBOX=35.12345679,139.5,35.5,140&"},
    };
    for (const Case& c : cases) {
        const QString url = Url(c.version, c.crs);
        EXPECT_TRUE(url.startsWith(QStringLiteral("https://maps.example/wms?VERSION=") +
                                   QString::fromLatin1(c.version) + QStringLiteral("&REQUEST=GetMap&")))
            << url.toStdString();
        EXPECT_TRUE(url.contains(QString::fromLatin1(c.expected))) << url.toStdString();
        EXPECT_TRUE(
            url.endsWith(QStringLiteral("&WIDTH=800&HEIGHT=600&LAYERS=std&STYLES=&FORMAT=image%2Fpng")))
            << url.toStdString();
    }
    // The box follows the first axis of each system as PROJ's register
    // gives it: north first or east first.
    for (const char* crs : {"EPSG:4326", "EPSG:6668", "EPSG:4612", "EPSG:3857", "EPSG:6677", "EPSG:2451",
                            "EPSG:6669", "EPSG:30169", "EPSG:6690", "EPSG:3099", "EPSG:32654"}) {
        SCOPED_TRACE(crs);
        const QByteArray wkt = Judge(
            QStringLiteral("projinfo"),
            {QLatin1String(crs), QStringLiteral("-o"), QStringLiteral("WKT2_2019"), QStringLiteral("-q")});
        // WKT2 writes a projected system's base geographic system without axes, so the first AXIS
        // belongs to the system under test. An answer without an AXIS stops the test here.
        const qsizetype axis = wkt.indexOf("AXIS[");
        ASSERT_GE(axis, 0) << wkt.constData();
        const QByteArray first = wkt.mid(axis, wkt.indexOf('\n', axis) - axis);
        const bool north = first.contains(",north");
        // An axis that is neither north nor east would mean the text was misread, and the
        // comparison below would then silently expect east first.
        ASSERT_TRUE(north || first.contains(",east")) << first.constData();
        const QString url = Url("1.3.0", crs);
        EXPECT_TRUE(url.contains(north ? QStringLiteral("&BBOX=35.12345679,139.5,35.5,140&")
                                       : QStringLiteral("&BBOX=139.5,35.12345679,140,35.5&")))
            << url.toStdString() << " for " << first.constData();
    }

    // A base with a query of its own goes on with "&"; one ending in "?" or
    // "&" as it is; no base, no request.
    EXPECT_TRUE(Url("1.1.1", "EPSG:4326", {}, {}, "image/png", "http://h/cgi?map=sea")
                    .startsWith(QStringLiteral("http://h/cgi?map=sea&VERSION=1.1.1&")));
    EXPECT_TRUE(Url("1.1.1", "EPSG:4326", {}, {}, "image/png", "http://h/cgi?map=sea&")
                    .startsWith(QStringLiteral("http://h/cgi?map=sea&VERSION=1.1.1&")));
    EXPECT_TRUE(Url("1.1.1", "EPSG:4326", {}, {}, "image/png", "").isEmpty());
    EXPECT_TRUE(
        Url("1.1.1", "EPSG:4326", {}, {}, "image/jpeg").endsWith(QStringLiteral("&FORMAT=image%2Fjpeg")));
}

// Layer names and values from a project file go into the query percent-
// encoded in the system code page: Python decodes each to the name's CP932
// bytes, and nothing but "*-._", letters, digits and escapes is left.
TEST(QemWMSclient, ValuesArePercentEncodedInTheSystemCodePage)
{
    // Each name covers a separate hazard: a double-byte character whose second byte is a letter,
    // query delimiters, the comma that separates layers, the punctuation that stays plain, and
    // half-width kana, single bytes above 7F, beside a character whose second byte is a backslash.
    const QStringList names = {QStringLiteral("海図 2"), QStringLiteral("a&b=c"), QStringLiteral("x,y/z?#~"),
                               QStringLiteral("Sea_Area-1.*"), QStringLiteral("半角ｶﾅ表")};
    for (const QString& name : names) {
        const QString encoded = QemWMSclient::UrlEncode(name);
        // Two conditions have to hold: the escapes decode to exactly the name's CP932 bytes, and
        // the whole text matches the allowed set, which also rejects lower-case hex digits. The
        // test therefore needs CP932 as the system code page.
        const QByteArray verdict =
            Judge(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import re,sys,urllib.parse;n,e=sys.argv[1],sys.argv[2];"
                                  "ok=urllib.parse.unquote_to_bytes(e)==n.encode('cp932') and "
                                  "re.fullmatch(r'([A-Za-z0-9*._-]|%[0-9A-F]{2})*',e) is not None;"
                                  "sys.stdout.write('ok' if ok else 'bad')"),
                   name, encoded});
        EXPECT_EQ(verdict, QByteArray("ok")) << name.toStdString() << " -> " << encoded.toStdString();
    }
    // Both bytes of a double-byte character are escaped, the blank too.
    EXPECT_EQ(QemWMSclient::UrlEncode(QStringLiteral("海図 2")), QStringLiteral("%8A%43%90%7D%202"));
    EXPECT_EQ(QemWMSclient::UrlEncode(QString()), QString());
    // The layers, each encoded, separated by commas.
    EXPECT_TRUE(Url("1.1.1", "EPSG:4326", {}, {QStringLiteral("a b"), QStringLiteral("c")})
                    .contains(QStringLiteral("&LAYERS=a%20b,c&")));
}

using web_testing::Read;
using web_testing::Written;

TEST(QemWMSclient, TheDefinitionReadsBackAsWritten)
{
    // The values differ from the constructor's defaults, display 0 against 1 for instance, so a
    // field the reader forgets shows up. The title carries markup characters and Japanese text to
    // exercise the escaping and UTF-8.
    QemWMSclient a;
    a.Title = QStringLiteral("海域 <WMS> & 1");
    a.BaseUrl = QStringLiteral("https://maps.example/wms?map=sea");
    a.Version = QStringLiteral("1.3.0");
    a.SRS = QStringLiteral("EPSG:6668");
    a.Format = QStringLiteral("image/jpeg");
    a.LayerNames = {QStringLiteral("海岸線"), QStringLiteral("depth")};
    a.display = 0;
    a.Aspect = 1;
    a.Ctrl = 1;
    a.MinDenomi = 1000;
    a.MaxDenomi = 500000;
    a.alpha = 1;
    a.alphalevel = 77;
    a.Tp = 1;
    a.TpCol = 0x00102030;
    a.User = QStringLiteral("sailor");
    // 49 UTF-16 units make 98 bytes, enough for the encoded text to need a second line of 60
    // letters.
    a.Pass = QStringLiteral("a long password of more than thirty characters 日本");
    a.Proxy = QStringLiteral("proxy:8080");
    const QByteArray bytes = Written(a);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_TRUE(bytes.contains("\n\t<Title>"));
    // The password's letters in lines of 60, each ended by CR LF, flush left.
    const qsizetype from = bytes.indexOf("<Pass>") + 6;
    // Trimming removes the line break after the opening tag and the one before the closing tag,
    // and splitting at LF leaves the CR on the first line: 60 + 1 = 61.
    const QList<QByteArray> lines = bytes.mid(from, bytes.indexOf("\t</Pass>") - from).trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 61);  // 60 letters and the CR
    EXPECT_FALSE(bytes.contains("password"));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("wms.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // A second XML parser has to accept the file, so the check does not rest on the project's own
    // reader and writer agreeing with each other.
    EXPECT_EQ(
        KivTesting::ExecuteJudge(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file.fileName()}), 0);

    QemWMSclient b;
    ASSERT_EQ(Read(b, bytes), 1);
    EXPECT_EQ(b.Title, a.Title);
    EXPECT_EQ(b.BaseUrl, a.BaseUrl);
    EXPECT_EQ(b.Version, a.Version);
    EXPECT_EQ(b.SRS, a.SRS);
    EXPECT_EQ(b.Format, a.Format);
    EXPECT_EQ(b.LayerNames, a.LayerNames);
    EXPECT_EQ(b.display, 0);
    EXPECT_EQ(b.Aspect, 1);
    EXPECT_EQ(b.Ctrl, 1);
    EXPECT_FLOAT_EQ(b.MinDenomi, 1000);
    EXPECT_FLOAT_EQ(b.MaxDenomi, 500000);
    EXPECT_EQ(b.alpha, 1);
    EXPECT_EQ(b.alphalevel, 77);
    EXPECT_EQ(b.Tp, 1);
    EXPECT_EQ(b.TpCol, a.TpCol);
    EXPECT_EQ(b.User, a.User);
    EXPECT_EQ(b.Pass, a.Pass);
    EXPECT_EQ(b.Proxy, a.Proxy);
    // Equal bytes on the second writing cover the whole written form, order and number formats
    // included, beyond the fields compared above.
    EXPECT_EQ(Written(b), bytes);

    // What a definition leaves out keeps its value, version and format
    // start from their defaults, unknown elements are skipped.
    QemWMSclient c;
    // User is set to show that it survives, Version to show that it does not: ReadXml resets it to
    // 1.1.1 and the document names none.
    c.User = QStringLiteral("kept");
    c.Version = QStringLiteral("9");
    ASSERT_EQ(Read(c,
                   "<QemWMSclient><Options alphalevel=\"300\"/><Other><LayerName>no</LayerName></Other>"
                   "<layername>yes</layername></QemWMSclient>"),
              1);
    EXPECT_EQ(c.User, QStringLiteral("kept"));
    EXPECT_EQ(c.Version, QStringLiteral("1.1.1"));
    EXPECT_EQ(c.Format, QStringLiteral("image/png"));
    // 300 & 0xFF is 44, so the value wraps and is not capped at 255.
    EXPECT_EQ(c.alphalevel, 44);
    EXPECT_EQ(c.display, 0);  // the element's empty text
    // The LayerName under Other is not reached, since ReadElement does not descend into unknown
    // elements; the lower-case one counts because names compare without case.
    EXPECT_EQ(c.LayerNames, QStringList{QStringLiteral("yes")});
    EXPECT_EQ(Read(c, "<QemWMSclient><Title>"), 0);
}

// A server's capabilities document (what a user saves from the server and
// takes for the layer) parses as XML but defines no layer: both readers
// refuse it and say so, as they refuse any other document.
TEST(QemWMSclient, ACapabilitiesDocumentIsNoLayerDefinition)
{
    const char* const wms130 =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<WMS_Capabilities version=\"1.3.0\" xmlns=\"http://www.opengis.net/wms\">"
        "<Service><Name>WMS</Name><Title>海図</Title></Service><Capability><Layer><Name>sea</Name>"
        "<CRS>EPSG:3857</CRS></Layer></Capability></WMS_Capabilities>";
    const char* const wms111 =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE WMT_MS_Capabilities SYSTEM "
        "\"http://schemas.opengis.net/wms/1.1.1/WMS_MS_Capabilities.dtd\">\n"
        "<WMT_MS_Capabilities version=\"1.1.1\"><Service><Name>OGC:WMS</Name></Service>"
        "<Capability><Layer><Name>sea</Name><SRS>EPSG:4326</SRS></Layer></Capability></WMT_MS_Capabilities>";
    const char* const wmts =
        "<?xml version=\"1.0\"?>\n<Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
        "xmlns:ows=\"http://www.opengis.net/ows/1.1\" version=\"1.0.0\"><Contents><Layer>"
        "<ows:Identifier>std</ows:Identifier></Layer></Contents></Capabilities>";
    // says is the part of the message that tells the cases apart: capabilities roots are named as
    // such, another client's root is only quoted, and a document without a root element is
    // reported as having none.
    struct Case {
        const char* document;
        const char* says;
    } cases[] = {
        {wms130, "能力文書（<WMS_Capabilities>）"},
        {wms111, "能力文書（<WMT_MS_Capabilities>）"},
        {wmts, "能力文書（<Capabilities>）"},
        {"<QemWMTSclient><Title>t</Title></QemWMTSclient>", "<QemWMTSclient>"},
        {"<?xml version=\"1.0\"?><!-- nothing -->", "要素がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        QemWMSclient wms;
        EXPECT_EQ(Read(wms, c.document), 0);
        EXPECT_TRUE(wms.lastError.startsWith(QStringLiteral("WMS のレイヤー定義ではありません")))
            << wms.lastError.toStdString();
        EXPECT_TRUE(wms.lastError.contains(QString::fromUtf8(c.says))) << wms.lastError.toStdString();
        // The capabilities documents do contain a Layer with a name or identifier, and none of it
        // may leak into the client.
        EXPECT_TRUE(wms.LayerNames.isEmpty());
    }
    // The same three documents go to the WMTS reader, including its own service's capabilities,
    // since that is no layer definition either.
    for (const char* document : {wms130, wms111, wmts}) {
        SCOPED_TRACE(document);
        QemWMTSclient client;
        EXPECT_EQ(Read(client, document), 0);
        EXPECT_TRUE(client.lastError.contains(QStringLiteral("WMTS のレイヤー定義ではありません")))
            << client.lastError.toStdString();
        EXPECT_TRUE(client.lastError.contains(QStringLiteral("能力文書")));
        EXPECT_TRUE(client.layers.empty());
    }
    // A definition, its element named in any case, still reads.
    QemWMSclient ok;
    EXPECT_EQ(Read(ok, "<qemwmsclient><LayerName>sea</LayerName></qemwmsclient>"), 1);
    EXPECT_EQ(ok.LayerNames, QStringList{QStringLiteral("sea")});
    EXPECT_TRUE(ok.lastError.isEmpty());
}

TEST(QemWMSclient, CacheFilesAreNamedByTheRequestAndGoWithTheClient)
{
    QTemporaryDir dir;
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore at the end relies on that difference.
    const QByteArray old = qgetenv("XDG_CACHE_HOME");
    // This has to come before GetCachePath, which creates the folder below the cache root; the
    // answer file opened later needs that folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    const QString url = Url("1.3.0", "EPSG:4326");
    const QString path = QemWMSclient::GetCachePath(url, QStringLiteral(".png"));
    // openssl's SHA-1 of the URL's UTF-16LE units.
    QFile units(dir.filePath(QStringLiteral("url.bin")));
    ASSERT_TRUE(units.open(QIODevice::WriteOnly));
    units.write(reinterpret_cast<const char*>(url.utf16()), url.size() * 2);
    units.close();
    // With -r openssl prints the digest first, and SHA-1 is 20 bytes, so the first 40 characters
    // are the whole hash.
    const QByteArray digest =
        Judge(QStringLiteral("openssl"),
              {QStringLiteral("dgst"), QStringLiteral("-sha1"), QStringLiteral("-r"), units.fileName()})
            .left(40);
    EXPECT_EQ(path, dir.path() + QStringLiteral("/kiv2/tiles/QemWms/") + QString::fromLatin1(digest) +
                        QStringLiteral(".png"));
    // In Qt's permission flags 0x0070 is the group and 0x0007 the others, so 0x0077 tests both at
    // once.
    EXPECT_EQ(QFile(dir.path() + QStringLiteral("/kiv2")).permissions() & 0x0077, 0);  // nobody else's
    {
        // The inner scope runs the destructor before the file is looked for. No request is made:
        // the path is put into cacheFiles by hand.
        QemWMSclient client;
        QFile answer(path);
        ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
        answer.close();
        client.cacheFiles << path;
    }
    EXPECT_FALSE(QFile::exists(path));
    if (old.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", old);
}

// A project keeps its WMS layers beside its WMTS ones: read, written, read.
TEST(QemWMSclient, AProjectFileCarriesOneClientOfEachKind)
{
    QTemporaryDir dir;
    QemMgr project(1);
    auto* layer = new QemLayer;
    layer->SetTitle(QStringLiteral("Coast"));
    ASSERT_NE(project.AddLayer(layer), 0);
    auto* wms = new QemWMSclient;
    wms->Title = QStringLiteral("海域");
    wms->LayerNames = {QStringLiteral("depth")};
    wms->Pass = QStringLiteral("pw");
    project.AddWMSclient(wms);
    auto* wmts = new QemWMTSclient;
    wmts->Title = QStringLiteral("tiles");
    project.AddWMTSclient(wmts);
    const QString path = dir.filePath(QStringLiteral("chart.qem"));
    ASSERT_EQ(project.Save(path, nullptr, 0, nullptr, nullptr), 1);

    // The first round loads the original and the second what the first one saved, so a loss that
    // only appears on re-saving is caught.
    for (const char* name : {"read.qem", "again.qem"}) {
        QemMgr read(1);
        int code = 0;
        ASSERT_EQ(read.Load(path, &code, nullptr), 1) << code;
        ASSERT_EQ(read.GetWMSclients().size(), 1u) << name;
        ASSERT_EQ(read.GetWMTSclients().size(), 1u) << name;
        EXPECT_EQ(Written(*read.GetWMSclients()[0]), Written(*wms)) << name;
        EXPECT_EQ(read.GetWMSclients()[0]->Pass, QStringLiteral("pw"));
        EXPECT_EQ(read.GetWMTSclients()[0]->Title, QStringLiteral("tiles"));
        // Saved again, both kinds are kept for the next round.
        const QString next = dir.filePath(QString::fromLatin1(name));
        ASSERT_EQ(read.Save(next, nullptr, 0, nullptr, nullptr), 1);
        // QFile::rename does not overwrite, so the old file goes first.
        QFile::remove(path);
        QFile::rename(next, path);
    }
}

// A layer whose definition does not read (here a server's capabilities
// document, as written by another program) keeps its place in the project,
// and every save writes its bytes back as they were: saved, loaded, saved,
// loaded, they are still there, beside a layer that reads.
TEST(QemWMSclient, ADefinitionThatDoesNotReadIsSavedBackUnchanged)
{
    // kForeign and given are static because the operation lambdas capture nothing and could not
    // reach ordinary locals.
    static const QByteArray kForeign =
        "<?xml version=\"1.0\"?><WMS_Capabilities version=\"1.3.0\"><Service><Title>他社</Title>"
        "</Service></WMS_Capabilities>";
    // Ops that write the first client as the foreign document, and record
    // what each read was given.
    static std::vector<QByteArray> given;
    static const QemMgr::WmsClientOps writeForeign = {
        []() -> QemWMSclient* { return new QemWMSclient; },
        [](QemWMSclient* c, QIODevice* f, int64_t n) { return c->ReadXml(f, n); },
        [](const QemWMSclient* c, QIODevice* f) {
            // The title marks the client to replace: it writes kForeign and returns 1 only if all
            // bytes went out, while the other client writes its normal definition.
            if (c->Title != QStringLiteral("foreign")) return c->WriteXml(f);
            return f->write(kForeign) == kForeign.size() ? 1 : 0;
        },
        [](QemWMSclient* c) { delete c; },
    };
    static const QemMgr::WmsClientOps recordReads = {
        []() -> QemWMSclient* { return new QemWMSclient; },
        [](QemWMSclient* c, QIODevice* f, int64_t n) {
            // peek leaves the position alone, so ReadXml still receives the same n bytes.
            given.push_back(f->peek(n));
            return c->ReadXml(f, n);
        },
        [](const QemWMSclient* c, QIODevice* f) { return c->WriteXml(f); },
        [](QemWMSclient* c) { delete c; },
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.qem"));
    QemMgr::SetWmsClientOps(&writeForeign);
    {
        QemMgr project(1);
        auto* layer = new QemLayer;
        layer->SetTitle(QStringLiteral("Coast"));
        ASSERT_NE(project.AddLayer(layer), 0);
        auto* foreign = new QemWMSclient;
        foreign->Title = QStringLiteral("foreign");
        project.AddWMSclient(foreign);
        auto* good = new QemWMSclient;
        good->Title = QStringLiteral("海域");
        good->LayerNames = {QStringLiteral("depth")};
        project.AddWMSclient(good);
        ASSERT_EQ(project.Save(path, nullptr, 0, nullptr, nullptr), 1);
    }
    QemMgr::SetWmsClientOps(&recordReads);
    // The first round shows that an unreadable definition is kept on loading, the second that what
    // was saved back is the same bytes again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        given.clear();
        QemMgr read(1);
        int code = 0;
        ASSERT_EQ(read.Load(path, &code, nullptr), 1) << code;
        // Both definitions have to reach the reader in each round; the failure of the first must
        // not stop the second or shift it from index 1.
        ASSERT_EQ(given.size(), 2u);
        EXPECT_EQ(given[0], kForeign);
        ASSERT_EQ(read.GetWMSclients().size(), 2u);
        EXPECT_EQ(read.GetWMSclients()[1]->Title, QStringLiteral("海域"));
        const QString next = dir.filePath(QStringLiteral("next.qem"));
        ASSERT_EQ(read.Save(next, nullptr, 0, nullptr, nullptr), 1);
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(next, path));
    }
    InstallEngineWebServices();
}
