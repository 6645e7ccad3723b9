// Route and user-mark files taken in from outside through the lists'
// import: a route file that reads is checked against the user's own routes
// for a name clash, merged into them and the merged store written and read
// back whole, every route naming live waypoints; a mark file that reads is
// added to the user's marks, written and read back with every mark.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>

#include "app/nav/route_store.h"
#include "app/nav/user_marks.h"

namespace {

// The user's own routes, "r" and "s", over three waypoints.
const QByteArray kOwnRoutes =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KivRoutes>"
    "<NaviRoute>1</NaviRoute>"
    "<KivWP><valid>1</valid><coord>139.7 35.6</coord><name>a</name></KivWP>"
    "<KivWP><valid>1</valid><coord>139.8 35.5</coord><name/></KivWP>"
    "<KivWP><valid>1</valid><coord>139.6 35.2</coord><name>c</name></KivWP>"
    "<KivRoute><valid>1</valid><wps>1 2</wps><name>r</name></KivRoute>"
    "<KivRoute><valid>1</valid><wps>2 3 1</wps><name>s</name></KivRoute>"
    "</KivRoutes>";

void CheckRoutes(const RouteStore& routes)
{
    for (const KivRoute& r : routes.routes)
        for (int32_t n : r.wayPoints)
            if (!routes.GetWayPoint(n)) std::abort();
    if (routes.navRoute < -1 || routes.navRoute >= routes.GetRouteCount()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    RouteStore read;
    if (read.ReadFromMemory(bytes)) {
        RouteStore own;
        if (!own.ReadFromMemory(kOwnRoutes) || own.GetRouteCount() != 2) std::abort();
        const int clash = own.HasNameClash(&read);
        if (clash != 0 && own.MergeFrom(&read)) {
            CheckRoutes(own);
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            RouteFileWriter(own, out);
            RouteStore back;
            if (own.GetRouteCount() > 0 &&
                (!back.ReadFromMemory(out.data()) || back.GetRouteCount() != own.GetRouteCount()))
                std::abort();
        }
        std::unique_ptr<RouteStore> copy = read.Clone();
        CheckRoutes(*copy);
    }

    CUserMarks marks;
    if (marks.ReadFromMemory(bytes)) {
        CUserMarks own;
        for (const UserMark& m : marks.marks) own.Add(m);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        if (!UserMarkFileWriter(own, out)) std::abort();
        CUserMarks back;
        if (!back.ReadFromMemory(out.data()) || back.GetCount() != own.GetCount()) std::abort();
    }
    return 0;
}
