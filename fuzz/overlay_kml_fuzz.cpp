// Damaged KML and KMZ never crash the reader or the import: the first
// input byte picks the form (0: a KML document; 1: a KMZ archive that a
// document links; 2: lines, each a document, the first linking the others
// through a fake fetcher as https://h/<n>.kml), and what reads
// is made into a project.

#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include "engine/overlay/kml_reader.h"
#include "engine/project/qem_mgr.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui();
    if (size < 1) return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QList<QByteArray> pages;
    QByteArray top;
    switch (data[0] % 3) {
        case 0:
            top = input;
            break;
        case 1:
            pages.append(input);
            top =
                "<kml><Folder><NetworkLink><Link><href>https://h/0.kmz</href></Link></NetworkLink></Folder></"
                "kml>";
            break;
        default:
            pages = input.split('\n');
            top = pages.isEmpty() ? QByteArray() : pages.takeFirst();
            break;
    }
    const QString path =
        fuzz::WriteScratch(QStringLiteral("doc.kml"), reinterpret_cast<const uint8_t*>(top.constData()),
                           static_cast<size_t>(top.size()));
    KmlReader reader;
    KmlFetchLimits limits;
    limits.maxFetches = 16;
    limits.maxBytes = 8 << 20;
    reader.SetLimits(limits);
    reader.SetFetcher([&](const QString& url, const QString&, const QString&, QByteArray& out) {
        const QString name = url.section(u'/', -1).section(u'.', 0, 0);
        bool ok = false;
        const int n = name.toInt(&ok);
        if (!ok || n < 0 || n >= pages.size()) return false;
        out = pages[n];
        return true;
    });
    reader.Open(path, nullptr);
    std::unique_ptr<QemMgr> project(reader.CreateLayers());
    return 0;
}
