#pragma once
// GUIDs as text ("{6B29FC40-CA47-1067-B31D-00DD010662DA}", the registry
// form that StringFromGUID2 writes) and new random GUIDs (CoCreateGuid).

#include <QtCore/QString>

#include "platform/core/value_types.h"

namespace GuidText {

// Upper-case hexadecimal in braces, 38 characters.
QString ToText(const GUID& g);
// Accepts the form with or without braces, any case; false (output
// untouched) for anything else.
bool FromText(QStringView text, GUID& out);
// A version-4 (random) GUID from the system's random source.
GUID Create();

}  // namespace GuidText
