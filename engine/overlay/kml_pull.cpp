/*
 * Steps through the XML tokens and reports element starts and ends, keeping the current name, the
 * attributes and the count of open elements. A text read must go one token too far to find the end
 * of the text, so it pushes that token back for the next step to report.
 */
#include "engine/overlay/kml_pull.h"

#include "platform/core/crt_parse.h"

int KmlPull::Next()
{
    for (;;) {
        QXmlStreamReader::TokenType token;
        // The stream still stands on the pushed-back token, so it is taken again without reading
        // on, and its depth is counted only now.
        if (pushedBack_) {
            pushedBack_ = false;
            token = xml_.tokenType();
        } else {
            token = xml_.readNext();
        }
        switch (token) {
            case QXmlStreamReader::StartElement:
                name_ = xml_.qualifiedName().toString();
                attributes_ = xml_.attributes();
                ++depth_;
                return 1;
            case QXmlStreamReader::EndElement:
                name_ = xml_.qualifiedName().toString();
                --depth_;
                return 2;
            case QXmlStreamReader::EndDocument:
            case QXmlStreamReader::Invalid:
                return -1;
            default:
                break;
        }
    }
}

bool KmlPull::Attribute(const char* name, QString& out) const
{
    if (!attributes_.hasAttribute(QLatin1String(name))) return false;
    out = attributes_.value(QLatin1String(name)).toString();
    return true;
}

bool KmlPull::ReadText(QString& out)
{
    // The pending tag has not been reported yet; reading on would lose it and leave the depth
    // wrong.
    if (pushedBack_) return false;
    if (xml_.readNext() != QXmlStreamReader::Characters) {
        // An element start stays for the caller's loop; an end passes.
        if (xml_.tokenType() == QXmlStreamReader::StartElement) pushedBack_ = true;
        // This end never reaches Next, so it is counted here. Otherwise an empty element would
        // leave the depth one too high and a Children loop would run past its parent's end.
        if (xml_.tokenType() == QXmlStreamReader::EndElement) --depth_;
        return false;
    }
    QString text = xml_.text().toString();
    // Entity references may split a text into several pieces.
    while (xml_.readNext() == QXmlStreamReader::Characters) text += xml_.text();
    if (xml_.tokenType() == QXmlStreamReader::StartElement ||
        xml_.tokenType() == QXmlStreamReader::EndElement)
        pushedBack_ = true;
    out = text;
    return true;
}

bool KmlPull::ReadInt(int& out)
{
    QString text;
    if (!ReadText(text)) return false;
    out = CrtParse::ToInt(text);
    return true;
}

bool KmlPull::ReadDouble(double& out)
{
    QString text;
    if (!ReadText(text)) return false;
    out = CrtParse::ToDouble(text);
    return true;
}
