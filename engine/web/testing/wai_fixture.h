/*
 * Carries test data between fixture files, memory files and text or bytes that can be compared.
 * Fixture names go through Data, which puts the test folder in front. XmlOf writes an object into
 * a memory file and takes its text out through BytesOf, and ExpectXmllintAccepts can then judge
 * such text. MemoryOf and BytesOf are opposites: one fills a file and rewinds it, the other
 * rewinds it and reads it whole.
 */
#pragma once
// Helpers of the background image tests: fixture files, memory files and
// small entries.

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bytes.h"
#include "engine/layer/qem_layer.h"
#include "engine/web/qem_wai.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

namespace waitest {

inline QString Data(const char* name) { return QStringLiteral(KIV_TESTDATA "/") + QString::fromUtf8(name); }

// xmllint's verdict on a written document, where xmllint is installed.
inline void ExpectXmllintAccepts(const QString& xml)
{
    // Where xmllint is not installed the check passes silently, so a pass there says nothing about
    // the XML.
    if (KivTesting::FindJudge(QStringLiteral("xmllint")).isEmpty()) return;
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("written.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.toUtf8());
    // Closed before the process starts, so that xmllint finds the bytes on disk and not still in
    // QFile's buffer.
    f.close();
    QProcess lint;
    KivTesting::StartJudge(lint, QStringLiteral("xmllint"), {"--noout", f.fileName()});
    ASSERT_TRUE(lint.waitForFinished());
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString() << xml.toStdString();
}

inline QByteArray ReadFixture(const char* name)
{
    QFile f(Data(name));
    // ASSERT_TRUE works only in a void function, so a failed open is recorded here and the caller
    // goes on with an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A memory file holding the bytes, at position 0.
inline std::unique_ptr<ZuMemFile> MemoryOf(const QByteArray& bytes)
{
    auto file = std::make_unique<ZuMemFile>();
    if (!bytes.isEmpty()) file->Write(bytes.constData(), unsigned(bytes.size()));
    file->Seek(0, CFile::begin);
    return file;
}

inline QByteArray BytesOf(ZuMemFile& file)
{
    const uint64_t length = file.GetLength();
    QByteArray out(qsizetype(length), 0);
    file.Seek(0, CFile::begin);
    file.Read(out.data(), unsigned(length));
    return out;
}

inline CoordInfoRecord PlaneFrame(double x0, double y0, double x1, double y1, int zone = 9)
{
    CoordInfo frame;
    CoordInfoRecord& r = frame.Rec();
    r.Type = CoordInfo::kPlane;
    r.RectKei = zone;
    r.RectQP[0] = {x0, y0};
    r.RectQP[1] = {x0, y1};
    r.RectQP[2] = {x1, y1};
    r.RectQP[3] = {x1, y0};
    CoordInfo placed;
    placed.SetRecord(r);
    return placed.Rec();
}

inline BITMAPINFOHEADER Header(int w, int h, int bits = 24)
{
    BITMAPINFOHEADER b;
    b.biWidth = w;
    b.biHeight = h;
    b.biBitCount = WORD(bits);
    return b;
}

inline QString XmlOf(QemBase& object)
{
    ZuMemFile file;
    ZuXmlWriter writer;
    writer.SetFile(&file);
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    object.WriteXml(&writer, 0, nullptr);
    // Flushed before BytesOf reads the file, so that no text is left behind in the writer.
    writer.Flush();
    return QString::fromUtf8(BytesOf(file));
}

}  // namespace waitest
