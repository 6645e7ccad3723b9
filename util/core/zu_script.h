#pragma once
// Script host: runs JScript procedures for the calculator and for engine
// objects. A caller hands it a script text, calls one procedure by name
// with text arguments and takes the result as text; a failing script gives
// a short error report. Next to it, reading and writing script files,
// optionally scrambled so that the script cannot be read in the file.
//
// JScript runs on Qt's ECMAScript engine with nothing of the host exposed
// (no files, network, processes or windows), and every run has a time
// limit. VBScript has no interpreter on this system: a VBScript host refuses
// its code and its calls with a clear error report.
//
// A script that came inside a data file runs only with the user's consent,
// which the caller gives explicitly; script files are read from local paths
// only, never from the network.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/QJSValue>

class QJSEngine;

class ZuScript {
public:
    static constexpr int kVBScript = 0;
    static constexpr int kJScript = 1;
    // The limit of a run when the setting asks for none (-1, its default).
    static constexpr int kDefaultTimeOutMs = 10000;
    // SaveFile flags.
    static constexpr int kSaveScrambled = 1;
    static constexpr int kSaveUtf8 = 2;
    // The fixed signature in front of a scrambled script.
    static constexpr char kSignature[] = "ZuScript:Scrambled";
    static constexpr int kSignatureLength = 18;
    static constexpr const char* kDefaultKey = "DX-Bolster/Qmf";

    // Where a script text came from.
    enum class Origin {
        Program,   // shipped with the program or written by the user
        DataFile,  // kept inside a data set or an engine object's data
    };

    // Reads `ScriptControl`/`TimeOut` (ms; -1 none) once.
    ZuScript();
    ~ZuScript();
    ZuScript(const ZuScript&) = delete;
    ZuScript& operator=(const ZuScript&) = delete;

    // 0 VBScript, any other value JScript.
    void SetLanguage(int flag);
    int Language() const { return language_; }

    // Replaces the code (all earlier code is removed) and runs its top
    // level. 1 when it was accepted; 0 for a null text, a syntax or run
    // error, a VBScript host, or a data-file script without consent (the
    // error field then holds the report).
    int SetCode(const QString& text, Origin origin = Origin::Program, bool userConsented = false);
    // 0 for an empty name (fields untouched), 1 with the result field set,
    // 2 with the error field set. No script can show user interface here,
    // so allowUserInterface changes nothing.
    int RunProcedure(const QString& name, const QStringList& arguments, bool allowUserInterface);
    // Builds the report of the last failure into the error field (once; the
    // failure is then cleared) and returns the error field.
    QString GetErrorText();

    const QString& Code() const { return code_; }
    const QString& Result() const { return result_; }
    const QString& Error() const { return error_; }
    int TimeOut() const { return timeOut_; }
    void SetTimeOut(int ms) { timeOut_ = ms; }

    // The procedures the code defines, in the order it defines them.
    QStringList Procedures() const { return procedures_; }
    int GetProcedureCount() const { return static_cast<int>(procedures_.size()); }
    QString GetProcedureName(int index) const { return procedures_.value(index); }

    // Reads a script file whole and decodes it (UTF-8 or UTF-16 with their
    // marks, else the 8-bit code page), descrambling it behind the
    // signature. 1 when the file had at least one byte, else 0 with an empty
    // text. Network addresses are refused.
    static int LoadFile(const QString& path, QString& text, int* scrambled = nullptr);
    // Writes under a temporary name beside the target ("calc-.vbs") and
    // moves it over the target; non-zero when the file is in place.
    static int SaveFile(const QString& path, const QString& text, int flags);
    // The scrambling key: setting `ScriptControl`/`ScriptKey`, by default
    // the key every scrambled script has been written with.
    static QByteArray ScriptKey();

private:
    struct Failure {
        bool pending = false;
        QString source;
        qint64 number = 0;
        int line = 0;
        int column = 0;
        QString description;
        QString lineText;
    };
    void FailWith(const QJSValue& thrown, int line);
    void FailTimeOut();
    void Fail(const QString& source, qint64 number, int line, int column, const QString& description);
    int EffectiveTimeOut() const;
    void ListProcedures();

    int timeOut_ = -1;
    int language_ = kVBScript;
    QString code_;
    QString result_;
    QString error_;
    Failure failure_;
    QStringList procedures_;
    QStringList builtins_;  // global names of a fresh engine
    std::unique_ptr<QJSEngine> engine_;
    QJSValue call_;  // declared after the engine: goes before it
};
