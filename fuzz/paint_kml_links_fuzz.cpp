// The tile layer's KML link walk over fetched bytes never crashes, hangs or
// fetches without end: the input's lines are the documents of a fake site
// (line n answers https://h/<n>.kml, .kmz and .png), the first the link's
// own; each line is also resolved as an href against a web and a local
// document address.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtGui/QImage>

#include "engine/paint/kml_link_paths.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_cjbk.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/paint_fuzz_support.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui();
    fuzz::SetDecodeBudget();
    static const bool once = [] {
        // The link images' caches go to the scratch folder, never the user's.
        ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), fuzz::ScratchDir());
        return true;
    }();
    (void)once;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> pages = input.split('\n');
    for (const QByteArray& page : pages) {
        const QString text = QString::fromUtf8(page.left(512));
        UrlResolveDotDot(text);
        KmlLinkAbsoluteHref(QStringLiteral("https://h/a/b.kml"), text);
        KmlLinkAbsoluteHref(QStringLiteral("/tmp/a/b.kml"), text);
    }
    int fetches = 0;
    QemPaint::SetKmlLinkFetcher([&](const QString& url, QByteArray& body) {
        if (++fetches > 64) std::abort();  // the walk must end well before
        const QString name = url.section(u'/', -1).section(u'.', 0, 0);
        bool ok = false;
        const int n = name.toInt(&ok);
        if (!ok || n < 0 || n >= pages.size()) return 404;
        body = pages[n];
        return 200;
    });
    static QemMgr project{1};
    QemCJBK layer;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    {
        QemPaint paint;
        fuzz::BindSmallPicture(paint, dc.get(), project);
        const FRect box(0, 0, 64, 48);
        paint.DrawKmlNetworkLink(layer, QStringLiteral("https://h/0.kml"), box, 128);
        paint.DrawBboxLink(layer, QStringLiteral("https://h/0.kml?x=1"), box, 0);
    }
    QemPaint::SetKmlLinkFetcher({});
    return 0;
}
