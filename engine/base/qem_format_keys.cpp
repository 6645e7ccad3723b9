/*
 * Holds one replaceable key text per format use, in a table filled from the defaults on first
 * access. Getting and setting share that table and index it by the enumerator's value, so the
 * default list must stay in the enum's order. Nothing here locks, so keys have to be replaced
 * before other threads read them.
 */
#include "engine/base/qem_format_keys.h"

#include <array>

namespace {

constexpr int kKeyCount = 6;

// Lengths are part of each format's definition.
constexpr std::array<const char*, kKeyCount> kDefaults = {
    "Kv2QemSect7",                  // 11
    "Kv2QemSect6",                  // 11
    "KvId45",                       // 6
    "Kv2SecureKeyPairText-Engine",  // 27
    "Kv2SignStamp",                 // 12
    "Kv2AccessDigest",              // 15
};
// Stops the build when an edit changes a default's length.
static_assert(std::char_traits<char>::length(kDefaults[0]) == 11);
static_assert(std::char_traits<char>::length(kDefaults[1]) == 11);
static_assert(std::char_traits<char>::length(kDefaults[2]) == 6);
static_assert(std::char_traits<char>::length(kDefaults[3]) == 27);
static_assert(std::char_traits<char>::length(kDefaults[4]) == 12);
static_assert(std::char_traits<char>::length(kDefaults[5]) == 15);

std::array<QByteArray, kKeyCount>& Keys()
{
    static std::array<QByteArray, kKeyCount> keys = [] {
        std::array<QByteArray, kKeyCount> k;
        for (int i = 0; i < kKeyCount; ++i)
            k[static_cast<size_t>(i)] = QByteArray(kDefaults[static_cast<size_t>(i)]);
        return k;
    }();
    return keys;
}

size_t Index(QemFormatKey which) { return static_cast<size_t>(which); }

}  // namespace

// The reference points into the table, so a later QemSetFormatKey for the same key changes what it
// shows.
const QByteArray& QemGetFormatKey(QemFormatKey which) { return Keys()[Index(which)]; }

void QemSetFormatKey(QemFormatKey which, const QByteArray& key)
{
    Keys()[Index(which)] = key.isEmpty() ? QemDefaultFormatKey(which) : key;
}

QByteArray QemDefaultFormatKey(QemFormatKey which) { return QByteArray(kDefaults[Index(which)]); }
