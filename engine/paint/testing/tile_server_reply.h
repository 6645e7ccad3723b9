#pragma once
// Pieces of the loopback tile and map servers the web painters' tests run.

#include <QtCore/QByteArray>

#include "platform/core/testing/loopback_http_server.h"

namespace paint_testing {

// The path of a request's first line ("GET /path HTTP/1.1").
inline QByteArray RequestPath(const QByteArray& request)
{
    return request.mid(4, request.indexOf(' ', 4) - 4);
}

// A server that hangs: it promises 100 bytes and sends none for a minute.
inline http_testing::HttpReply StalledReply()
{
    http_testing::HttpReply r(QByteArray("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\n"));
    r.stallMs = 60000;
    return r;
}

}  // namespace paint_testing
