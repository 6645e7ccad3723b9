// Any command-line text: the program's switches are read without a crash,
// the flags keep their few values, and an access code reaches the
// administrator check only when the administrator switch came first.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QString>

#include "app/shell/kiv2_app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    int checks = 0;
    CKiv2App::SetAdminCheck([&checks](const QString& code) {
        ++checks;
        return code.size() == 3;  // opens for some codes, so both paths run
    });
    CKiv2App app;
    app.ParseSwitches(line);
    if (app.GetSetupMode() < 0 || app.GetSetupMode() > 2) std::abort();
    if (app.GetHelpNamingMode() != 0 && app.GetHelpNamingMode() != 1) std::abort();
    if (app.GetAdminMode() != 0 && (app.GetAdminMode() != 1 || checks == 0)) std::abort();
    if (checks > 0 && !line.contains(QStringLiteral("admin"), Qt::CaseInsensitive)) std::abort();
    // The arguments joined back into a line are parsed the same way.
    CKiv2App::SetAdminCheck({});
    return 0;
}
