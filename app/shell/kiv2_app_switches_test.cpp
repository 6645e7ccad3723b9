/*
 * Feeds literal command lines to the switch parser and reads the outcome back through the
 * application's getters, then checks that quoted command-line text survives a round trip. The
 * application objects are never started, just parsed into. The administrator check is process-wide
 * rather than part of an object, so the tests that install one put an empty check back at their
 * end.
 */
#include <gtest/gtest.h>

#include "app/shell/kiv2_app.h"

namespace {

struct SwitchCase {
    const char* line;
    int setup;
    int mkhelp;
    std::vector<QString> codes;  // what reached the administrator check
};

}  // namespace

TEST(CKiv2AppSwitches, FlagsFromCommandLine)
{
    const SwitchCase cases[] = {
        {"", 0, 0, {}},
        {"-Setup", 1, 0, {}},
        {"/install", 1, 0, {}},
        {"-FORCESETUP", 2, 0, {}},
        {"/ForceInstall -Setup", 1, 0, {}},  // later switches override earlier ones
        {"-Setup -ForceInstall", 2, 0, {}},
        {"-mkhelp -Auto -Unsetup /Uninstall -dlgbar -whatever", 0, 1, {}},
        {"Setup setup", 0, 0, {}},  // no prefix: not a switch
        {"\"-Setup\"", 0, 0, {}},   // quoted: a document, never a switch
        {"\"/home/u/My Charts/01.kiv\" -Setup", 1, 0, {}},
        {"/admin 1234", 0, 0, {"1234"}},
        {"-ADMIN -1234", 0, 0, {"1234"}},  // one leading '-' of the code dropped
        {"-Admin --x", 0, 0, {"-x"}},
        {"-Admin wrong -Setup", 1, 0, {"wrong"}},  // the wrong code is consumed
        {"-Admin -Setup", 0, 0, {"Setup"}},        // whatever follows is the code
        {"-Setup -Admin", 1, 0, {}},               // last token: nothing, parsing ends
        {"-Admin", 0, 0, {}},
        {"  -Setup   -mkhelp  ", 1, 1, {}},
    };
    for (const SwitchCase& c : cases) {
        // A fresh list for each case, declared before the check that captures it by reference,
        // keeps the codes of one line out of the next.
        std::vector<QString> seen;
        CKiv2App::SetAdminCheck([&seen](const QString& code) {
            seen.push_back(code);
            // Refusing the code keeps administrator mode at 0, so the cases measure just what the
            // parser handed over.
            return false;
        });
        CKiv2App app;
        app.ParseSwitches(QString::fromUtf8(c.line));
        EXPECT_EQ(app.GetSetupMode(), c.setup) << c.line;
        EXPECT_EQ(app.GetHelpNamingMode(), c.mkhelp) << c.line;
        EXPECT_EQ(app.GetAdminMode(), 0) << c.line;
        EXPECT_EQ(seen, c.codes) << c.line;
    }
    CKiv2App::SetAdminCheck({});
}

TEST(CKiv2AppSwitches, AdministratorModeOnlyThroughTheCheck)
{
    {
        CKiv2App app;
        app.ParseSwitches(QStringLiteral("-Admin secret"));
        EXPECT_EQ(app.GetAdminMode(), 0);  // no check, no administrator file: stays off
    }
    CKiv2App::SetAdminCheck([](const QString& code) { return code == u"secret"; });
    for (const char* line : {"-Admin secret", "/admin -secret"}) {
        CKiv2App app;
        app.ParseSwitches(QString::fromUtf8(line));
        EXPECT_EQ(app.GetAdminMode(), 1) << line;
    }
    // A new object is needed here: parsing can set administrator mode to 1 but does not set it
    // back to 0.
    CKiv2App app;
    app.ParseSwitches(QStringLiteral("-Admin other"));
    EXPECT_EQ(app.GetAdminMode(), 0);
    CKiv2App::SetAdminCheck({});
}

TEST(CKiv2AppSwitches, CommandLineTextKeepsArgumentsWhole)
{
    const QStringList args = {QStringLiteral("-Setup"), QStringLiteral("/home/u/My Charts/01.kiv"),
                              QStringLiteral("say \"hi\""), QString()};
    const QString line = CKiv2App::CommandLineText(args);
    // Inner quotes are doubled, so say "hi" becomes "say ""hi""", and the empty argument becomes a
    // bare pair of quotes instead of vanishing.
    EXPECT_EQ(line, QStringLiteral("-Setup \"/home/u/My Charts/01.kiv\" \"say \"\"hi\"\"\" \"\""));
    CKiv2App app;
    app.ParseSwitches(line);
    EXPECT_EQ(app.GetSetupMode(), 1);
}
