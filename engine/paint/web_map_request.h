#pragma once
// The request of the commercial town-map image that a layer with the
// service's two access keys shows in place of its own background image:
// one image of the whole view, asked for by centre, size, ground width,
// datum and rotation.

#include <QtCore/QString>

struct WebMapRequest {
    QString key1, key2;   // the layer's access keys
    QString tab, cmp;     // optional values, sent when not empty
    double x = 0, y = 0;  // the view's centre in seconds of arc
    int width = 0, height = 0;
    double groundWidth = 0;  // metres (the frame's own units off degrees)
    int jgd = 0;
    double rotation = 0;  // degrees
};

// The service's image endpoint: the setting `SystemEnvMgr`/`MappleImageUrl`
// ("http://host[:port][/prefix]"); empty (the default) asks nothing.
QString WebMapImageEndpoint();

// The clip size fitted to the largest side allowed, the smaller side
// scaled by the same ratio and truncated.
void FitWebMapSize(double clipWidth, double clipHeight, int maxSize, int& width, int& height);

// The request path (from its leading "/"): every value percent-encoded as
// UTF-8, so that no text of a project adds or overrides a parameter.
QString WebMapRequestPath(const WebMapRequest& request);
