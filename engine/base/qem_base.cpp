/*
 * Keeps an engine object's state in memory and the rules for changing it. The key pair accessors
 * store text and end in the same two pair-array functions, so they share one treatment of null and
 * empty keys. Path users, the file lock included, go through GetPathName, which yields nothing for
 * an untitled object. Script changes run through SetModified, which draws a serial from one
 * process-wide counter; key pairs, memo, blobs, named texts and times are stored without marking
 * the object modified. The link to a project is only an id, so GetProject answers null until a
 * lookup is installed.
 */
#include "engine/base/qem_base.h"

#include <sys/file.h>

#include <algorithm>
#include <climits>

#include <cstring>
#include <ctime>

#include <QtCore/QRegularExpression>

#include "engine/base/qem_format_keys.h"
#include "engine/base/qem_sign.h"
#include "platform/core/code_page.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_nibble.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_object.h"

namespace {

// Shared by all objects. SetModified raises it before use, so the first serial is 1 and an object
// with serial 0 has not been marked modified yet.
uint64_t g_changeCounter = 0;
QemBase::ProjectLookup g_projectLookup = nullptr;

// Stands for "no such key" in GetSecureKeyPair, which has to tell a missing pair from one stored
// with an empty value.
const QString kSecureDefault = QStringLiteral("@ @");

// OLE dates count days from 30 December 1899, and 1970-01-01 is day 25569. 43200 seconds, half a
// day, gives 25569.5. No time zone is applied.
double UnixToOleDate(int64_t t) { return static_cast<double>(t) / 86400.0 + 25569.0; }

// The leading decimal integer, as the C library reads one; 0 without digits.
int LeadingInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    // Only one sign is taken: "--5" stops at the second '-' and gives 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        // Capping at 2^31 on every digit keeps v * 10 far inside 64 bits however long the text is.
        // The cap is one above INT32_MAX so that a negated value can still reach INT32_MIN; the
        // final clamp trims the positive side.
        if (v > 0x80000000LL) v = 0x80000000LL;
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Successive tokens as the C library's tokenizer gives them, each call with
// its own delimiters.
class Tokens {
public:
    explicit Tokens(const QString& text) : text_(text) {}
    // Leading delimiters are skipped as a run, so empty fields vanish: "1,,3" split at commas
    // gives "1" and "3". When nothing is left the result is false and `token` keeps its old
    // content.
    bool Next(const QString& delimiters, QString& token)
    {
        while (at_ < text_.size() && delimiters.contains(text_[at_])) ++at_;
        if (at_ >= text_.size()) return false;
        const qsizetype start = at_;
        while (at_ < text_.size() && !delimiters.contains(text_[at_])) ++at_;
        token = text_.mid(start, at_ - start);
        if (at_ < text_.size()) ++at_;  // the delimiter that ended it
        return true;
    }

private:
    QString text_;
    qsizetype at_ = 0;
};

// Refuses empty names and names that begin with a control character. Setters and getters of named
// blobs and texts share this test, so a refused name is neither stored nor looked up.
bool ValidName(const QString& name) { return !name.isEmpty() && name[0].unicode() >= 32; }

}  // namespace

// --- pair arrays ---

QString NormalizeKeyName(const QString& key) { return key.endsWith(u'=') ? key.left(key.size() - 1) : key; }

// Names match exactly, case included, and the first match wins. The default serves only a key that
// is not there: a pair with an empty value returns that empty value, and a null or empty key
// returns an empty string even when a default is given.
QString FindKeyPairValue(const QString* key, const QemKeyPairArray& pairs, const QString* defaultValue)
{
    if (!key || key->isEmpty()) return {};
    for (const QemKeyPair& pair : pairs) {
        if (pair.Key == *key) return pair.Value;
    }
    return defaultValue ? *defaultValue : QString();
}

bool SetKeyPairValue(const QString* key, const QString* value, QemKeyPairArray& pairs)
{
    // Two calls empty the whole array: a null key, whatever the value, and an empty key with a
    // null value. An empty key with a value is refused below.
    if (!key || (key->isEmpty() && !value)) {
        pairs.clear();
        return true;
    }
    if (key->isEmpty()) return false;
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        if (it->Key != *key) continue;
        if (value)
            it->Value = *value;
        else
            pairs.erase(it);
        // Leaving at once matters after the erase, which invalidates the iterator. It also means
        // that only the first pair of that name is touched.
        return true;
    }
    // Removing a key that is not there changes nothing and still counts as success.
    if (value) pairs.push_back({*key, *value});
    return true;
}

// --- object ---

QemBase::QemBase() { times_[0] = UnixToOleDate(static_cast<int64_t>(std::time(nullptr))); }

// Defined here and not in the header, because the header only forward-declares the classes these
// pointers own and deleting them needs the full types.
QemBase::~QemBase()
{
    lockFile_.reset();
    xmlObject_.reset();
    stamps_.reset();
}

std::unique_ptr<QemBase> QemBase::CreateObject() { return std::make_unique<QemBase>(); }

uint64_t QemBase::ChangeCounter() { return g_changeCounter; }

void QemBase::SetProjectLookup(ProjectLookup lookup) { g_projectLookup = lookup; }

// The id is resolved anew on each call, so no pointer to a project is kept here that could outlive
// it. Id 0 means no project.
QemMgr* QemBase::GetProject() const
{
    if (projectId_ == 0 || !g_projectLookup) return nullptr;
    return g_projectLookup(projectId_).project;
}

QemBase* QemBase::GetProjectObject() const
{
    if (projectId_ == 0 || !g_projectLookup) return nullptr;
    return g_projectLookup(projectId_).object;
}

// Copies the id as it is now; a later change of the project's id is not followed. The field is set
// directly, so an override of SetProjectId is not called.
void QemBase::SetProject(QemBase* project) { projectId_ = project ? project->GetId() : 0; }

// Works on the text alone and never looks at the disk. "C:\a\.\b\..\c\" has root "C:", parts a and
// c, and comes out as "C:\a\c\".
QString QemBase::CanonicalizePath(const QString& path)
{
    // Keep the root part (drive, UNC server and share, or a leading
    // separator), then fold the components after it.
    QString p = path;
    qsizetype rootEnd = 0;
    if (p.startsWith(u"\\\\") || p.startsWith(u"//")) {
        int seps = 0;
        rootEnd = 2;
        while (rootEnd < p.size() && seps < 2) {
            if (p[rootEnd] == u'\\' || p[rootEnd] == u'/') ++seps;
            // The second separator stays outside the root: "\\srv\share\x" splits into
            // "\\srv\share" and "\x", so the rest counts as absolute and gets its separator back.
            if (seps < 2) ++rootEnd;
        }
    } else if (p.size() >= 2 && p[1] == u':') {
        rootEnd = 2;
    }
    QString root = p.left(rootEnd);
    QString rest = p.mid(rootEnd);
    // One separator is used for the whole result. '/' is chosen only when the rest contains it and
    // there is no backslash anywhere; mixed paths come out with backslashes.
    const QChar sep = rest.contains(u'\\') || root.contains(u'\\') || !rest.contains(u'/') ? u'\\' : u'/';
    const bool absolute = !rest.isEmpty() && (rest[0] == u'\\' || rest[0] == u'/');
    const bool trailing = rest.size() > 1 && (rest.back() == u'\\' || rest.back() == u'/');
    std::vector<QString> parts;
    for (const QString& part :
         rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        if (part == u"..") {
            // A ".." removes the part before it. With nothing left to remove it is dropped below a
            // root, but kept in a plain relative path: "a\..\..\x" becomes "..\x", while "\..\x"
            // becomes "\x".
            if (!parts.empty() && parts.back() != u"..")
                parts.pop_back();
            else if (!absolute && root.isEmpty())
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    QString out = root;
    if (absolute) out += sep;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    // Without the check for parts, "\a\..\" would end as two separators instead of one.
    if (trailing && !parts.empty()) out += sep;
    return out;
}

QString QemBase::GetPathName()
{
    if (IsUntitled()) return {};
    // An internet address is no folder path: folding would merge its "//".
    const bool address = path_.startsWith(u"http://", Qt::CaseInsensitive) ||
                         path_.startsWith(u"https://", Qt::CaseInsensitive) ||
                         path_.startsWith(u"ftp://", Qt::CaseInsensitive);
    // Paths that begin with a dot are returned as stored, unfolded.
    if (!path_.isEmpty() && !path_.startsWith(u'.') && !address) {
        const QString canonical = CanonicalizePath(path_);
        // The folded form replaces the stored path, which is why this getter is not const. A
        // result of 2048 characters or more is not taken over.
        if (canonical.size() < 2048) path_ = canonical;
    }
    return path_;
}

void QemBase::SetPathName(const QString* path)
{
    // The test applies only when a path is already set. An object without one accepts any name, a
    // work copy's included.
    if (path && !path->isEmpty() && !path_.isEmpty()) {
        QString name;
        ZuPath::Split(*path, nullptr, nullptr, &name, nullptr);
        // Numbered work copies ("name~bk~.ext") never become an object's path.
        if (name.size() > 4 && name.endsWith(QStringLiteral("~bk~"))) return;
    }
    path_ = path ? *path : QString();
    SetUntitled(path_.isEmpty() ? 1 : 0);
}

// Writes path_ directly, so neither the work copy test nor the untitled flag of SetPathName comes
// into play. Without a current path or a base nothing changes.
void QemBase::MakePathAbsolute(const QString* base)
{
    const QString current = GetPathName();
    if (current.isEmpty() || !base || base->isEmpty()) return;
    path_ = ZuPath::MakeAbsolute(current, *base);
}

void QemBase::MakePathRelative(const QString* base)
{
    const QString current = GetPathName();
    if (current.isEmpty() || !base || base->isEmpty()) return;
    path_ = ZuPath::MakeRelative(*base, true, current, false);
}

// Sets the modified mark itself instead of calling SetModified: no new serial or change time is
// given, and the mark is set even while modifications are suppressed, though IsModified hides it
// until then.
void QemBase::SetTitle(const QString* title)
{
    if (title && !title->isEmpty()) {
        if (*title == title_) return;
        title_ = *title;
        modified_ = 1;
    } else if (!title_.isEmpty()) {
        title_.clear();
        modified_ = 1;
    }
}

int QemBase::GetPasswordA(char* buffer, int size) const
{
    if (!buffer || size < 1) return 0;
    // Terminated before any check that can fail, so a caller who ignores the result still finds an
    // empty string.
    buffer[0] = 0;
    if (password_.isEmpty()) return 0;
    const QByteArray bytes = CodePage::Encode(CodePage::kAcp, password_);
    // The length is counted in encoded bytes, not characters, and the terminator needs room too: 7
    // bytes require a size of 8. A password that does not fit is not cut short.
    if (bytes.size() + 1 > size) return 0;
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    buffer[bytes.size()] = 0;
    return static_cast<int>(bytes.size());
}

void QemBase::SetPassword(const QString* password, int mode)
{
    password_ = (password && !password->isEmpty()) ? *password : QString();
    passwordMode_ = mode;
}

void QemBase::SetUntitled(int flag)
{
    // Has to come before the flag is set: LockEx asks GetPathName, which returns nothing for an
    // untitled object, and would leave before giving up the lock file.
    if (flag) Unlock();
    untitled_ = flag;
}

bool QemBase::SetFileStamp(const QString* path)
{
    if (!path) {
        stampTime_ = 0;
        stampName_.clear();
        return true;
    }
    FILETIME time{};
    // When the time cannot be read, the previous stamp stays in force.
    if (!ZuPath::GetWriteTime(*path, &time)) return false;
    stampTime_ = static_cast<int64_t>(FileTimeToU64(time));
    stampName_ = *path;
    return true;
}

// True only for a strictly later write time on the stamped file. No stamp, another path (case
// ignored) and an unreadable time all answer false.
bool QemBase::IsFileChanged(const QString& path) const
{
    if (stampTime_ == 0 || stampName_.isEmpty()) return false;
    if (stampName_.compare(path, Qt::CaseInsensitive) != 0) return false;
    FILETIME time{};
    if (!ZuPath::GetWriteTime(path, &time)) return false;
    return static_cast<int64_t>(FileTimeToU64(time)) > stampTime_;
}

void QemBase::SetModified(bool flag)
{
    // Suppression blocks clearing the mark as well as setting it.
    if (suppressModified_) return;
    modified_ = flag ? 1 : 0;
    if (flag) {
        // Each call with true takes a new serial, even if the object is already modified, so
        // comparing serials reveals changes made after the first.
        changeSerial_ = ++g_changeCounter;
        SetTimeStamp(0);
    }
}

// A time of 0 stands for the current time.
void QemBase::SetTimeStamp(int64_t time)
{
    changeTime_ = time ? time : static_cast<int64_t>(std::time(nullptr));
}

bool QemBase::SetShowable(uint8_t level, int flag)
{
    if (!HasAccessLevel1(level)) return false;
    // The stored bits are prohibitions: bit 0 set means hidden, bit 1 set means not editable.
    // Zero, the initial value, therefore forbids nothing.
    accessFlags_ = flag ? (accessFlags_ & ~1) : (accessFlags_ | 1);
    return true;
}

bool QemBase::SetEditable(uint8_t level, int flag)
{
    if (!HasAccessLevel2(level)) return false;
    accessFlags_ = flag ? (accessFlags_ & ~2) : (accessFlags_ | 2);
    return true;
}

// Replaces all bits at once. A caller below the level gets no sign of refusal.
void QemBase::SetAccessFlags(uint8_t level, int flags)
{
    if (HasAccessLevel3(level)) accessFlags_ = flags;
}

// A missing file counts as success here; callers that must know whether a lock is really held use
// LockEx.
bool QemBase::Lock(int mode) { return LockEx(mode) != QemLockResult::Failed; }

QemLockResult QemBase::LockEx(int mode)
{
    const QString path = GetPathName();
    if (path.isEmpty() || mode < 0 || mode > 2) return QemLockResult::Failed;
    // The object's own earlier lock must go first, because flock treats separate opens of a file
    // as rivals even within one process. The price is that a failed attempt leaves the object with
    // no lock at all.
    lockFile_.reset();
    lockMode_ = 0;
    if (mode == 0) return QemLockResult::Locked;

    // Share-deny opens stand as advisory locks on the open file: exclusive
    // for "others may not read", shared for "others may not write".
    auto file = ZuFile::OpenReadShare(path, 2);
    // Both modes begin with the exclusive lock, so a mode 1 request also fails while another
    // holder has only a shared one. LOCK_NB makes a busy file fail at once instead of waiting.
    if (file && flock(file->Handle(), LOCK_EX | LOCK_NB) == 0) {
        if (mode == 1) {
            // The exclusive lock has to be released before the reopened file can get its shared
            // one. If that second step fails, the empty pointer leads to the failure results
            // below.
            file.reset();
            file = ZuFile::OpenReadShare(path, 1);
            if (!file || flock(file->Handle(), LOCK_SH | LOCK_NB) != 0) file.reset();
        }
        if (file) {
            lockFile_ = std::move(file);
            lockMode_ = mode;
            return QemLockResult::Locked;
        }
    }
    if (ZuPath::FileExists(path)) {
        // The wanted mode is remembered though nothing is held: GetLockMode(0) still reports 0,
        // GetLockMode(1) reports this mode.
        lockMode_ = mode;
        return QemLockResult::Failed;
    }
    return QemLockResult::NoFile;
}

// The list is created by the first stamp, so GetEditStamps returns null before that.
void QemBase::AddEditStamp(int64_t time, bool forceNew)
{
    if (!stamps_) stamps_ = std::make_unique<QemSignArray>();
    stamps_->AddStamp(time, forceNew);
}

void QemBase::SetEditStamps(const QemSignArray& stamps)
{
    // The copy is complete before the old list is released, so passing the object's own list works
    // too.
    auto copy = std::make_unique<QemSignArray>();
    copy->CopyFrom(stamps);
    stamps_ = std::move(copy);
}

int QemBase::ReadBinary(CFile*, int*, ZuProgress*) { return 0; }
int QemBase::WriteBinary(CFile*, int*, ZuProgress*) { return 0; }
void QemBase::OnXmlChildBegin(ZuXmlElement*, QemBaseParser*) {}
int QemBase::ReadXmlElement(ZuXmlElement*, QemBaseParser*) { return 1; }
void QemBase::OnXmlChildEnd(ZuXmlElement*, QemBaseParser*) {}
void QemBase::OnXmlLoaded(QemBaseParser*) {}
int QemBase::WriteXml(ZuXmlWriter*, int, ZuProgress*) { return 0; }

// --- key pairs ---

QString QemBase::GetKeyPair(const QString& key, const QString* defaultValue) const
{
    return FindKeyPairValue(&key, keyPairs_, defaultValue);
}

bool QemBase::SetKeyPair(const QString* key, const QString* value)
{
    return SetKeyPairValue(key, value, keyPairs_);
}

int QemBase::GetKeyPairInt(const QString& key, int defaultValue) const
{
    const QString value = GetKeyPair(key);
    // The default covers a missing or empty value only; text without digits, such as "abc", gives
    // 0.
    return value.isEmpty() ? defaultValue : LeadingInt(value);
}

void QemBase::SetKeyPairInt(const QString& key, int value) { SetKeyPair(key, QString::number(value)); }

double QemBase::GetKeyPairDouble(const QString& key, double defaultValue) const
{
    const QString value = GetKeyPair(key);
    if (value.isEmpty()) return defaultValue;
    Tokens tokens(value);
    QString first, second;
    if (!tokens.Next(QStringLiteral("()"), first)) return defaultValue;
    // The exact bytes in brackets win over the rounded decimal text.
    if (tokens.Next(QStringLiteral("()"), second) && ZuStr::DecodeNibbles(second, nullptr) == 8) {
        // The length was checked first with no buffer given, so the eight bytes fill this array
        // exactly.
        uint8_t bytes[8];
        ZuStr::DecodeNibbles(second, bytes);
        double v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
    // Reached for plain text such as "2.5" and for brackets that do not hold eight bytes.
    return ZuStr::ToDouble(first);
}

// Writes decimal text followed by the value's raw bytes in brackets. Fifteen digits cannot tell
// 0.1 + 0.2 from 0.3; the bytes can, so a reread value is bit for bit the same.
void QemBase::SetKeyPairDouble(const QString& key, double value)
{
    QString letters;
    ZuStr::EncodeNibbles(&value, 8, letters, 0);
    SetKeyPair(key, ZuStr::FormatDouble(value, 15) + u'(' + letters + u')');
}

COLORREF QemBase::GetKeyPairColor(const QString& key, COLORREF defaultValue) const
{
    const QString value = GetKeyPair(key);
    Tokens tokens(value);
    QString r, g, b;
    // The first delimiter set holds the letters R, G and B, which skips the whole prefix:
    // "RGB(255,128,0)" gives 255, 128 and 0, and a bare "10,20,30" reads as well. Fewer than three
    // parts, as in "RGB(1,,3)", give the default.
    if (!tokens.Next(QStringLiteral("RGB(,)"), r) || !tokens.Next(QStringLiteral("(,)"), g) ||
        !tokens.Next(QStringLiteral("(,)"), b))
        return defaultValue;
    return RGB(LeadingInt(r), LeadingInt(g), LeadingInt(b));
}

void QemBase::SetKeyPairColor(const QString& key, COLORREF color)
{
    SetKeyPair(
        key,
        QStringLiteral("RGB(%1,%2,%3)").arg(GetRValue(color)).arg(GetGValue(color)).arg(GetBValue(color)));
}

QString QemBase::GetSecureKeyPair(const QString& key, const QString* defaultValue) const
{
    const QString value = GetKeyPair(key, &kSecureDefault);
    if (value == kSecureDefault) return defaultValue ? *defaultValue : QString();
    QString out;
    ZuStr::UnscrambleLetters(out, value, QemGetFormatKey(QemFormatKey::SecureKeyPair).constData());
    return out;
}

// Uses the same format key as GetSecureKeyPair; changing it on one side only would make stored
// values unreadable.
void QemBase::SetSecureKeyPair(const QString& key, const QString& value)
{
    QString letters;
    ZuStr::ScrambleToLetters(letters, value, QemGetFormatKey(QemFormatKey::SecureKeyPair).constData());
    SetKeyPair(key, letters);
}

// Keeps the pair and its memo text in step. For key "Scale=" and value "2" the pair is named
// "Scale", while the memo gets the line "Scale=2", so the '=' has to come with the key. A null
// value removes both.
void QemBase::SetKeyPairNormalized(const QString& key, const QString* value)
{
    const QString name = NormalizeKeyName(key);
    SetKeyPair(&name, value);
    // An empty search text is found at position 0 even in an empty memo, so without this test the
    // loop would never end.
    if (!key.isEmpty()) {
        for (qsizetype at; (at = memo_.indexOf(key)) >= 0;) {
            qsizetype end = at;
            while (end < memo_.size() && memo_[end] != u'\r' && memo_[end] != u'\n') ++end;
            while (end < memo_.size() && (memo_[end] == u'\r' || memo_[end] == u'\n')) ++end;
            memo_.remove(at, end - at);
        }
    }
    if (value) memo_ += key + *value + QStringLiteral("\r\n");
}

// --- blobs and texts ---

void QemBase::SetBlob(int32_t id, std::unique_ptr<ZuMemFile> file) { blobs_[id] = std::move(file); }

// Rewinds on every call, so all users of a blob share one read position. The object keeps
// ownership, and the pointer dies when the same id is set again.
ZuMemFile* QemBase::GetBlob(int32_t id) const
{
    auto it = blobs_.find(id);
    if (it == blobs_.end() || !it->second) return nullptr;
    it->second->SeekToBegin();
    return it->second.get();
}

void QemBase::SetNamedBlob(const QString& name, std::unique_ptr<ZuMemFile> file)
{
    if (!ValidName(name)) return;  // the file is deleted with `file`
    // Replaces and deletes an earlier file of this name, which ends pointers handed out for it. A
    // null file leaves an entry that GetNamedBlob reports as absent.
    namedBlobs_[name] = std::move(file);
}

ZuMemFile* QemBase::GetNamedBlob(const QString& name) const
{
    if (!ValidName(name)) return nullptr;
    auto it = namedBlobs_.find(name);
    if (it == namedBlobs_.end() || !it->second) return nullptr;
    it->second->SeekToBegin();
    return it->second.get();
}

void QemBase::SetNamedText(const QString& name, const QString* text)
{
    if (!ValidName(name)) return;
    if (text)
        namedTexts_[name] = *text;
    else
        namedTexts_.erase(name);
}

// The separate result tells an empty text from a missing one; `text` is left alone on false.
bool QemBase::GetNamedText(const QString& name, QString& text) const
{
    if (!ValidName(name)) return false;
    auto it = namedTexts_.find(name);
    if (it == namedTexts_.end()) return false;
    text = it->second;
    return true;
}

// --- times, script, XML object ---

void QemBase::SetTime(int index, double oleDate)
{
    if (index >= 0 && index < 4) times_[static_cast<size_t>(index)] = oleDate;
}

double QemBase::GetTime(int index) const
{
    return (index >= 0 && index < 4) ? times_[static_cast<size_t>(index)] : 0;
}

void QemBase::SetCreatedTime(int64_t t) { times_[0] = UnixToOleDate(t); }
void QemBase::SetLoadedTime(int64_t t) { times_[1] = UnixToOleDate(t); }
void QemBase::SetSavedTime(int64_t t) { times_[2] = UnixToOleDate(t); }

// Only a real change of the text marks the object modified; a new `scrambled` value is stored
// without doing so.
void QemBase::SetScript(const QString* text, int scrambled)
{
    if (text && !text->isEmpty()) {
        if (*text != scriptText_) {
            scriptText_ = *text;
            SetModified(true);
        }
    } else if (!scriptText_.isEmpty()) {
        scriptText_.clear();
        SetModified(true);
    }
    scriptScrambled_ = scrambled;
}

int32_t QemBase::GetScriptValue(int32_t key) const
{
    auto it = scriptValues_.find(key);
    return it == scriptValues_.end() ? 0 : it->second;
}

void QemBase::SetScriptValue(int32_t key, int32_t value)
{
    // A missing key reads as 0, so setting it to 0 creates no entry and leaves the object
    // unmodified. An existing entry set to 0 stays in the map.
    if (GetScriptValue(key) == value) return;
    scriptValues_[key] = value;
    SetModified(true);
}

void QemBase::SetXmlObject(std::unique_ptr<ZuXmlObject> object) { xmlObject_ = std::move(object); }
