/*
 * Runs JScript code in a Qt JavaScript engine and reports results and errors as text. LoadFile
 * turns a script file into text, SetCode runs that text once in a new engine and lists the
 * functions it defined, and RunProcedure then calls one of them by name. A failure is recorded by
 * Fail and formatted by GetErrorText, using the code kept from SetCode to quote the line. Script
 * runs go under a Watchdog, so an endless loop ends as a time-out error.
 */
#include "util/core/zu_script.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtQml/QJSEngine>
#include <QtQml/QJSValueIterator>

#include "platform/core/code_page.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_scrambler.h"

namespace {

const QString kHostSource = QStringLiteral("ZuScript");
const QString kCompileSource = QStringLiteral("Microsoft JScript compilation error");
const QString kRuntimeSource = QStringLiteral("Microsoft JScript runtime error");

// JScript's numbers for the errors scripts meet most; anything else is an
// exception thrown by the script itself.
qint64 JScriptNumber(const QString& errorName)
{
    // The order of the tests does not matter, but the fallback does: other built-in errors such as
    // RangeError, and thrown values that are no Error object, end up with the last number.
    if (errorName == u"SyntaxError") return 1002;
    if (errorName == u"ReferenceError") return 5009;  // undefined identifier
    if (errorName == u"TypeError") return 5007;       // object expected
    return 5022;                                      // exception thrown and not caught
}

// Interrupts the engine when a run outlives its limit.
class Watchdog {
public:
    // The thread sleeps until the limit passes or the destructor sets done_. Testing done_ in the
    // wait covers false wake-ups and a run that ends before the thread has begun to wait.
    Watchdog(QJSEngine* engine, int ms)
        : thread_([this, engine, ms] {
              std::unique_lock<std::mutex> lock(lock_);
              if (!wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; }))
                  engine->setInterrupted(true);
          })
    {
    }
    // Joining means the thread cannot touch the engine once this object is gone. Code after the
    // enclosing block can therefore read the interrupted flag as final and may destroy the engine.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the rest exists
};

bool IsNetworkAddress(const QString& path)
{
    static const QRegularExpression scheme(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]+:(//|\\\\))"));
    return scheme.match(path).hasMatch();
}

QString ResultText(const QJSValue& v)
{
    // A procedure that returns nothing thus gives an empty text, not the word "undefined".
    // Infinities and NaN skip the number format below and use the engine's own wording.
    if (v.isUndefined() || v.isNull()) return QString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.isNumber()) {
        const double d = v.toNumber();
        // Fifteen digits, as a number variant turns into text: 0.1 + 0.2
        // gives "0.3".
        if (std::isfinite(d)) return QString::number(d, 'g', 15);
    }
    return v.toString();
}

}  // namespace

ZuScript::ZuScript()
    : timeOut_(ZuProfile::GetInt(QStringLiteral("ScriptControl"), QStringLiteral("TimeOut"), -1))
{
}

ZuScript::~ZuScript() = default;

void ZuScript::SetLanguage(int flag) { language_ = flag ? kJScript : kVBScript; }

// A setting of 0 or less, including the -1 used when none is stored, selects the default, so a run
// cannot be left without a limit.
int ZuScript::EffectiveTimeOut() const { return timeOut_ > 0 ? timeOut_ : kDefaultTimeOutMs; }

// Needs code_ to hold the script already, since the quoted line is cut from it. Lines count from
// 1; a line of 0 means unknown and leaves the quote empty. The code is split at line feeds, so a
// carriage return from a CRLF file is removed.
void ZuScript::Fail(const QString& source, qint64 number, int line, int column, const QString& description)
{
    failure_.pending = true;
    failure_.source = source;
    failure_.number = number;
    failure_.line = line;
    failure_.column = column;
    failure_.description = description;
    failure_.lineText.clear();
    const QStringList lines = code_.split(u'\n');
    if (line >= 1 && line <= lines.size()) {
        QString text = lines.at(line - 1);
        if (text.endsWith(u'\r')) text.chop(1);
        failure_.lineText = text;
    }
}

QString ZuScript::GetErrorText()
{
    if (failure_.pending) {
        // The numbers are turned into strings first so that one arg() call fills all six places in
        // a single pass. A "%1" inside a script's own message is then left as it is.
        error_ = QStringLiteral(" %1(%2) Line:%3 Col:%4 %5\r\n    %6")
                     .arg(failure_.source, QString::number(failure_.number), QString::number(failure_.line),
                          QString::number(failure_.column), failure_.description, failure_.lineText);
        // Formatting uses up the failure; later calls return the same stored text until it is
        // replaced or cleared.
        failure_ = Failure();
    }
    return error_;
}

int ZuScript::SetCode(const QString& text, Origin origin, bool userConsented)
{
    code_.clear();
    procedures_.clear();
    // The stored function belongs to the engine, so it is let go before the engine is destroyed.
    call_ = QJSValue();
    engine_.reset();  // all earlier code goes
    failure_ = Failure();
    // Null text just unloads the current script. An empty but non-null text goes on and is run
    // like any other.
    if (text.isNull()) return 0;
    code_ = text;
    if (language_ == kVBScript) {
        Fail(kHostSource, 0, 0, 0,
             QStringLiteral("VBScript cannot be run on this system; only JScript scripts are supported"));
        GetErrorText();
        return 0;
    }
    // Checked before an engine exists, because evaluating a script already runs its top-level
    // code. After a refusal engine_ is empty, so RunProcedure finds no procedure to call.
    if (origin == Origin::DataFile && !userConsented) {
        Fail(kHostSource, 0, 0, 0,
             QStringLiteral("A script that came with data is not run without the user's consent"));
        GetErrorText();
        return 0;
    }
    if (!QCoreApplication::instance()) {
        Fail(kHostSource, 0, 0, 0, QStringLiteral("No application object: scripts cannot run"));
        GetErrorText();
        return 0;
    }

    auto engine = std::make_unique<QJSEngine>();
    // Taken from an engine that has run no script, and kept for later ones, so that ListProcedures
    // can tell the script's functions from the engine's.
    if (builtins_.isEmpty()) {
        QJSValueIterator it(engine->globalObject());
        while (it.hasNext()) {
            it.next();
            builtins_.push_back(it.name());
        }
    }
    // A call goes through a function of the engine's own that catches what
    // the procedure throws (a thrown value would otherwise look like a
    // result); it holds Reflect.apply from before any script ran.
    QJSValue call =
        engine->evaluate(QStringLiteral("(function (apply) { return function (f, a) {"
                                        " try { return { ok: true, v: apply(f, undefined, a) }; }"
                                        " catch (e) { return { ok: false, e: e }; } }; })(Reflect.apply)"));
    QStringList trace;
    QJSValue value;
    {
        // The block ends the watchdog before the interrupted flag is read below; otherwise the
        // limit could still strike after the check.
        Watchdog watchdog(engine.get(), EffectiveTimeOut());
        value = engine->evaluate(text, QStringLiteral("script"), 1, &trace);
    }
    if (engine->isInterrupted()) {
        FailTimeOut();
        return 0;
    }
    // Both tests are needed: a script that does "throw 5" hands back a plain number, and just the
    // filled trace shows that it was thrown.
    if (value.isError() || !trace.isEmpty()) {
        // The stack's first frame reads "function:line:column:file".
        FailWith(value, trace.isEmpty() ? 0 : trace.first().section(u':', 1, 1).toInt());
        return 0;
    }
    // The engine is adopted once the top-level code has finished without error, so RunProcedure
    // never works on a script that stopped halfway.
    engine_ = std::move(engine);
    call_ = call;
    ListProcedures();
    return 1;
}

void ZuScript::ListProcedures()
{
    procedures_.clear();
    QJSValueIterator it(engine_->globalObject());
    while (it.hasNext()) {
        it.next();
        if (it.value().isCallable() && !builtins_.contains(it.name())) procedures_.push_back(it.name());
    }
    // In the order the code defines them.
    auto position = [this](const QString& name) {
        // Matches the name as a whole word and counts "$" as part of names, so "run" is not found
        // inside "runAll" or "$run". The name is escaped because "$" has a meaning of its own in
        // patterns.
        const QRegularExpression word(
            QStringLiteral("(?<![\\w$])%1(?![\\w$])").arg(QRegularExpression::escape(name)),
            QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpressionMatch m = word.match(code_);
        // A name that does not occur in the text, such as one put together at run time, sorts to
        // the end; the stable sort keeps such names in the engine's order.
        return m.hasMatch() ? m.capturedStart() : code_.size();
    };
    std::vector<std::pair<qsizetype, QString>> order;
    for (const QString& name : procedures_) order.emplace_back(position(name), name);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    procedures_.clear();
    for (const auto& entry : order) procedures_.push_back(entry.second);
}

// Returns 1 on success, 2 on a failure whose text GetErrorText then gives, and 0 for an empty
// name, which leaves the previous result and error as they were.
int ZuScript::RunProcedure(const QString& name, const QStringList& arguments, bool allowUserInterface)
{
    (void)allowUserInterface;  // nothing a script can reach here shows anything
    if (name.isEmpty()) return 0;
    result_.clear();
    error_.clear();
    failure_ = Failure();
    if (language_ == kVBScript) {
        Fail(kHostSource, 0, 0, 0,
             QStringLiteral("VBScript cannot be run on this system; only JScript scripts are supported"));
        GetErrorText();
        return 2;
    }
    // Without a loaded script the value is undefined, so a missing engine and a missing function
    // end in the same error.
    QJSValue procedure = engine_ ? engine_->globalObject().property(name) : QJSValue();
    if (!procedure.isCallable()) {
        Fail(kRuntimeSource, 5009, 0, 0, QStringLiteral("'%1' is undefined").arg(name));
        GetErrorText();
        return 2;
    }
    // Arguments arrive in the script as strings: with "2" and "3", a + b gives "23" unless the
    // script converts them.
    QJSValue list = engine_->newArray(static_cast<uint>(arguments.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i)
        list.setProperty(static_cast<quint32>(i), QJSValue(arguments.at(i)));
    QJSValue outcome;
    {
        Watchdog watchdog(engine_.get(), EffectiveTimeOut());
        outcome = call_.call({procedure, list});
    }
    if (engine_->isInterrupted()) {
        // The flag stays set until it is cleared, and this engine is kept for further calls;
        // SetCode has no need of this because it drops an interrupted engine.
        engine_->setInterrupted(false);
        FailTimeOut();
        return 2;
    }
    // An Error returned here did not pass through the wrapper's catch, so it has no "ok" or "e"
    // property to read.
    if (outcome.isError()) {
        FailWith(outcome, 0);
        return 2;
    }
    if (!outcome.property(QStringLiteral("ok")).toBool()) {
        FailWith(outcome.property(QStringLiteral("e")), 0);
        return 2;
    }
    result_ = ResultText(outcome.property(QStringLiteral("v")));
    return 1;
}

void ZuScript::FailTimeOut()
{
    Fail(kHostSource, 1460, 0, 0,
         QStringLiteral("The script ran longer than its time limit of %1 ms").arg(EffectiveTimeOut()));
    GetErrorText();
}

// Error objects supply their name, message and line, and their own line wins over the one passed
// in. Any other thrown value, such as a string, is reported through its text with the passed line,
// where 0 means unknown.
void ZuScript::FailWith(const QJSValue& thrown, int line)
{
    if (thrown.isError()) {
        const QString name = thrown.property(QStringLiteral("name")).toString();
        const int at = thrown.property(QStringLiteral("lineNumber")).toInt();
        Fail(name == u"SyntaxError" ? kCompileSource : kRuntimeSource, JScriptNumber(name),
             at > 0 ? at : line, 0, thrown.property(QStringLiteral("message")).toString());
    } else {
        Fail(kRuntimeSource, JScriptNumber(QString()), line, 0, thrown.toString());
    }
    GetErrorText();
}

int ZuScript::LoadFile(const QString& path, QString& text, int* scrambled)
{
    // Both outputs are reset first, so a failed load cannot leave an earlier script in the
    // caller's hands.
    text.clear();
    if (scrambled) *scrambled = 0;
    if (path.isEmpty() || IsNetworkAddress(path)) return 0;
    std::unique_ptr<CFile> file = ZuFile::OpenRead(path);
    if (!file) return 0;
    QByteArray bytes;
    try {
        char buffer[65536];
        for (;;) {
            const unsigned n = file->Read(buffer, sizeof buffer);
            if (n == 0) break;
            bytes.append(buffer, n);
        }
    } catch (const CFileException&) {
        return 0;
    }
    if (bytes.isEmpty()) return 0;
    // A file that holds the signature and nothing more is read as plain text, since there would be
    // no bytes left to decode.
    if (bytes.size() > kSignatureLength && bytes.startsWith(QByteArrayView(kSignature, kSignatureLength))) {
        // The signature goes first because SaveFile adds it after scrambling; the key stream has
        // to start at the byte that follows it.
        bytes.remove(0, kSignatureLength);
        const QByteArray key = ScriptKey();
        ZuScrambleDecode(bytes.data(), bytes.size(), key.constData(), static_cast<int>(key.size()));
        if (scrambled) *scrambled = 1;
    }
    // The decoders below stop at a zero: one byte for the 8-bit forms, two for UTF-16. The text
    // therefore also ends at a zero inside the file.
    bytes.append(2, '\0');
    // The byte order mark is tested after decoding, because SaveFile scrambles it together with
    // the text.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.constData() + 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        std::u16string units;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            // Low byte first: 0x41 0x00 gives "A". Going through uint8_t keeps bytes from 0x80 up
            // from being sign-extended into the high half.
            const char16_t c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                     (static_cast<uint8_t>(bytes[i + 1]) << 8));
            if (c == 0) break;
            units.push_back(c);
        }
        text = QString::fromStdU16String(units);
    } else {
        text = CodePage::Decode(CodePage::kOemCp, QByteArrayView(bytes.constData()));
    }
    return 1;
}

int ZuScript::SaveFile(const QString& path, const QString& text, int flags)
{
    QString name, extension;
    ZuPath::Split(path, nullptr, nullptr, &name, &extension);
    // A path with neither a name nor an extension names no file and is refused before anything is
    // created.
    if (name.isEmpty() && extension.isEmpty()) return 0;
    QByteArray bytes = (flags & kSaveUtf8) ? QByteArray("\xEF\xBB\xBF") + text.toUtf8()
                                           : CodePage::Encode(CodePage::kOemCp, text);
    if (flags & kSaveScrambled) {
        const QByteArray key = ScriptKey();
        ZuScrambleEncode(bytes.data(), bytes.size(), key.constData(), static_cast<int>(key.size()));
        // Added after scrambling so that it stays readable; LoadFile recognises a scrambled script
        // by it.
        bytes.prepend(kSignature, kSignatureLength);
    }
    // The file class writes a temporary of its own and renames it over the
    // script only when Close has flushed it.
    std::unique_ptr<ZuFile> file = ZuFile::CreateDefault(path);
    if (!file) return 0;
    try {
        file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
        // Inside the try because finishing the file can fail as well as writing it. Either way
        // Abort runs and the result is 0.
        file->Close();
    } catch (const CFileException&) {
        file->Abort();
        return 0;
    }
    return 1;
}

QByteArray ZuScript::ScriptKey()
{
    const QString key = ZuProfile::GetString(QStringLiteral("ScriptControl"), QStringLiteral("ScriptKey"),
                                             QString::fromLatin1(kDefaultKey));
    // An empty setting counts as none and falls back to the default. The key is used as code page
    // bytes, so a scrambled script loads correctly only while the setting and the code page give
    // the same bytes as when it was saved.
    return CodePage::Encode(CodePage::kAcp, key.isEmpty() ? QString::fromLatin1(kDefaultKey) : key);
}
