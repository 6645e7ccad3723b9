/*
 * Finds the first element under the parsed root and returns it only when its name matches;
 * otherwise it returns null with a message naming what was found.
 */
#include "engine/web/layer_definition.h"

#include "util/core/zu_xml_parser.h"

const ZuXmlElement* DefinitionElement(const ZuXmlElement* root, QStringView name, const QString& service,
                                      QString& error)
{
    const ZuXmlElement* top = nullptr;
    // Child nodes that are not elements are passed over. A null root skips the loop and ends in
    // the last message, the one for a document without elements.
    for (int i = 0; root && i < root->GetChildCount() && !top; ++i) {
        const ZuXmlNode* node = root->GetChild(i);
        if (node && node->GetObjectType() == ZUXML_ELEMENT) top = static_cast<const ZuXmlElement*>(node);
    }
    // Success clears `error`, so text left from an earlier call does not linger.
    if (top && top->GetNameView().compare(name, Qt::CaseInsensitive) == 0) {
        error.clear();
        return top;
    }
    const QString found = top ? top->GetNameView().toString() : QString();
    // WMS_Capabilities, WMT_MS_Capabilities, Capabilities (WMTS), with or
    // without a namespace prefix.
    if (found.endsWith(QLatin1String("Capabilities"), Qt::CaseInsensitive))
        error = QStringLiteral("%1 のレイヤー定義ではありません。サーバーの能力文書（<%2>）です")
                    .arg(service, found);
    else if (!found.isEmpty())
        error = QStringLiteral("%1 のレイヤー定義ではありません（文書の要素は <%2>）").arg(service, found);
    else
        error = QStringLiteral("%1 のレイヤー定義ではありません（要素がありません）").arg(service);
    return nullptr;
}
