// Image pictures whose bytes come from elsewhere: an internet address
// (served by the loopback test server), the project's network source,
// and what a linked path may not be.

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <map>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_xml_records.h"
#include "engine/project/qem_picture.h"
#include "engine/project/testing/project_fixture.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

using http_testing::HttpResponse;
using http_testing::LoopbackHttpServer;

// The handler sees the request line only.
LoopbackHttpServer::Handler ByLine(std::function<QByteArray(const QByteArray&)> reply)
{
    return [reply](const QByteArray& request) {
        return http_testing::HttpReply(reply(request.left(request.indexOf("\r\n"))));
    };
}

// What the stand-in image was asked to do.
struct Seen {
    QString loadedFrom;
    bool fileThereWhileLoading = false;
    QString decodedKind = S("(none)");
    QString decodedFrom;
    bool fileThereWhileDecoding = false;
    QByteArray bytes;
    COLORREF keyColour = 0xFFFFFFFF;
};
Seen& Last()
{
    static Seen seen;
    return seen;
}
// The PNG reader's transparent value the stand-in reports, and the depth
// of what it decodes.
int32_t g_pngValue = 0;
int g_bits = 24;

// An image class of this test: a "picture" is any file or body that starts
// with "IMG"; "IMG-T" ones have colour-key transparency on (blue).
class StandInImage : public QemBase, public CoordInfo, public QemSideImage {
public:
    QString GetRuntimeClass() const override { return S("QemImage"); }
    QemBase* GetSideImageBase() override { return this; }
    QByteArray GetSideImageDib() const override
    {
        QByteArray dib(40 + 4 * 4, '\0');
        auto* p = reinterpret_cast<uint8_t*>(dib.data());
        p[0] = 40;
        p[14] = uint8_t(g_bits);
        p[32] = 4;                                       // colours used
        const uint8_t third[4] = {0x30, 0x20, 0x10, 0};  // blue, green, red
        std::memcpy(p + 40 + 8, third, 4);
        return dib;
    }
    int SaveSideImage(const QString&, int) override { return 0; }
    bool GetSideImageHeader(BITMAPINFOHEADER& out) const override
    {
        if (bytes_.isEmpty()) return false;
        out = {};
        out.biSize = 40;
        out.biWidth = 2;
        out.biHeight = 2;
        out.biBitCount = WORD(g_bits);
        out.biClrUsed = g_bits <= 8 ? 4 : 0;
        return true;
    }
    int GetSideImageTransparent(COLORREF* colour) const override
    {
        if (colour) *colour = key_;
        return keyed_;
    }
    void SetTransparentColor(COLORREF colour) override
    {
        keyed_ = 1;
        key_ = colour;
        Last().keyColour = colour;
    }
    int Load(const QString& path, int*, ZuProgress*) override
    {
        Last().loadedFrom = path;
        Last().fileThereWhileLoading = QFile::exists(path);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        const QByteArray b = f.readAll();
        if (!b.startsWith("IMG")) return 0;
        bytes_ = b;
        if (b.startsWith("IMG-T")) keyed_ = 1, key_ = 0xFF0000;
        SetPathName(&path);
        return 1;
    }
    int DecodeSideImage(const QByteArray& bytes, const QString& kind, const QString& path,
                        int32_t* pngTransparent) override
    {
        Last().decodedKind = kind;
        Last().decodedFrom = path;
        Last().fileThereWhileDecoding = !path.isEmpty() && QFile::exists(path);
        Last().bytes = bytes;
        if (!bytes.startsWith("IMG")) return 0;
        bytes_ = bytes;
        if (pngTransparent) *pngTransparent = g_pngValue;
        return 1;
    }

private:
    QByteArray bytes_;
    int keyed_ = 0;
    COLORREF key_ = 0;
};

// Files the project's network source holds.
std::map<QString, QByteArray>& Served()
{
    static std::map<QString, QByteArray> files;
    return files;
}

std::unique_ptr<CFile> Serve(const NetConnectParams&, const QString& path, int, ZuProgress*)
{
    const auto it = Served().find(path);
    if (it == Served().end()) return nullptr;
    auto file = std::make_unique<ZuMemFile>(true);
    file->Write(it->second.constData(), unsigned(it->second.size()));
    return file;
}

class NetPictureTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        qputenv("no_proxy", "127.0.0.1,localhost");
        QemClassRegistry::Register(S("QemImage"), 0xFFFF,
                                   [] { return std::unique_ptr<QemBase>(new StandInImage); });
        Last() = Seen();
        g_pngValue = 0;
        g_bits = 24;
    }
    void TearDown() override
    {
        QemClassRegistry::Register(S("QemImage"), 1, []() -> std::unique_ptr<QemBase> { return nullptr; });
        SetNetSourceServices({});
        Served().clear();
        ProjectTest::TearDown();
    }
};

}  // namespace

TEST_F(NetPictureTest, AnAddressIsDownloadedDecodedAndKeptAsThePath)
{
    QByteArray requested;
    LoopbackHttpServer server(ByLine([&](const QByteArray& line) {
        requested = line;
        if (line.contains("/charts/bay.png")) return HttpResponse(200, "IMG-T harbour");
        if (line.contains("/tile")) return HttpResponse(200, "IMG by content");
        return HttpResponse(404, "no");
    }));
    {
        QemPicture p;
        const QString url = server.url("/charts/bay.png");
        ASSERT_EQ(p.Load(url, nullptr, nullptr), 1);
        EXPECT_EQ(requested, "GET /charts/bay.png HTTP/1.1");
        // The body went through a file of its extension in this user's
        // temporary folder, which is gone again.
        EXPECT_TRUE(Last().fileThereWhileLoading);
        EXPECT_TRUE(Last().loadedFrom.startsWith(ZuPath::TempFolder())) << Last().loadedFrom.toStdString();
        EXPECT_TRUE(Last().loadedFrom.endsWith(S(".png")));
        EXPECT_FALSE(QFile::exists(Last().loadedFrom));
        EXPECT_EQ(p.GetPictureType(), QemPicture::kImage);
        EXPECT_EQ(p.GetPathName(), url);  // so that the binary form stores the address
        EXPECT_EQ(p.GetTransparent(), 1);
        EXPECT_EQ(p.GetTpColor(), 0xFF0000u);
        ZuMemFile out(nullptr, 0, 1024, true);
        int code = 0;
        ASSERT_EQ(p.WriteBinary(&out, &code, nullptr), 1);
        out.SeekToBegin();
        QemPicture back;
        ASSERT_EQ(back.ReadBody(&out, &code, nullptr, S("/charts/project.qem")), 1);
        EXPECT_EQ(back.GetPathName(), url);
        EXPECT_EQ(back.GetObject(), nullptr);  // fetched again when it is drawn
        back.Transparent = 0;
        requested.clear();
        ASSERT_NE(back.GetImage(), nullptr);
        EXPECT_EQ(requested, "GET /charts/bay.png HTTP/1.1");
        EXPECT_EQ(back.GetPathName(), url);
        EXPECT_EQ(back.GetTransparent(), 0);  // a reload keeps the picture's own settings
    }
    {
        // An extension that no file name can end (a query) is read by its
        // content; a palette PNG's transparent index picks its colour.
        g_bits = 8;
        g_pngValue = int32_t(0x80000002u);
        QemPicture p;
        p.TransparentEx = 5;
        ASSERT_EQ(p.Load(server.url("/tile.png?z=12&x=3"), nullptr, nullptr), 1);
        EXPECT_EQ(Last().decodedKind, QString());
        EXPECT_TRUE(Last().fileThereWhileDecoding);
        EXPECT_TRUE(Last().decodedFrom.startsWith(ZuPath::TempFolder()));
        EXPECT_FALSE(QFile::exists(Last().decodedFrom));
        EXPECT_EQ(Last().bytes, "IMG by content");
        EXPECT_EQ(p.GetTransparent(), 1);
        EXPECT_EQ(p.GetTpColor(), RGB(0x10, 0x20, 0x30));  // entry 2 of the table
        EXPECT_EQ(p.TransparentEx, 0);
    }
    {
        // An index outside the table keys nothing.
        g_pngValue = int32_t(0x80000009u);
        QemPicture p;
        ASSERT_EQ(p.Load(server.url("/tile?n=1"), nullptr, nullptr), 1);
        EXPECT_EQ(p.GetTransparent(), 0);
    }
    {
        // A picture whose address fails is not fetched again at the next
        // paint.
        QemPicture p;
        p.Type = QemPicture::kImage;
        const QString missing = server.url("/missing.png");
        p.QemBase::SetPathName(&missing);
        requested.clear();
        EXPECT_EQ(p.GetImage(), nullptr);
        EXPECT_EQ(requested, "GET /missing.png HTTP/1.1");
        requested.clear();
        EXPECT_EQ(p.GetImage(), nullptr);
        EXPECT_TRUE(requested.isEmpty());
    }
    {
        // Refused and unreadable bodies attach nothing: the picture keeps
        // what it held.
        QemPicture p;
        ASSERT_EQ(p.Load(server.url("/charts/bay.png"), nullptr, nullptr), 1);
        QemBase* held = p.GetObject();
        EXPECT_EQ(p.Load(server.url("/missing.png"), nullptr, nullptr), 0);
        EXPECT_EQ(p.GetObject(), held);
        LoopbackHttpServer junk(
            ByLine([](const QByteArray&) { return HttpResponse(200, "<html>login</html>"); }));
        EXPECT_EQ(p.Load(junk.url("/chart.png"), nullptr, nullptr), 0);
        EXPECT_EQ(p.GetObject(), held);
    }
}

TEST_F(NetPictureTest, TheProjectsNetworkSourceSuppliesImages)
{
    NetSourceServices services;
    services.readFile = &Serve;
    SetNetSourceServices(services);
    QemMgr project(1);
    NetConnectParams* net = project.GetNetConnectParams(1);
    net->serviceAddress = S("https://maps.example.jp/data/");
    Served()[S("charts/bay.tif")] = "IMG tiff";
    Served()[S("charts/bay.png")] = "IMG png";
    Served()[S("charts/bay.jpeg")] = "IMG jpeg";

    struct Case {
        const char* path;
        const char* kind;  // handed to the decoder; "(none)": loaded from a copy
        int32_t pngValue;
        COLORREF key;  // set on the image; 0xFFFFFFFF none
    } cases[] = {
        {"charts/bay.tif", "(none)", 0, 0xFFFFFFFF},
        {"charts/bay.png", ".png", int32_t(0x80ABCDEFu), 0xABCDEF},
        {"charts/bay.png", ".png", 0x00ABCDEF, 0xFFFFFFFF},  // bit 31 clear: no transparency
        {"charts/bay.jpeg", ".jpg", 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        Last() = Seen();
        g_pngValue = c.pngValue;
        auto* p = new QemPicture;
        project.AddPicture(p);
        const QString path = S(c.path);
        ASSERT_EQ(p->Load(path, nullptr, nullptr), 1) << c.path;
        EXPECT_EQ(Last().decodedKind, S(c.kind)) << c.path;
        EXPECT_EQ(Last().keyColour, c.key) << c.path;
        EXPECT_EQ(p->GetPathName(), path) << c.path;
        if (!strcmp(c.kind, "(none)")) {
            EXPECT_TRUE(Last().fileThereWhileLoading) << c.path;
            EXPECT_FALSE(QFile::exists(Last().loadedFrom)) << c.path;
        }
    }
}

TEST_F(NetPictureTest, ALinkedPathOpensOnlyARegularFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(S("chart.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QemPicture p;
    EXPECT_EQ(p.Load(fifo, nullptr, nullptr), 0);
    EXPECT_EQ(p.Load(S("/dev/zero"), nullptr, nullptr), 0);
    EXPECT_EQ(p.Load(dir.path(), nullptr, nullptr), 0);
    EXPECT_EQ(Last().loadedFrom, QString());  // the image never saw them
    const QString file = dir.filePath(S("real.png"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("IMG local");
    f.close();
    EXPECT_EQ(p.Load(file, nullptr, nullptr), 1);
    EXPECT_EQ(p.GetPathName(), file);
}
