/*
 * Turns JSON text into a document tree, and the members of its objects into flat records with a
 * kind, a text form and, on request, a number. A caller parses first, then walks the features and
 * lists the properties of each. Every record takes its text from the same conversion that serves
 * single values, and arrays go through it again for each of their elements. No state is kept
 * between calls, and only parsing reports a fault; values of an unfit type are passed over.
 */
#include "engine/overlay/json_properties.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "util/core/zu_progress.h"

namespace {

// Goes through nested arrays depth first, calling JsonValueText for each scalar. Objects, nulls
// and empty strings add nothing, so the joined text has no double blanks: [1, [2.5, "x"], {"o":
// 1}, true] gives "1 2.50000000000000 x true".
void AppendTexts(const OrderedJson& value, QStringList& out)
{
    if (value.is_array()) {
        for (const OrderedJson& item : value) AppendTexts(item, out);
    } else if (!value.is_object()) {
        const QString text = JsonValueText(value);
        if (!text.isEmpty()) out << text;
    }
}

}  // namespace

bool ParseJson(const QByteArray& utf8, OrderedJson& out, QString* error)
{
    // A byte-order mark before the text is not part of it.
    const qsizetype skip = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    try {
        // The two flags let the parser throw, which is where the message comes from, and skip
        // comments. A throw comes before the assignment, so out keeps its former value on failure.
        out =
            OrderedJson::parse(utf8.constData() + skip, utf8.constData() + utf8.size(), nullptr, true, true);
    } catch (const OrderedJson::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QString JsonValueText(const OrderedJson& v)
{
    // Room for the longest real: a sign, 309 digits, the point and 14 decimals.
    char buffer[512];
    switch (v.type()) {
        case OrderedJson::value_t::string:
            return QString::fromStdString(v.get_ref<const std::string&>());
        case OrderedJson::value_t::number_integer:
            std::snprintf(buffer, sizeof buffer, "%" PRId64, v.get<int64_t>());
            return QString::fromLatin1(buffer);
        // The parser keeps integers without a minus sign as unsigned, so they need their own
        // format to print beyond the signed range.
        case OrderedJson::value_t::number_unsigned:
            std::snprintf(buffer, sizeof buffer, "%" PRIu64, v.get<uint64_t>());
            return QString::fromLatin1(buffer);
        case OrderedJson::value_t::number_float:
            // Fixed notation without an exponent: 5.5 gives "5.50000000000000", and a value as
            // small as 1e-15 prints as zero.
            std::snprintf(buffer, sizeof buffer, "%.14f", v.get<double>());
            return QString::fromLatin1(buffer);
        case OrderedJson::value_t::boolean:
            return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        case OrderedJson::value_t::array: {
            QStringList parts;
            AppendTexts(v, parts);
            return parts.join(u' ');
        }
        default:
            return QString();
    }
}

bool MakeJsonProperty(const QString& name, const OrderedJson& v, bool typed, JsonProperty& out)
{
    out = JsonProperty();
    out.name = name;
    out.text = JsonValueText(v);
    switch (v.type()) {
        case OrderedJson::value_t::null:
            out.kind = JsonProperty::kNull;
            break;
        case OrderedJson::value_t::string:
            out.kind = JsonProperty::kText;
            break;
        case OrderedJson::value_t::boolean:
            out.kind = JsonProperty::kBool;
            out.integer = v.get<bool>() ? 1 : 0;
            break;
        case OrderedJson::value_t::number_integer:
        case OrderedJson::value_t::number_unsigned: {
            const bool negative = v.is_number_integer() && v.get<int64_t>() < 0;
            const int64_t s = negative ? v.get<int64_t>() : 0;
            const uint64_t u = negative ? 0 : v.get<uint64_t>();
            // Only one of s and u is in use, the other being 0: -7 is tested through s against the
            // lower limit, 5 through u against the upper one.
            if (negative ? s >= std::numeric_limits<int32_t>::min() : u <= uint64_t(INT32_MAX)) {
                out.kind = JsonProperty::kInteger;
                out.integer = int32_t(negative ? s : int64_t(u));
            } else if (!negative && u <= UINT32_MAX) {
                // The integer holds the same 32 bits read as signed, so 4000000000 is stored as
                // -294967296; the real holds the true value.
                out.kind = JsonProperty::kUnsigned;
                out.integer = int32_t(uint32_t(u));
                out.real = double(u);
            } else {
                out.kind = JsonProperty::kReal;
                // A double may round here: 9007199254740993 becomes 9007199254740992, while the
                // text keeps every digit.
                out.real = negative ? double(s) : double(u);
            }
            break;
        }
        case OrderedJson::value_t::number_float:
            out.kind = JsonProperty::kReal;
            out.real = v.get<double>();
            break;
        default:
            // Arrays and objects stand as their text, when they have one.
            if (out.text.isEmpty()) return false;
            out.kind = JsonProperty::kText;
            break;
    }
    // Kind and text stay as found; only the numbers are cleared.
    if (!typed) {
        out.integer = 0;
        out.real = 0;
    }
    return true;
}

// Adds behind what the list already holds, so a caller can put other records first. A member
// without a property, such as an empty array, leaves no gap.
void AppendJsonProperties(const OrderedJson& object, bool typed, std::vector<JsonProperty>& out)
{
    if (!object.is_object()) return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        JsonProperty p;
        if (MakeJsonProperty(QString::fromStdString(it.key()), it.value(), typed, p))
            out.push_back(std::move(p));
    }
}

void ForEachJsonFeature(const OrderedJson& features, ZuProgress* progress,
                        const std::function<void(const OrderedJson&)>& feature)
{
    if (!features.is_array()) return;
    const int count = static_cast<int>(features.size());
    for (int i = 0; i < count; ++i) {
        // The place counts all elements, skipped ones too. A stop comes before the element is
        // handed on; those already handed on are not taken back.
        if (progress && progress->SetPos(i, count)) break;
        const OrderedJson& f = features[static_cast<size_t>(i)];
        if (!f.is_object()) continue;
        auto type = f.find("type");
        // The string test has to come before get_ref, which throws on any other type.
        if (type == f.end() || !type->is_string() || type->get_ref<const std::string&>() != "Feature")
            continue;
        feature(f);
    }
}
