#pragma once
// A network source for tests: it serves the pieces "name$OFFSET$LENGTH[.ext]"
// (offset and length in hexadecimal) that a network-served file is read in,
// cut from the files of Pieces() (keyed by name and extension), and keeps
// every path asked in Asked(). Install ServePiece as the source's readFile.

#include <map>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <gtest/gtest.h>

#include "engine/base/net_connect_params.h"
#include "util/core/zu_file_base.h"

class ZuProgress;

namespace net_testing {

inline std::map<QString, QByteArray>& Pieces()
{
    static std::map<QString, QByteArray> pieces;
    return pieces;
}

inline std::vector<QString>& Asked()
{
    static std::vector<QString> asked;
    return asked;
}

inline std::unique_ptr<CFile> ServePiece(const NetConnectParams&, const QString& path, int flags, ZuProgress*)
{
    Asked().push_back(path);
    EXPECT_EQ(flags & 48, 48);
    const qsizetype a = path.indexOf(u'$'), b = path.indexOf(u'$', a + 1);
    if (a < 0 || b < 0) return nullptr;
    const qsizetype dot = path.lastIndexOf(u'.'), end = dot > b ? dot : path.size();
    const auto it = Pieces().find(path.left(a) + path.mid(end));
    if (it == Pieces().end()) return nullptr;
    bool ok1 = false, ok2 = false;
    const qint64 offset = path.mid(a + 1, b - a - 1).toLongLong(&ok1, 16);
    const qint64 length = path.mid(b + 1, end - b - 1).toLongLong(&ok2, 16);
    if (!ok1 || !ok2) return nullptr;
    auto file = std::make_unique<CMemFile>(1024);
    const QByteArray piece = it->second.mid(offset, length);
    file->Write(piece.constData(), static_cast<unsigned>(piece.size()));
    file->SeekToBegin();
    return file;
}

}  // namespace net_testing
