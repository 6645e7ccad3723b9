// The program's own command-line switches.

#include <vector>

#include "app/shell/admin_file.h"
#include "app/shell/kiv2_app.h"
#include "util/core/zu_str_token.h"

namespace {

CKiv2App::AdminCheck& AdminCheckHook()
{
    static CKiv2App::AdminCheck check;
    return check;
}

bool NeedsQuotes(const QString& argument)
{
    return argument.isEmpty() || argument.contains(u' ') || argument.contains(u'"');
}

}  // namespace

void CKiv2App::SetAdminCheck(AdminCheck check) { AdminCheckHook() = std::move(check); }

QString CKiv2App::CommandLineText(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& argument : arguments) {
        if (!NeedsQuotes(argument)) {
            parts.append(argument);
            continue;
        }
        QString quoted = argument;
        quoted.replace(u'"', QStringLiteral("\"\""));
        parts.append(u'"' + quoted + u'"');
    }
    return parts.join(u' ');
}

void CKiv2App::ParseSwitches(const QString& commandLine)
{
    // The tokenizer works in place on a terminated copy of its own; its
    // position is kept here, not in the tokenizer's shared one, so that
    // nothing points into the copy once it is gone.
    std::vector<char16_t> copy(commandLine.utf16(), commandLine.utf16() + commandLine.size());
    copy.push_back(0);
    static constexpr char16_t kBlank[] = u" ";
    char16_t* position = nullptr;
    int quoted = 0;
    for (char16_t* token = ZuStr::Tokenize(copy.data(), kBlank, &position, &quoted); token;
         token = ZuStr::Tokenize(nullptr, kBlank, &position, &quoted)) {
        if (quoted) continue;  // a document path
        if (token[0] != u'-' && token[0] != u'/') continue;
        const QString name = QString::fromUtf16(token + 1);
        auto is = [&name](const char* word) {
            return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        };
        if (is("Setup") || is("Install")) {
            setupMode_ = kSetup;
        } else if (is("ForceSetup") || is("ForceInstall")) {
            setupMode_ = kForceSetup;
        } else if (is("mkhelp")) {
            helpNamingMode_ = 1;
        } else if (is("Admin")) {
            // The next token is the access code, taken whatever it looks
            // like; without one parsing ends.
            char16_t* code = ZuStr::Tokenize(nullptr, kBlank, &position, &quoted);
            if (!code) break;
            if (code[0] == u'-') ++code;
            QString accessCode = QString::fromUtf16(code);
            for (char16_t* p = code; *p; ++p) *p = 0;
            // The program's own administrator file, unless a check was put
            // in its place.
            const bool granted =
                AdminCheckHook() ? AdminCheckHook()(accessCode) : AdminFile::ProgramLevel(accessCode) > 0;
            if (granted) adminMode_ = 1;
            accessCode.fill(u'\0');
        }
        // "Auto", "Unsetup", "Uninstall" and "dlgbar" are accepted without
        // effect; anything else is ignored.
    }
    // The copy held the access code: clear it before it is freed.
    std::fill(copy.begin(), copy.end(), char16_t(0));
}
