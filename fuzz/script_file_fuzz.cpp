// Damaged and scrambled script files never crash the script loader, and a
// script it read saves (scrambled, as UTF-8) and loads again to the same
// text. The first byte picks the file: even, the rest as it is; odd, the
// rest scrambled behind the signature, as the program writes scripts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QtCore/QFile>

#include "fuzz/fuzz_support.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_scrambler.h"
#include "util/core/zu_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const bool settings = [] {
        // No settings file: the default key, as on a fresh installation.
        ZuProfile::SetFileName(fuzz::ScratchDir() + QStringLiteral("/none.ini"));
        return true;
    }();
    (void)settings;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] & 1) {
        const QByteArray key = ZuScript::ScriptKey();
        ZuScrambleEncode(bytes.data(), bytes.size(), key.constData(), static_cast<int>(key.size()));
        bytes.prepend(ZuScript::kSignature, ZuScript::kSignatureLength);
    }
    const QString path =
        fuzz::WriteScratch(QStringLiteral("calc.vbs"), reinterpret_cast<const uint8_t*>(bytes.constData()),
                           static_cast<size_t>(bytes.size()));
    QString text;
    int scrambled = 0;
    if (!ZuScript::LoadFile(path, text, &scrambled)) return 0;
    // A lone surrogate of a damaged UTF-16 file has no UTF-8 form: such a
    // text cannot come back unchanged, and is not asked to.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text[i].isSurrogate()) return 0;
    }
    const QString saved = fuzz::ScratchDir() + QStringLiteral("/saved.vbs");
    if (!ZuScript::SaveFile(saved, text, ZuScript::kSaveScrambled | ZuScript::kSaveUtf8)) {
        std::fprintf(stderr, "a script read could not be saved\n");
        std::abort();
    }
    QString again;
    int scrambledAgain = 0;
    const int loaded = ZuScript::LoadFile(saved, again, &scrambledAgain);
    if ((!text.isEmpty() && !loaded) || again != text || (loaded && !scrambledAgain)) {
        std::fprintf(stderr, "a saved script reads back otherwise:\n--- read\n%s\n--- again\n%s\n",
                     text.toUtf8().constData(), again.toUtf8().constData());
        std::abort();
    }
    QFile::remove(saved);
    return 0;
}
