/*
 * Reads and writes the navigation files as whole byte arrays, with the XML work handed in as
 * callbacks. LoadWith fetches the bytes through Load and lets the reader judge them; SaveWith
 * collects the writer's output in memory and passes it to Save. Load and Save both go through
 * NativeTarget, so an address is turned away before the file system is touched. The status tells a
 * missing file from a refused, unreadable or damaged one.
 */
#include "app/nav/nav_file.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "platform/core/crt_parse.h"
#include "platform/core/safe_save.h"
#include "platform/core/win_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace NavFile {

bool IsLocalPath(const QString& path)
{
    if (path.isEmpty() || ZuPath::UrlScheme(path) != 1) return false;
    // Any other scheme ("https://", "smb://") is an address too; a drive
    // letter ("C:\") has a one-letter scheme and no "//".
    const qsizetype colon = path.indexOf(u':');
    return !(colon > 1 && path.mid(colon + 1, 2) == QStringLiteral("//"));
}

QString NativeTarget(const QString& path)
{
    if (!IsLocalPath(path)) return {};
    return NativePath::Resolve(path);
}

QByteArray Load(const QString& path, NavFileStatus& status)
{
    const QString native = NativeTarget(path);
    if (native.isEmpty()) {
        status = NavFileStatus::kRefused;
        return {};
    }
    QFile file(native);
    // Checked before opening, since a failed open alone would not tell a missing file from an
    // unreadable one.
    if (!QFileInfo::exists(native)) {
        status = NavFileStatus::kMissing;
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        status = NavFileStatus::kUnreadable;
        return {};
    }
    QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so the error is checked and a partial file is
    // dropped as unreadable.
    status = file.error() == QFileDevice::NoError ? NavFileStatus::kLoaded : NavFileStatus::kUnreadable;
    return status == NavFileStatus::kLoaded ? bytes : QByteArray();
}

void BeginWriter(ZuXmlWriter& writer, QIODevice& device)
{
    writer.SetFile(&device);
    writer.SetIndentChar(u' ');
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    writer.WriteDeclaration();
}

// Runs of separators count as one: "139.75, 35.5" gives x 139.75, y 35.5 and z 0. Numbers after
// the third are ignored.
_FPOINT ReadCoord(const ZuXmlElement* element)
{
    const QString& text = ZuXml::ElementText(element);
    double v[3] = {0, 0, 0};
    int n = 0;
    qsizetype i = 0;
    auto separator = [](QChar c) { return c == u' ' || c == u',' || c == u'\r' || c == u'\n' || c == u'\t'; };
    while (n < 3 && i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        const qsizetype start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        if (i > start) v[n++] = CrtParse::ToDouble(QStringView(text).mid(start, i - start));
    }
    return _FPOINT(v[0], v[1], v[2]);
}

void ForEachChildElement(const ZuXmlElement* element, const std::function<void(const ZuXmlElement*)>& fn)
{
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        if (node->GetObjectType() == ZUXML_ELEMENT) fn(static_cast<const ZuXmlElement*>(node));
    }
}

int ParseXml(const QByteArray& bytes, const std::function<void(const ZuXmlElement*)>& walk)
{
    QByteArray copy = bytes;  // the parser may swap a UTF-16BE buffer in place
    ZuXmlParser parser;
    if (!parser.ParseBuffer(copy)) return 0;
    walk(parser.GetRoot());
    return 1;
}

int LoadWith(const QString& path, NavFileStatus* status, const std::function<int(const QByteArray&)>& read)
{
    // Kept locally because the caller may pass null for status.
    NavFileStatus result;
    const QByteArray bytes = Load(path, result);
    int done = 0;
    if (result == NavFileStatus::kLoaded) {
        done = read(bytes);
        // The bytes were read but the reader rejected them, so the fault lies in the content and
        // not in the access.
        if (!done) result = NavFileStatus::kDamaged;
    }
    if (status) *status = result;
    return done;
}

int SaveWith(const QString& path, const std::function<int(QIODevice&)>& write)
{
    // The output is completed in memory first, so a writer that fails midway leaves the old file
    // as it was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return write(buffer) && Save(path, buffer.data()) ? 1 : 0;
}

QString DamagedCopyPath(const QString& nativePath) { return nativePath + QStringLiteral(".damaged"); }

namespace {
// Whether the file at the path exists, holds something and does not parse.
bool IsDamaged(const QString& native)
{
    QFile file(native);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    // An empty file holds nothing worth keeping, so it is replaced without a copy.
    if (bytes.isEmpty()) return false;
    ZuXmlParser parser;
    return parser.ParseBuffer(bytes) == 0;
}
}  // namespace

bool Save(const QString& path, const QByteArray& bytes)
{
    const QString native = NativeTarget(path);
    if (native.isEmpty()) return false;
    FileSystem::SafeSave save;
    if (!save.Begin(native)) return false;
    if (!save.Write(bytes)) return false;
    // Must come before Commit, while the old file is still at its path; afterwards the check would
    // read the new bytes.
    const QString backup = IsDamaged(native) ? DamagedCopyPath(native) : QString();
    return save.Commit(backup);
}

}  // namespace NavFile
