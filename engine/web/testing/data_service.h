#pragma once
// A scripted online data service of the form protocol for the tests of its
// client and of what opens projects through it: the session, login, lock,
// file-information and file-data messages, answered from a table of files
// (compressed with zlib and enciphered under the login key as asked).
// Hand Answer to a loopback server; guard it with `lock` when a test
// changes the script while the server runs.

#include <cstdint>
#include <map>
#include <mutex>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file_base.h"

namespace data_service_testing {

// The login key piece the program uses unless a setting names another.
inline const char* const kLoginPiece = "Kiv2.QemZuHttpRequest/login-key-piece.2026.0001";

inline QByteArray Utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// RC4 (crypt 1) or the scrambler (crypt 2) under a key text's UTF-16 bytes.
inline QByteArray Enciphered(const QByteArray& plain, const QString& key, int crypt)
{
    ZuCryptEx cipher;
    const QByteArray k = Utf16(key);
    if (crypt == 1)
        cipher.Init(k.constData(), static_cast<int>(k.size()));
    else
        cipher.InitScrambler(k.constData(), static_cast<int>(k.size()));
    QByteArray out(plain.size(), '\0');
    cipher.Encrypt(reinterpret_cast<const uint8_t*>(plain.constData()), plain.size(),
                   reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
}

// A file's whole content, the file left at its start.
inline QByteArray FileBytes(CFile* file)
{
    QByteArray out;
    if (!file) return out;
    file->SeekToBegin();
    out.resize(static_cast<qsizetype>(file->GetLength()));
    file->Read(out.data(), static_cast<unsigned>(out.size()));
    file->SeekToBegin();
    return out;
}

// A zlib stream (qCompress puts its own length in front).
inline QByteArray Zlib(const QByteArray& plain) { return qCompress(plain).mid(4); }

// The form of a request's body, its values decoded.
inline std::map<QString, QString> Form(const QByteArray& request)
{
    std::map<QString, QString> form;
    const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
    for (const QByteArray& item : body.split('&')) {
        const qsizetype eq = item.indexOf('=');
        form[QString::fromLatin1(item.left(eq))] =
            QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1)));
    }
    return form;
}

struct FormService {
    QByteArray sid = "S-0042";
    QByteArray loginAnswer = "OK";
    std::map<QString, QByteArray> files;
    uint64_t fileTime = 1000;
    int infoStatus = 200;
    QByteArray infoBody;  // empty: a File element with fileTime
    int dataStatus = 200;
    bool noLength = false;
    bool lockOk = true;
    int stallMs = 0;
    int dataRequests = 0;
    int messages = 0;
    std::mutex lock;

    http_testing::HttpReply Answer(const QByteArray& request)
    {
        using http_testing::HttpResponse;
        std::lock_guard<std::mutex> guard(lock);
        ++messages;
        std::map<QString, QString> f = Form(request);
        const auto has = [&](const char* key) { return f.count(QString::fromLatin1(key)) != 0; };
        if (has("GetSession")) return HttpResponse(200, sid);
        if (has("login")) return HttpResponse(200, loginAnswer);
        if (has("lockFile")) return HttpResponse(lockOk ? 200 : 403, "");
        if (has("getFileInfo")) {
            if (infoStatus != 200) return HttpResponse(infoStatus, "");
            return HttpResponse(200, infoBody.isEmpty()
                                         ? "<?xml version=\"1.0\"?><File FileTime=\"" +
                                               QByteArray::number(fileTime) + "\" FileSize=\"5\"/>"
                                         : infoBody);
        }
        if (!has("getFileData")) return HttpResponse(400, "");
        ++dataRequests;
        if (dataStatus != 200) return HttpResponse(dataStatus, "");
        const auto it = files.find(f[QStringLiteral("file")]);
        if (it == files.end()) return HttpResponse(910, "");
        QByteArray body = it->second;
        if (f[QStringLiteral("compress")] == QStringLiteral("1")) body = Zlib(body);
        const int crypt = f[QStringLiteral("crypt")].toInt();
        if (crypt) body = Enciphered(body, QString::fromLatin1(sid) + QLatin1String(kLoginPiece), crypt);
        http_testing::HttpReply reply(noLength ? http_testing::HttpResponseNoLength(body)
                                               : HttpResponse(200, body));
        reply.stallMs = stallMs;
        if (stallMs) reply.cutAfter = reply.bytes.size() - 1;
        return reply;
    }
};

}  // namespace data_service_testing
