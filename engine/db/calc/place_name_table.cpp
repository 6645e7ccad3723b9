/*
 * Resolves place names to codes, and municipality codes to names, from two fixed tables and one
 * growing list. Municipalities enter through AddMunicipality, which copies each name into a shared
 * character pool, so the rows and the code map hold offsets, not strings. Lookup asks its cache,
 * then the prefectures, the designated cities and the added rows, and remembers what it finds.
 * Parsing a list is separate from adding it and changes no table.
 */
#include "engine/db/calc/place_name_table.h"

#include <algorithm>
#include <iterator>

#include <QtCore/QFile>

#include "util/core/zu_profile.h"

namespace {

// Counted in UTF-16 units and shared by all names with their terminators: a four-character name
// takes 5, so 3200 of those fill it.
constexpr int32_t kPoolSize = 16000;
// A list far beyond the country's some 1,900 municipalities is not one.
constexpr qsizetype kMaxFileBytes = 4 * 1024 * 1024;

// The position gives the code, index + 1: 東京都 at index 12 is prefecture 13. The order must
// therefore stay as it is.
const char16_t* const kPrefectures[47] = {
    u"北海道", u"青森県", u"岩手県", u"宮城県", u"秋田県", u"山形県",   u"福島県", u"茨城県",
    u"栃木県", u"群馬県", u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県",
    u"石川県", u"福井県", u"山梨県", u"長野県", u"岐阜県", u"静岡県",   u"愛知県", u"三重県",
    u"滋賀県", u"京都府", u"大阪府", u"兵庫県", u"奈良県", u"和歌山県", u"鳥取県", u"島根県",
    u"岡山県", u"広島県", u"山口県", u"徳島県", u"香川県", u"愛媛県",   u"高知県", u"福岡県",
    u"佐賀県", u"長崎県", u"熊本県", u"大分県", u"宮崎県", u"鹿児島県", u"沖縄県",
};

// Hamamatsu's three wards of 2024 (中央区 22138, 浜名区 22139, 天竜区
// 22140) lie beyond its old range, which ended before 22139.
const DesignatedCity kDesignatedCities[] = {
    {1100, 1199, u"札幌市"},     {4100, 4199, u"仙台市"},     {11100, 11199, u"さいたま市"},
    {12100, 12199, u"千葉市"},   {14100, 14129, u"横浜市"},   {14130, 14139, u"川崎市"},
    {14150, 14159, u"相模原市"}, {15100, 15119, u"新潟市"},   {22100, 22119, u"静岡市"},
    {22130, 22141, u"浜松市"},   {23100, 23199, u"名古屋市"}, {26100, 26199, u"京都市"},
    {27100, 27139, u"大阪市"},   {27140, 27149, u"堺市"},     {28100, 28199, u"神戸市"},
    {33100, 33199, u"岡山市"},   {34100, 34199, u"広島市"},   {40100, 40129, u"北九州市"},
    {40130, 40139, u"福岡市"},   {43100, 43139, u"熊本市"},
};

}  // namespace

PlaceNameTable::PlaceNameTable() : pool_(kPoolSize, u'\0') {}

PlaceNameTable& PlaceNameTable::Instance()
{
    // The lambda runs once, at the first call. With no path, an unreadable file or one over the
    // size limit, the table starts without municipalities; prefectures and designated cities still
    // resolve.
    static PlaceNameTable table = [] {
        PlaceNameTable t;
        const QString path =
            ZuProfile::GetString(QStringLiteral("SystemEnvMgr"), QStringLiteral("PlaceNameFile"), QString());
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly) && file.size() <= kMaxFileBytes)
            t.LoadMunicipalities(file.read(kMaxFileBytes));
        return t;
    }();
    return table;
}

namespace {

// The check digit of a five-digit local government code (modulus 11).
int CheckDigit(int32_t code)
{
    int sum = 0;
    // Weights 2 to 6 run from the last digit to the first. For 13101: 1*2 + 0*3 + 1*4 + 3*5 + 1*6
    // = 27, 27 % 11 = 5 and 11 - 5 = 6, so the full code is 131016. The final % 10 turns 10 into 0
    // and 11 into 1.
    for (int weight = 2; weight <= 6; ++weight, code /= 10) sum += (code % 10) * weight;
    return (11 - sum % 11) % 10;
}

QString Unquoted(QStringView field)
{
    field = field.trimmed();
    if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
        field = field.mid(1, field.size() - 2);
    return field.trimmed().toString();
}

}  // namespace

std::vector<PlaceNameTable::Municipality> PlaceNameTable::ParseMunicipalities(const QByteArray& bytes)
{
    std::vector<Municipality> rows;
    QString text = QString::fromUtf8(bytes.left(kMaxFileBytes));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QList<QStringView> fields = line.split(u',');
        if (fields.size() < 2) continue;
        const QString digits = Unquoted(fields[0]);
        if ((digits.size() != 5 && digits.size() != 6) ||
            !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        // Read in base 10 in spite of a leading zero: "01100" gives 1100, so code / 1000 below is
        // prefecture 1.
        int32_t code = digits.left(5).toInt();
        if (digits.size() == 6 && digits.at(5).digitValue() != CheckDigit(code)) continue;
        const QString name = Unquoted(fields[fields.size() == 2 ? 1 : 2]);
        if (name.isEmpty() || code / 1000 < 1 || code / 1000 > 47 || code % 1000 == 0) continue;
        rows.push_back({code, name});
    }
    return rows;
}

int PlaceNameTable::LoadMunicipalities(const QByteArray& bytes)
{
    int taken = 0;
    for (const Municipality& row : ParseMunicipalities(bytes)) {
        // Rows added before the one that does not fit stay; the rest of the list is dropped.
        if (!AddMunicipality(row.code, row.name)) break;
        ++taken;
    }
    return taken;
}

const DesignatedCity* PlaceNameTable::FindDesignatedCity(int32_t code)
{
    for (const DesignatedCity& city : kDesignatedCities)
        if (city.code <= code && code < city.end) return &city;
    return nullptr;
}

int32_t PlaceNameTable::GetCityCode(int32_t code) const
{
    const DesignatedCity* city = FindDesignatedCity(code);
    return city ? city->code : code;
}

const char16_t* PlaceNameTable::GetPoolName(int32_t offset) const
{
    return offset >= 0 && offset < used_ ? pool_.data() + offset : nullptr;
}

int PlaceNameTable::GetName(int32_t code, char16_t* buffer, int size) const
{
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    const auto it = codes_.find(code);
    const char16_t* name = it == codes_.end() ? nullptr : GetPoolName(it->second);
    if (!name) return 0;
    int n = 0;
    while (n < size - 1 && name[n]) {
        buffer[n] = name[n];
        ++n;
    }
    buffer[n] = 0;
    return 1;
}

bool PlaceNameTable::AddMunicipality(int32_t code, const QString& name)
{
    const auto length = static_cast<int32_t>(name.size());
    // Tested before anything is written, so a refused name leaves the table unchanged. The 1 is
    // for the terminator.
    if (name.isEmpty() || used_ + length + 1 > kPoolSize) return false;
    std::copy_n(reinterpret_cast<const char16_t*>(name.utf16()), length, pool_.data() + used_);
    pool_[static_cast<size_t>(used_ + length)] = 0;
    municipalities_.push_back({code, used_});
    // A repeated code now gives its newest name, while the older row stays in the list and its
    // name still resolves.
    codes_[code] = used_;
    used_ += length + 1;
    return true;
}

int32_t PlaceNameTable::Lookup(const QString& name)
{
    if (name.isEmpty()) return 0;
    if (const auto it = cache_.find(name); it != cache_.end()) return it->second;
    for (int32_t i = 0; i < 47; ++i) {
        if (name == QStringView(kPrefectures[i])) {
            cache_[name] = i + 1;
            return i + 1;
        }
    }
    for (const DesignatedCity& city : kDesignatedCities) {
        if (name == QStringView(city.name)) {
            cache_[name] = city.code;
            return city.code;
        }
    }
    int32_t prefecture = 0;
    QString rest = name;
    for (int32_t i = 0; i < 47; ++i) {
        if (name.startsWith(QStringView(kPrefectures[i]))) {
            prefecture = i + 1;
            rest = name.mid(QStringView(kPrefectures[i]).size());
            break;
        }
    }
    // Newest row first, so of equal names the last one added wins. Without a leading prefecture
    // name `prefecture` is 0 and rows of the whole country are compared; 沖縄県横須賀市 splits into 47
    // and 横須賀市 and passes over a row with code 14201.
    for (auto it = municipalities_.rbegin(); it != municipalities_.rend(); ++it) {
        if (prefecture && it->code / 1000 != prefecture) continue;
        const char16_t* pooled = GetPoolName(it->offset);
        if (pooled && rest == QStringView(pooled)) {
            cache_[name] = it->code;
            return it->code;
        }
    }
    // A miss is not cached, so the name can resolve once its municipality is added.
    return 0;
}
