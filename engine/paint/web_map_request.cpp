/*
 * Builds the pieces of one image request: the configured endpoint, a pixel size within a limit,
 * and a path that carries the view. Endpoint and path fit together by plain joining, since the
 * first ends without a slash and the second begins with one.
 */
#include "engine/paint/web_map_request.h"

#include <QtCore/QUrl>

#include "util/core/zu_profile.h"

namespace {

// Percent-encoding leaves pure ASCII, so the Latin-1 conversion loses nothing.
QString Encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace

QString WebMapImageEndpoint()
{
    QString url =
        ZuProfile::GetString(QStringLiteral("SystemEnvMgr"), QStringLiteral("MappleImageUrl"), QString())
            .trimmed();
    while (url.endsWith(u'/')) url.chop(1);
    return url;
}

void FitWebMapSize(double clipWidth, double clipHeight, int maxSize, int& width, int& height)
{
    width = int(clipWidth);
    height = int(clipHeight);
    if (maxSize <= 0) return;
    if (width >= height && width > maxSize) {
        // The smaller side is scaled before the larger is overwritten, as the ratio needs the old
        // value: 3000 x 1500 with a limit of 2000 becomes 2000 x 1000. A limit of 0 or less leaves
        // the truncated clip size.
        height = int(double(height) * maxSize / width);
        width = maxSize;
    } else if (height > width && height > maxSize) {
        width = int(double(width) * maxSize / height);
        height = maxSize;
    }
}

QString WebMapRequestPath(const WebMapRequest& r)
{
    QString path = QStringLiteral("/MK1=") + Encoded(r.key1) + QStringLiteral("&K2=") + Encoded(r.key2) +
                   QStringLiteral("&D=PC") + QStringLiteral("&X=") + Encoded(QString::asprintf("%.8f", r.x)) +
                   QStringLiteral("&Y=") + Encoded(QString::asprintf("%.8f", r.y)) + QStringLiteral("&W=") +
                   Encoded(QString::number(r.width)) + QStringLiteral("&H=") +
                   Encoded(QString::number(r.height)) + QStringLiteral("&SCL=") +
                   Encoded(QString::asprintf("%.0f", r.groundWidth)) + QStringLiteral("&CS=") +
                   Encoded(QString::number(r.jgd)) + QStringLiteral("&ROT=") +
                   Encoded(QString::asprintf("%.3f", r.rotation));
    // An empty value drops the whole parameter, name included.
    if (!r.tab.isEmpty()) path += QStringLiteral("&TAB=") + Encoded(r.tab);
    if (!r.cmp.isEmpty()) path += QStringLiteral("&CMP=") + Encoded(r.cmp);
    return path;
}
