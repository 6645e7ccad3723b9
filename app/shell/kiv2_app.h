#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class CMainFrame;

// The program's single application object. It lives for the whole run and
// owns the main frame; start-up grows here as the shell is built.
class CKiv2App {
public:
    CKiv2App();
    ~CKiv2App();
    CKiv2App(const CKiv2App&) = delete;
    CKiv2App& operator=(const CKiv2App&) = delete;

    // Brings up the main frame and shows it. false ends the program.
    bool InitInstance();
    // Returns the exit code of the run.
    int ExitInstance();

    CMainFrame* GetMainFrame() const { return m_mainFrame.get(); }
    const QString& GetDocExtension() const { return m_docExtension; }

    // Name of the program, as its settings and windows know it.
    static QString AppName();

    // A graphical session is reachable: Qt would otherwise abort at start.
    // env holds the relevant variables (QT_QPA_PLATFORM, DISPLAY,
    // WAYLAND_DISPLAY); an empty value counts as unset.
    static bool DisplayAvailable(const QString& qpaPlatform, const QString& display,
                                 const QString& waylandDisplay);

private:
    // Every process-wide hook and service of the libraries, in one place:
    // installed first thing at start-up, removed last at exit.
    static void InstallServices();
    static void RemoveServices();

    std::unique_ptr<CMainFrame> m_mainFrame;
    QString m_docExtension;
};
