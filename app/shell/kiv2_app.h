#pragma once

#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "platform/core/crt_format.h"

class CMainFrame;
class KivSpeech;
class SpeechVoice;
class ScreenshotKeyFilter;

// The program's single application object. It lives for the whole run and
// owns the main frame; start-up grows here as the shell is built.
class CKiv2App {
public:
    // Set-up mode values of the command line.
    static constexpr int kSetupNone = 0;
    static constexpr int kSetup = 1;
    static constexpr int kForceSetup = 2;
    // Speak flags (the voice's own values): return at once instead of
    // waiting for the text to be spoken; stop what is being spoken first.
    static constexpr int kSpeakAsync = 1;
    static constexpr int kSpeakPurgeBeforeSpeak = 2;
    // Longest text spoken, in UTF-16 units.
    static constexpr int kSpeakCapacity = 4095;

    CKiv2App();
    ~CKiv2App();
    CKiv2App(const CKiv2App&) = delete;
    CKiv2App& operator=(const CKiv2App&) = delete;

    // Brings up the main frame and shows it. false ends the program.
    bool InitInstance();
    // Returns the exit code of the run.
    int ExitInstance();

    CMainFrame* GetMainFrame() const { return mainFrame_.get(); }
    const QString& GetDocExtension() const { return docExtension_; }

    // Name of the program, as its settings and windows know it.
    static QString AppName();

    // A graphical session is reachable: Qt would otherwise abort at start.
    // env holds the relevant variables (QT_QPA_PLATFORM, DISPLAY,
    // WAYLAND_DISPLAY); an empty value counts as unset.
    static bool DisplayAvailable(const QString& qpaPlatform, const QString& display,
                                 const QString& waylandDisplay);

    // --- command line ---
    // The program's arguments as one command-line text: an argument with a
    // blank or a double quote is quoted (inner quotes doubled), so that a
    // document path stays one token.
    static QString CommandLineText(const QStringList& arguments);
    // Reads the program's own switches ("-Setup", "/mkhelp", ...) into the
    // flags below; later switches override earlier ones. Quoted tokens
    // (document paths) are never switches.
    void ParseSwitches(const QString& commandLine);
    // Decides whether an administrator access code opens administrator
    // mode (the code and the administrator file are checked there). Without
    // one, administrator mode stays off. The code is never kept or logged.
    using AdminCheck = std::function<bool(const QString& accessCode)>;
    static void SetAdminCheck(AdminCheck check);
    int GetAdminMode() const { return adminMode_; }
    int GetHelpNamingMode() const { return helpNamingMode_; }
    int GetSetupMode() const { return setupMode_; }

    // --- day log ---
    // Empty: no log. Otherwise "%VAR%" is expanded, the folder created
    // with its parents and given a trailing separator. TEMP and TMP, unset
    // on Linux, stand for the user's private temporary folder.
    void SetLogFolder(const QString& folder);
    const QString& GetLogFolder() const { return logFolder_; }
    // Appends "yyyy/MM/dd hh:mm:ss : text" to "newkivyyyy-MM-dd.log" of the
    // log folder, in code page 932. 1 when the line was written; 0 without
    // a log folder or when the file could not be opened (20 attempts).
    int WriteLogText(const QString& text);
    // printf rules, then WriteLogText.
    template <typename... Args>
    int WriteLog(QStringView format, const Args&... args)
    {
        return WriteLogText(TextFormat(format, args...));
    }

    // --- speech ---
    // Speaks text through the voice (cut at kSpeakCapacity units; empty
    // text with kSpeakPurgeBeforeSpeak only stops the voice). Any thread;
    // one call at a time. Without kSpeakAsync a caller off the interface
    // thread waits until the text is spoken. 0 without a voice, else the
    // voice's result.
    int Speak(const QString& text, int flags);
    // The voice of the desktop's speech service, or none; a test hands in
    // its own. The application keeps it until exit.
    void SetSpeechVoice(std::unique_ptr<SpeechVoice> voice);
    bool HasSpeech() const;

    // --- screenshot key ---
    // The saver the screenshot key calls (the main frame's screenshot);
    // true when a screenshot was saved.
    void SetScreenshotSaver(std::function<bool()> saver);
    ScreenshotKeyFilter* GetScreenshotKeyFilter() const { return screenshotKey_.get(); }

private:
    // Every process-wide hook and service of the libraries, in one place:
    // installed first thing at start-up, removed last at exit.
    static void InstallServices();
    static void RemoveServices();

    std::unique_ptr<CMainFrame> mainFrame_;
    QString docExtension_;

    int adminMode_ = 0;
    int helpNamingMode_ = 0;
    int setupMode_ = kSetupNone;

    QString logFolder_;
    QMutex logMutex_;

    std::unique_ptr<KivSpeech> speech_;
    std::unique_ptr<ScreenshotKeyFilter> screenshotKey_;
};
