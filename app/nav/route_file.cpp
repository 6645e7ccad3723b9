// The route file (.rxml): the whole store as XML, values only as element
// texts, read back by element names at any depth.

#include "app/nav/nav_file.h"
#include "app/nav/route_store.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

QString JoinInts(const std::vector<int32_t>& values)
{
    QStringList parts;
    for (int32_t v : values) parts << QString::number(v);
    return parts.join(u' ');
}

QString JoinSpeeds(const std::vector<double>& values)
{
    QStringList parts;
    for (double v : values) parts << TextFormat(u"%.2f", v);
    return parts.join(u' ');
}

// The pieces of a text split at single blanks (a run of blanks gives empty
// pieces, which read as 0).
QList<QStringView> SplitAtBlanks(const QString& text) { return QStringView(text).split(u' '); }

}  // namespace

int RouteFileWriter(const RouteStore& store, QIODevice& file)
{
    ZuXmlWriter w;
    NavFile::BeginWriter(w, file);
    w.StartElement(QStringLiteral("KivRoutes"));
    if (store.navRoute >= 0 && store.navRoute < store.GetRouteCount())
        w.WriteElement(QStringLiteral("NaviRoute"), u"%d", store.navRoute);
    for (const RouteWayPoint& p : store.wayPoints) {
        w.StartElement(QStringLiteral("KivWP"));
        w.WriteElement(QStringLiteral("valid"), u"%d", p.valid);
        w.WriteElement(QStringLiteral("coord"), u"%.10f %.10f", p.pos.x, p.pos.y);
        w.WriteElement(QStringLiteral("name"), u"%s", p.name);
        w.EndElement();
    }
    for (const KivRoute& r : store.routes) {
        w.StartElement(QStringLiteral("KivRoute"));
        w.WriteElement(QStringLiteral("valid"), u"%d", r.valid);
        w.WriteElement(QStringLiteral("wps"), u"%s", JoinInts(r.wayPoints));
        w.WriteElement(QStringLiteral("name"), u"%s", r.name);
        w.WriteElement(QStringLiteral("linewidth"), u"%.2f", r.lineWidth);
        w.WriteElement(QStringLiteral("linecolor"), u"%s",
                       ZuXml::FormatColor(static_cast<COLORREF>(r.lineColor)));
        w.WriteElement(QStringLiteral("linealpha"), u"%d", r.lineAlpha);
        w.WriteElement(QStringLiteral("speed"), u"%s", JoinSpeeds(r.speeds));
        w.EndElement();
    }
    w.EndElement();
    w.WriteGeneratedComment();
    return w.HasWriteError() ? 0 : 1;
}

void RouteFileReader::ReadWayPoint(const ZuXmlElement* element)
{
    RouteWayPoint p;
    NavFile::ForEachChildElement(element, [&](const ZuXmlElement* child) {
        const QString& name = child->GetName();
        if (name == u"valid") {
            p.valid = ZuXml::ElementInt(child);
        } else if (name == u"name") {
            p.name = ZuXml::ElementText(child);
        } else if (name == u"coord") {
            p.pos = NavFile::ReadCoord(child);
        }
    });
    store_.wayPoints.push_back(std::move(p));
}

void RouteFileReader::ReadRoute(const ZuXmlElement* element)
{
    KivRoute r;
    NavFile::ForEachChildElement(element, [&](const ZuXmlElement* child) {
        const QString& name = child->GetName();
        if (name == u"valid") {
            r.valid = ZuXml::ElementInt(child);
        } else if (name == u"name") {
            r.name = ZuXml::ElementText(child);
        } else if (name == u"linewidth") {
            r.lineWidth = ZuXml::ElementDouble(child);
        } else if (name == u"linecolor") {
            r.lineColor = static_cast<int32_t>(ZuXml::ElementColor(child));
        } else if (name == u"linealpha") {
            r.lineAlpha = ZuXml::ElementInt(child);
        } else if (name == u"speed" || name == u"wps") {
            const QString& text = ZuXml::ElementText(child);
            if (text.isEmpty()) return;
            for (QStringView piece : SplitAtBlanks(text)) {
                if (name == u"speed")
                    r.speeds.push_back(CrtParse::ToDouble(piece));
                else
                    r.wayPoints.push_back(CrtParse::ToInt(piece));
            }
        }
    });
    if (r.wayPoints.empty()) return;
    r.speeds.resize(r.wayPoints.size() - 1, RouteStore::kDefaultLegSpeed);
    store_.routes.push_back(std::move(r));
}

void RouteFileReader::Read(const ZuXmlElement* element)
{
    NavFile::ForEachChildElement(element, [&](const ZuXmlElement* child) {
        const QString& name = child->GetName();
        if (name == u"KivWP")
            ReadWayPoint(child);
        else if (name == u"KivRoute")
            ReadRoute(child);
        else if (name == u"NaviRoute")
            store_.navRoute = ZuXml::ElementInt(child);
        else
            Read(child);
    });
}

int RouteStore::ReadFromMemory(const QByteArray& bytes)
{
    if (!NavFile::ParseXml(bytes, [this](const ZuXmlElement* root) { RouteFileReader(*this).Read(root); }))
        return 0;
    Compact();
    return 1;
}

int RouteStore::LoadFile(const QString& path, NavFileStatus* status)
{
    return NavFile::LoadWith(path, status, [this](const QByteArray& bytes) { return ReadFromMemory(bytes); });
}

int RouteStore::SaveFile(const QString& path)
{
    if (!NavFile::SaveWith(path, [this](QIODevice& file) { return RouteFileWriter(*this, file); })) return 0;
    // Only once the new file is in place: a failed save is tried again on close.
    modified = 0;
    return 1;
}
