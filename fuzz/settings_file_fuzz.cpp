// Damaged settings files never crash the .ini reader or the settings
// store's value decoders. The bytes are the file; every section and key is
// read back as text, number, double, colour, font, bytes and long text,
// then one value is written so that the file is rewritten in its encoding.

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/core/profile_file.h"
#include "util/core/zu_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteScratch(QStringLiteral("settings.ini"), data, size);
    char16_t buffer[64];
    ProfileFile::GetString(QString(), QString(), QString(), buffer, 64, file);
    const QStringList sections = ProfileFile::SectionNames(file);
    int budget = 64;  // keeps one input to a few hundred reads
    for (const QString& section : sections) {
        ProfileFile::GetString(section, QString(), QString(), buffer, 16, file);
        for (const QString& key : ProfileFile::KeyNames(section, file)) {
            if (--budget < 0) break;
            ProfileFile::GetString(section, key, QStringLiteral("d"), buffer, 7, file);
            ProfileFile::GetInt(section, key, 5, file);
            ZuProfile::GetInt64(section, key, 7, file);
            ZuProfile::GetDouble(section, key, 0.5, file);
            ZuProfile::GetColor(section, key, 0, file);
            LOGFONTW font{};
            ZuProfile::GetFont(font, section, key, LOGFONTW{}, file);
            uint8_t bytes[24];
            ZuProfile::GetBinary(section, key, bytes, sizeof bytes, file);
            ZuProfile::GetText(section, key, (budget & 1) != 0, QString(), file);
        }
    }
    ProfileFile::WriteString(sections.isEmpty() ? QStringLiteral("S") : sections.front(), QStringLiteral("k"),
                             QStringLiteral("v \u00e9\u65e5"), file);
    ProfileFile::ReadDecoded(file);
    return 0;
}
