// The route file (.rxml): the whole store as XML, values only as element
// texts, read back by element names at any depth.

#include "app/nav/nav_file.h"
#include "app/nav/nav_xml_fields.h"
#include "app/nav/route_store.h"
#include "platform/core/crt_parse.h"

namespace {

QString JoinInts(const std::vector<int32_t>& values)
{
    QStringList parts;
    for (int32_t v : values) parts << QString::number(v);
    return parts.join(u' ');
}

// Two decimals are kept, so a speed of 7.126 comes back from the file as 7.13.
QString JoinSpeeds(const std::vector<double>& values)
{
    QStringList parts;
    for (double v : values) parts << TextFormat(u"%.2f", v);
    return parts.join(u' ');
}

// The pieces of a text split at single blanks (a run of blanks gives empty
// pieces, which read as 0).
QList<QStringView> SplitAtBlanks(const QString& text) { return QStringView(text).split(u' '); }

// Numbers of a blank-separated list element: each piece read by `read`
// and appended (an empty text adds none).
template <typename T, typename ReadPiece>
void AppendPieces(const ZuXmlElement* e, std::vector<T>& out, ReadPiece read)
{
    const QString& text = ZuXml::ElementText(e);
    // Splitting an empty text would still give one empty piece, and with it a 0 that was never in
    // the list.
    if (text.isEmpty()) return;
    for (QStringView piece : SplitAtBlanks(text)) out.push_back(read(piece));
}

// One table serves both writing and reading, so an element's name and format cannot drift apart
// between the two. It is built once, on first use.
const NavXmlFields<RouteWayPoint>& WayPointFields()
{
    using namespace NavXml;
    static const NavXmlFields<RouteWayPoint> fields = {
        Int("valid", &RouteWayPoint::valid),
        {QStringLiteral("coord"),
         [](ZuXmlWriter& w, const QString& n, const RouteWayPoint& p) {
             // Longitude first, then latitude. Ten decimals of a degree are about a hundredth of a
             // millimetre on the ground.
             w.WriteElement(n, u"%.10f %.10f", p.pos.x, p.pos.y);
         },
         [](const ZuXmlElement* e, RouteWayPoint& p) { p.pos = NavFile::ReadCoord(e); }},
        Text("name", &RouteWayPoint::name),
    };
    return fields;
}

// The waypoint numbers and leg speeds are each one element with a blank-separated list. Reading
// appends to the route's vectors, so it has to start from a new KivRoute.
const NavXmlFields<KivRoute>& RouteFields()
{
    using namespace NavXml;
    static const NavXmlFields<KivRoute> fields = {
        Int("valid", &KivRoute::valid),
        {QStringLiteral("wps"),
         [](ZuXmlWriter& w, const QString& n, const KivRoute& r) {
             w.WriteElement(n, u"%s", JoinInts(r.wayPoints));
         },
         [](const ZuXmlElement* e, KivRoute& r) {
             AppendPieces(e, r.wayPoints, [](QStringView piece) { return CrtParse::ToInt(piece); });
         }},
        Text("name", &KivRoute::name),
        Fixed2("linewidth", &KivRoute::lineWidth),
        Color("linecolor", &KivRoute::lineColor),
        Int("linealpha", &KivRoute::lineAlpha),
        {QStringLiteral("speed"),
         [](ZuXmlWriter& w, const QString& n, const KivRoute& r) {
             w.WriteElement(n, u"%s", JoinSpeeds(r.speeds));
         },
         [](const ZuXmlElement* e, KivRoute& r) {
             AppendPieces(e, r.speeds, [](QStringView piece) { return CrtParse::ToDouble(piece); });
         }},
    };
    return fields;
}

}  // namespace

// Gives 1, or 0 when the writer met an error. Waypoints are written in store order, because the
// routes refer to them by position.
int RouteFileWriter(const RouteStore& store, QIODevice& file)
{
    ZuXmlWriter w;
    NavFile::BeginWriter(w, file);
    w.StartElement(QStringLiteral("KivRoutes"));
    // A designation that points at no route is left out of the file altogether.
    if (store.navRoute >= 0 && store.navRoute < store.GetRouteCount())
        w.WriteElement(QStringLiteral("NaviRoute"), u"%d", store.navRoute);
    for (const RouteWayPoint& p : store.wayPoints) {
        w.StartElement(QStringLiteral("KivWP"));
        NavXml::Write(w, WayPointFields(), p);
        w.EndElement();
    }
    for (const KivRoute& r : store.routes) {
        w.StartElement(QStringLiteral("KivRoute"));
        NavXml::Write(w, RouteFields(), r);
        w.EndElement();
    }
    w.EndElement();
    w.WriteGeneratedComment();
    return w.HasWriteError() ? 0 : 1;
}

void RouteFileReader::ReadWayPoint(const ZuXmlElement* element)
{
    RouteWayPoint p;
    NavFile::ForEachChildElement(
        element, [&](const ZuXmlElement* child) { NavXml::Read(WayPointFields(), child, p); });
    store_.wayPoints.push_back(std::move(p));
}

void RouteFileReader::ReadRoute(const ZuXmlElement* element)
{
    KivRoute r;
    NavFile::ForEachChildElement(element,
                                 [&](const ZuXmlElement* child) { NavXml::Read(RouteFields(), child, r); });
    // Also protects the next line: the size is unsigned, and 0 - 1 would wrap to a huge count.
    if (r.wayPoints.empty()) return;
    // Brings the speeds to one for each leg, whatever the file held. Three waypoints with the
    // single speed 12 give 12 and the default; surplus speeds are cut off.
    r.speeds.resize(r.wayPoints.size() - 1, RouteStore::kDefaultLegSpeed);
    store_.routes.push_back(std::move(r));
}

// Elements with other names are searched in turn, so waypoints and routes are found below any
// wrapper. The root's own name is not looked at, only its children.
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
    // Runs after the whole tree was read, when all waypoints and the routes that refer to them are
    // present.
    Compact();
    return 1;
}

int RouteStore::LoadFile(const QString& path, NavFileStatus* status)
{
    return NavFile::LoadWith(path, status, [this](const QByteArray& bytes) { return ReadFromMemory(bytes); });
}

// The writer reports failure by returning 0, and the store then keeps its modified mark.
int RouteStore::SaveFile(const QString& path)
{
    if (!NavFile::SaveWith(path, [this](QIODevice& file) { return RouteFileWriter(*this, file); })) return 0;
    // Only once the new file is in place: a failed save is tried again on close.
    modified = 0;
    return 1;
}
