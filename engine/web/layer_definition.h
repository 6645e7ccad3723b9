#pragma once
// The document element of a web layer's definition. A server's
// capabilities document (or any other XML) parses as well as a definition
// does, yet holds no layer this program can show: it is told apart here,
// so that reading it fails with a message instead of giving an empty layer.

#include <QtCore/QString>
#include <QtCore/QStringView>

class ZuXmlElement;

// The first element under the parsed root when it is named `name` (case
// aside); else null, and `error` says what the document is instead
// (`service` names the service in the message: "WMS", "WMTS").
const ZuXmlElement* DefinitionElement(const ZuXmlElement* root, QStringView name, const QString& service,
                                      QString& error);
