#pragma once
// JSON as the GeoJSON readers read it: UTF-8 text with comments allowed and
// any root value; the members of an object kept in the order the document
// gives them (the properties of a feature are listed in that order); one
// property record per member, with the value's text form.

#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class ZuProgress;

using OrderedJson = nlohmann::ordered_json;

struct JsonProperty {
    enum Kind : int32_t { kNull = 0, kInteger = 1, kUnsigned = 2, kReal = 3, kText = 4, kBool = 5 };
    int32_t kind = kNull;
    QString name;
    QString text;
    int32_t integer = 0;
    double real = 0;
};

// false, with the parser's message in *error, when the text is not JSON.
bool ParseJson(const QByteArray& utf8, OrderedJson& out, QString* error);

// The value's text: a text as it is; integers in decimal; a real with 14
// decimals; "true" or "false"; null the empty text; an array its scalar
// elements' texts, nested arrays flattened, joined by single blanks; an
// object the empty text.
QString JsonValueText(const OrderedJson& value);

// The property of one member; false when there is none (an array or object
// whose text is empty). Integers beyond 32 bits are reals, so that a 64-bit
// id keeps its value and the read goes on. `typed`: also the integer or
// real value of its kind.
bool MakeJsonProperty(const QString& name, const OrderedJson& value, bool typed, JsonProperty& out);

// Every member of an object, in document order (nothing for other values).
void AppendJsonProperties(const OrderedJson& object, bool typed, std::vector<JsonProperty>& out);

// Calls `feature` for each element of the array that is an object of type
// "Feature", in order, first telling `progress` (when given) the element's
// place; the walk ends when it asks to stop. Nothing for other values.
void ForEachJsonFeature(const OrderedJson& features, ZuProgress* progress,
                        const std::function<void(const OrderedJson&)>& feature);
