#pragma once
// One blocking GET of a tile, a map image or a data file into a file
// object of the caller's, for the web painters. It runs on the painting
// thread, so it is bounded: a server that does not answer, or stops
// sending, costs seconds, never a frozen view.

#include <cstdint>
#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class CFile;

// 200: the whole body has been written at the target's position (byte
// count set to its size); another HTTP status: nothing written; 0: not an
// http or https URL (nothing sent); below 0: the transfer failed, as the
// negative internet error code of the download jobs (name not resolved,
// cannot connect, time-out, cut connection) or -1 (too many redirects, a
// failing target). A
// failed body is taken back out of the target, so nothing half-written
// stays in it.
int HttpGetToFile(const QString& url, CFile* target, int32_t* bytes = nullptr);

// HttpGetToFile into memory, as the background fetches of the painters
// take it (any thread): the status, with the body of a 200 in `bytes` (an
// empty one is a failure, -1) and the reason of a failure in `error`.
int HttpGetBytes(const QString& url, QByteArray& bytes, QString& error);

// For a view's paint, which may not wait on the network: the answer of
// `url` fetched in the background into a private file of the tile cache,
// waited for `waitMs` at most with `pump` called meanwhile. 200 with `body`
// (the file is taken: the next paint asks anew); another status when the
// fetch failed; 0 while it is on its way (the paint its arrival brings
// takes it) or when no fetch was free.
int FetchForView(const QString& url, int waitMs, const std::function<void()>& pump, QByteArray& body,
                 int64_t maxBytes);

// The bytes a download wrote into its memory file: empty for none, for a
// body above 256 MB or one that does not read back.
QByteArray DownloadedBytes(CFile* file);
