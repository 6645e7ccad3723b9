#include "app/nav/ais_text_export.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <vector>

#include "app/nav/ais_decoder.h"
#include "app/nav/ais_target_table.h"
#include "app/shell/admin_commands.h"
#include "app/shell/kiv_message_box.h"
#include "platform/core/code_page.h"
#include "platform/core/crt_format.h"
#include "platform/core/safe_save.h"
#include "platform/core/system_error.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_str_number.h"
#include "util/ui/zu_file_dialog.h"

namespace {

// The log's reader takes at most 254 characters at a time.
constexpr qsizetype kLinePiece = 254;
// The longest line written, in bytes, before its CR LF.
constexpr qsizetype kLineBytes = 255;
constexpr unsigned kCp932 = 932;

// A line in CP932, cut before the character that would pass the limit.
QByteArray Cp932Line(QString text)
{
    QByteArray bytes = CodePage::Encode(kCp932, text);
    while (bytes.size() > kLineBytes && !text.isEmpty()) {
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
        bytes = CodePage::Encode(kCp932, text);
    }
    return bytes + "\r\n";
}

}  // namespace

bool ReadAisLog(const QString& path, AisTargetTable& table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    while (!file.atEnd()) {
        // Up to and with the line feed, or a piece of a longer line.
        QByteArray line = file.readLine(kLinePiece + 1);
        if (line.isEmpty()) break;
        AisMessageDecoder::Decode(table, line.constData());
    }
    return true;
}

QString AisDegreeText(double degrees) { return ZuStr::FormatDmsString(degrees, 1); }

QByteArray AisExportText(const AisTargetTable& table)
{
    std::vector<const AisTarget*> targets;
    if (table.CollectTargets(targets, nullptr) == 0) return {};
    QByteArray out;
    for (int i = 0; i < table.GetSafetyTextCount(); ++i) out += Cp932Line(table.GetSafetyText(i));
    out +=
        Cp932Line(QStringLiteral("MMSI,IMO,Ship Type,Navigation "
                                 "Status,Name,CallSign,Destination,latitude,Longitude,Speed,Course,EPFD"));
    for (const AisTarget* t : targets) {
        out += Cp932Line(TextFormat(u"%u,%u,%d,%d,%s,%s,%s,%s,%s,%d,%d,%d", t->mmsi, t->imo, t->shipType,
                                    t->navStatus, t->name, t->callSign, t->destination, AisDegreeText(t->lat),
                                    AisDegreeText(t->lon), t->sog, t->cog, t->epfd));
    }
    return out;
}

void AdminExportAisText()
{
    AisTargetTable table;
    const QString in = AdminChooseFile(TRUE, QStringLiteral("txt"), QStringLiteral("AIS text|*.txt;*.log||"),
                                       ZuOfn::kHideReadOnly);
    if (in.isEmpty()) return;
    {
        const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
        if (!ReadAisLog(in, table)) return;
    }
    const QByteArray text = AisExportText(table);
    if (text.isEmpty()) return;
    const QString out = AdminChooseFile(FALSE, QStringLiteral("txt"), QStringLiteral("AIS res|*.txt||"),
                                        ZuOfn::kHideReadOnly | ZuOfn::kOverwritePrompt);
    if (out.isEmpty()) return;
    // Through the one atomic save: a failed write leaves the file that was
    // there whole, and says so.
    int error = 0;
    if (!FileSystem::SaveBytes(out, text, FileSystem::SafeSave::kKeepMode, &error))
        KivMessageBox(TextFormat(u"AISテキストを書き込めませんでした（%s）。\n%s",
                                 SystemError::Message(error).trimmed(), QDir::toNativeSeparators(out)),
                      MB_OK | MB_ICONWARNING);
}
