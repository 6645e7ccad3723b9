#include "util/core/zu_profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <QtCore/QFileInfo>

#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "platform/core/keyring.h"
#include "platform/core/profile_file.h"
#include "platform/core/registry_store.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_scrambler.h"
#include "util/core/zu_str_nibble.h"
#include "util/core/zu_str_number.h"

namespace {

struct StoreState {
    QString path;
    AppProfileStore* app = nullptr;
    QString scrambleKey = QStringLiteral("#QtVolumen#");
};

StoreState& State()
{
    static StoreState s;
    return s;
}

enum class Mode { File, None, Reg };

struct Target {
    Mode mode;
    QString file;  // native path in file mode
};

Target Resolve(const QString& file)
{
    const QString p = file.isEmpty() ? ZuProfile::GetFileName() : file;
    if (p.compare(u"@None", Qt::CaseInsensitive) == 0) return {Mode::None, {}};
    if (p.compare(u"@Reg", Qt::CaseInsensitive) == 0 && State().app) return {Mode::Reg, {}};
    return {Mode::File, NativePath::ToNative(p)};
}

// The stored text with the system's read limit; `missing` tells a missing
// key from an empty value.
QString ReadValue(const Target& t, const QString& section, const QString& key, const QString& defaultValue,
                  int capacity)
{
    if (t.mode == Mode::Reg) return State().app->GetString(section, key, defaultValue).left(capacity - 1);
    if (t.file.isEmpty()) return defaultValue.left(capacity - 1);
    return ProfileFile::GetString(section, key, defaultValue, t.file, capacity);
}

int WriteValue(const Target& t, const QString& section, const QString& key, const QString& value)
{
    switch (t.mode) {
        case Mode::None:
            return 1;
        case Mode::Reg:
            return State().app->WriteString(section, key, value) ? 1 : 0;
        case Mode::File:
            break;
    }
    if (t.file.isEmpty()) return 0;
    return ProfileFile::WriteString(section, key, value, t.file) ? 1 : 0;
}

// wcstok: tokens between runs of delimiters.
std::vector<QString> Tokens(const QString& text, QStringView firstDelims, QStringView laterDelims)
{
    std::vector<QString> out;
    qsizetype i = 0;
    QStringView delims = firstDelims;
    for (;;) {
        while (i < text.size() && delims.contains(text[i])) ++i;
        if (i >= text.size()) break;
        const qsizetype start = i;
        while (i < text.size() && !delims.contains(text[i])) ++i;
        out.push_back(text.mid(start, i - start));
        if (i < text.size()) ++i;  // the delimiter that ended the token
        delims = laterDelims;
    }
    return out;
}

BYTE ToByte(double fraction)
{
    const double v = std::floor(fraction * 255.0 + 0.5);
    return static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
}

// Percent texts to a colour, through CmykToRgb's fractions.
COLORREF CmykToColor(const std::vector<QString>& n, bool withBlack)
{
    auto percent = [&](size_t i) {
        if (i >= n.size()) return 0.0;
        const int whole = static_cast<int>(CrtParse::ToDouble(QStringView(n[i])) + 0.5);
        return static_cast<double>(whole & 0xFF) / 100.0;
    };
    const double c = percent(0), m = percent(1), y = percent(2);
    const double k = withBlack ? percent(3) : 0.0;
    auto channel = [&](double x) { return 1.0 - std::min(1.0, x * (1.0 - k) + k); };
    return RGB(ToByte(channel(c)), ToByte(channel(m)), ToByte(channel(y)));
}

}  // namespace

// --- the profile in use ---

void ZuProfile::SetFileName(const QString& path)
{
    if (!path.isEmpty())
        State().path = path.left(kPathCapacity - 1);
    else
        State().path = ZuPath::MakeModulePath({}, QStringLiteral(".ini")).left(kPathCapacity - 1);
}

QString ZuProfile::GetFileName()
{
    if (State().path.isEmpty()) SetFileName();
    return State().path;
}

void ZuProfile::QueryFileName(QString& out) { out = GetFileName(); }

void ZuProfile::SetAppProfile(AppProfileStore* store) { State().app = store; }

void ZuProfile::SetScrambleKey(const QString& key) { State().scrambleKey = key; }

QString ZuProfile::ScrambleKey() { return State().scrambleKey; }

// --- writes ---

int ZuProfile::WriteString(const QString& section, const QString& key, const QString& value,
                           const QString& file)
{
    return WriteValue(Resolve(file), section, key, value);
}

int ZuProfile::WriteInt(const QString& section, const QString& key, int32_t value, const QString& file)
{
    return WriteValue(Resolve(file), section, key, key.isNull() ? QString() : TextFormat(u"%d", value));
}

int ZuProfile::WriteColor(const QString& section, const QString& key, COLORREF value, const QString& file)
{
    // Dropping the top byte would lose an engine colour's alpha on every
    // save; the ARGB form keeps it and reads back through GetColor.
    const QString text =
        GetAValue(value) != 0
            ? TextFormat(u"ARGB(%d,%d,%d,%d)", GetAValue(value), GetRValue(value), GetGValue(value),
                         GetBValue(value))
            : TextFormat(u"RGB(%d,%d,%d)", GetRValue(value), GetGValue(value), GetBValue(value));
    return WriteValue(Resolve(file), section, key, key.isNull() ? QString() : text);
}

int ZuProfile::WriteDouble(const QString& section, const QString& key, double value, const QString& file)
{
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);  // little-endian memory order on every target we build for
    QString letters;
    ZuStr::EncodeNibbles(bytes, 8, letters, 0);
    const QString text = TextFormat(u"%s(%s)", ZuStr::FormatDouble(value, 15), letters);
    return WriteValue(Resolve(file), section, key, key.isNull() ? QString() : text);
}

int ZuProfile::WriteBinary(const QString& section, const QString& key, const void* bytes, int length,
                           const QString& file)
{
    QString letters;
    if (bytes && length > 0) ZuStr::EncodeNibbles(bytes, length, letters, 0);
    return WriteValue(Resolve(file), section, key, key.isNull() ? QString() : letters);
}

int ZuProfile::WriteFont(const QString& section, const QString& key, const LOGFONTW& font,
                         const QString& file)
{
    const QByteArray bytes = StoredForm::Write(font);
    return WriteBinary(section, key, bytes.constData(), static_cast<int>(bytes.size()), file);
}

// --- reads ---

int ZuProfile::ReadRaw(const QString& section, const QString& key, const QString& defaultValue,
                       char16_t* buffer, int size, const QString& file)
{
    const Target t = Resolve(file);
    if (t.mode == Mode::Reg || t.file.isEmpty()) {
        if (!buffer || size <= 0) return 0;
        const QString v = ReadValue(t, section, key, defaultValue, std::min(size, kReadCapacity));
        std::copy(v.utf16(), v.utf16() + v.size(), buffer);
        buffer[v.size()] = 0;
        return static_cast<int>(v.size());
    }
    return ProfileFile::GetString(section, key, defaultValue, buffer, size, t.file);
}

QString ZuProfile::GetString(const QString& section, const QString& key, const QString& defaultValue,
                             const QString& file)
{
    const Target t = Resolve(file);
    if (t.mode == Mode::None) return QString(u""_qs);
    return ReadValue(t, section, key, defaultValue, kReadCapacity);
}

int32_t ZuProfile::GetInt(const QString& section, const QString& key, int32_t defaultValue,
                          const QString& file)
{
    if (Resolve(file).mode == Mode::None) return defaultValue;
    const QString text = GetString(section, key, u""_qs, file);
    return text.isEmpty() ? defaultValue : CrtParse::ToInt(QStringView(text));
}

int64_t ZuProfile::GetInt64(const QString& section, const QString& key, int64_t defaultValue,
                            const QString& file)
{
    if (Resolve(file).mode == Mode::None) return defaultValue;
    const QString text = GetString(section, key, u""_qs, file);
    return text.isEmpty() ? defaultValue : CrtParse::ToInt64Dec(QStringView(text));
}

double ZuProfile::GetDouble(const QString& section, const QString& key, double defaultValue,
                            const QString& file)
{
    if (Resolve(file).mode == Mode::None) return defaultValue;
    const QString text = GetString(section, key, u""_qs, file);
    if (text.isEmpty()) return defaultValue;
    const std::vector<QString> pieces = Tokens(text, u"()", u"()");
    if (pieces.empty()) return defaultValue;
    // The letters hold the exact bits and win over the decimal text.
    if (pieces.size() >= 2 && ZuStr::DecodeNibbles(pieces[1], nullptr) == 8) {
        uint8_t bytes[8];
        ZuStr::DecodeNibbles(pieces[1], bytes);
        double v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
    return CrtParse::ToDouble(QStringView(pieces[0]));
}

COLORREF ZuProfile::GetColor(const QString& section, const QString& key, COLORREF defaultValue,
                             const QString& file)
{
    if (Resolve(file).mode == Mode::None) return defaultValue;
    const QString text = GetString(section, key, u""_qs, file).toUpper();
    if (text.isEmpty()) return defaultValue;
    if (text.startsWith(u'#')) return ZuStr::ParseColor(text);
    const std::vector<QString> n = Tokens(text, u"ARGBCMYK(,)", u"(,)");
    if (n.size() < 3) return defaultValue;
    if (text.contains(u"CMYK")) return CmykToColor(n, true);
    if (text.contains(u"CMY")) return CmykToColor(n, false);
    auto byteAt = [&](size_t i) {
        return i < n.size() ? static_cast<COLORREF>(CrtParse::ToInt(QStringView(n[i])) & 0xFF) : 0u;
    };
    if (text.contains(u"ARGB")) return byteAt(1) | (byteAt(2) << 8) | (byteAt(3) << 16) | (byteAt(0) << 24);
    return byteAt(0) | (byteAt(1) << 8) | (byteAt(2) << 16);
}

LOGFONTW& ZuProfile::GetFont(LOGFONTW& out, const QString& section, const QString& key,
                             const LOGFONTW& defaultValue, const QString& file)
{
    uint8_t bytes[StoredForm::kLogFontWSize];
    const int n = GetBinary(section, key, bytes, StoredForm::kLogFontWSize, file);
    LOGFONTW font;
    if (n == StoredForm::kLogFontWSize && StoredForm::Read(bytes, n, font))
        out = font;
    else
        out = defaultValue;
    return out;
}

int ZuProfile::GetBinary(const QString& section, const QString& key, void* buffer, int capacity,
                         const QString& file)
{
    const Target t = Resolve(file);
    if (t.mode == Mode::None || capacity < 0) return 0;
    const int64_t textCapacity = static_cast<int64_t>(capacity) * 4 + 256;
    const QString text =
        ReadValue(t, section, key, u""_qs, static_cast<int>(std::min<int64_t>(textCapacity, INT32_MAX)));
    if (text.isEmpty()) return 0;
    const int n = ZuStr::DecodeNibbles(text, nullptr);
    if (n <= 0 || n > capacity || !buffer) return 0;
    return ZuStr::DecodeNibbles(text, static_cast<uint8_t*>(buffer));
}

namespace {

QString DecodeEscapes(const QString& raw)
{
    QString out;
    out.reserve(std::min<qsizetype>(raw.size(), ZuProfile::kReadCapacity - 1));
    for (qsizetype i = 0; i < raw.size() && out.size() < ZuProfile::kReadCapacity - 1; ++i) {
        const QChar c = raw[i];
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[i + 1];
        switch (next.unicode()) {
            case u'r':
                out += u'\r';
                ++i;
                break;
            case u'n':
                out += u'\n';
                ++i;
                break;
            case u'\\':
                out += u'\\';
                ++i;
                break;
            case u't':
                out += u' ';  // a blank, as the stored texts expect
                ++i;
                break;
            default:
                out += c;
                break;  // the next character is copied on its own turn
        }
    }
    return out;
}

}  // namespace

QString ZuProfile::GetText(const QString& section, const QString& key, bool scrambled,
                           const QString& defaultValue, const QString& file)
{
    const Target t = Resolve(file);
    if (t.mode == Mode::None) return defaultValue;
    QString raw;
    if (!scrambled) {
        raw = ReadValue(t, section, key, defaultValue, kReadCapacity);
    } else {
        std::vector<uint8_t> bytes(16382 + 2, 0);
        const int count = GetBinary(section, key, bytes.data(), 16382, file);
        if (count < 1) return defaultValue;
        const QByteArray keyBytes = State().scrambleKey.toLatin1();
        ZuScrambleDecode(bytes.data(), count, keyBytes.constData(), static_cast<int>(keyBytes.size()));
        const int units = count / 2;
        for (int i = 0; i < units; ++i) {
            const char16_t u = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            if (u == 0) break;
            raw += QChar(u);
        }
    }
    if (raw.isEmpty()) return defaultValue;
    return DecodeEscapes(raw);
}

QString ZuProfile::GetSecret(const QString& section, const QString& key, bool scrambled,
                             const QString& defaultValue, const QString& file)
{
    const Target t = Resolve(file);
    if (t.mode == Mode::None || section.isEmpty() || key.isEmpty()) return defaultValue;
    Keyring& keyring = TheKeyring();
    const bool ring = keyring.Available();
    // The keyring's entries belong to one settings file each.
    const QString owner = t.mode == Mode::Reg ? QStringLiteral("@Reg") : QFileInfo(t.file).absoluteFilePath();
    if (ring)
        if (std::optional<QString> kept = keyring.Lookup(owner, section, key)) return *kept;
    const QString stored = GetText(section, key, scrambled, QString(), file);
    if (stored.isEmpty()) return defaultValue;
    if (ring && keyring.Store(owner, section, key, stored)) WriteValue(t, section, key, QString());
    return stored;
}

// --- the object ---

ZuProfile::ZuProfile(const QString& section, const QString& defaultKey)
    : section_(section), defaultKey_(defaultKey)
{
}

ZuProfile::~ZuProfile() = default;

QString ZuProfile::GetValue(const QString& key, const QString& defaultValue)
{
    if (section_.isEmpty()) return defaultValue.isNull() ? QString(u""_qs) : defaultValue;
    value_ =
        GetString(section_, key.isEmpty() ? defaultKey_ : key, defaultValue.isNull() ? u""_qs : defaultValue);
    return value_;
}

void ZuProfile::SetValue(const QString& value, const QString& key)
{
    if (section_.isEmpty()) return;
    WriteString(section_, key.isEmpty() ? defaultKey_ : key, value);
}
