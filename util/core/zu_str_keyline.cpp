#include "util/core/zu_str_keyline.h"

#include "platform/core/crt_format.h"
#include "util/core/zu_str_number.h"

namespace ZuStr {

namespace {

bool IsLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

}  // namespace

int RemoveKeyLine(const QString& key, QString& text)
{
    if (key.isEmpty()) return 0;
    qsizetype at = 0;
    for (;;) {
        at = text.indexOf(key, at);
        if (at < 0) return 0;
        if (at == 0 || IsLineEnd(text[at - 1])) break;
        ++at;
    }
    qsizetype end = at + key.size();
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    while (end < text.size() && IsLineEnd(text[end])) ++end;
    text.remove(at, end - at);
    return 1;
}

void ReplaceAll(const QString& key, const QString& value, QString& text)
{
    while (RemoveKeyLine(key, text))
        ;
    if (!value.isNull()) text += key + value + QStringLiteral("\r\n");
}

void ReplaceAllInt(const QString& key, int value, QString& text)
{
    ReplaceAll(key, TextFormat(u"%d", value), text);
}

void ReplaceAllDouble(const QString& key, double value, QString& text)
{
    ReplaceAll(key, FormatDouble(value, 20), text);
}

}  // namespace ZuStr
