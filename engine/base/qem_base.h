#pragma once
// The base of every stored engine object: identity, title, paths, key/value
// pairs, attached blobs and texts, an embedded script, access flags and
// levels, a lock on its file, and the list of edit stamps. Engine classes
// override the virtual operations their own formats need (ReadBinary,
// WriteBinary, the XML hooks, SetModified, SetProject, ...); the rest works
// unchanged for all of them.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "platform/core/value_types.h"

class CFile;
class QemBaseParser;
class QemMgr;
class QemSignArray;
class ZuMemFile;
class ZuProgress;
class ZuXmlElement;
class ZuXmlObject;
class ZuXmlWriter;
struct QemSectionDesc;
struct QemSectionDesc16;

struct QemKeyPair {
    QString Key;
    QString Value;
};
using QemKeyPairArray = std::vector<QemKeyPair>;

// Functions on any pair array.
QString NormalizeKeyName(const QString& key);
QString FindKeyPairValue(const QString* key, const QemKeyPairArray& pairs,
                         const QString* defaultValue = nullptr);
bool SetKeyPairValue(const QString* key, const QString* value, QemKeyPairArray& pairs);

// Result of Lock when the object's file does not exist: nothing was locked.
enum class QemLockResult { Failed, Locked, NoFile };

class QemBase {
public:
    QemBase();
    virtual ~QemBase();
    QemBase(const QemBase&) = delete;
    QemBase& operator=(const QemBase&) = delete;

    static std::unique_ptr<QemBase> CreateObject();
    virtual QString GetRuntimeClass() const { return QStringLiteral("QemBase"); }

    // Identity and owner.
    virtual QemMgr* GetProject() const;
    // Takes the project as its base (a project is an engine object).
    virtual void SetProject(QemBase* project);
    // The project registered under an id, seen both as a project and as an
    // engine object (deferred loads resolve member paths against its file).
    struct ProjectRef {
        QemMgr* project = nullptr;
        QemBase* object = nullptr;
    };
    using ProjectLookup = ProjectRef (*)(int32_t id);
    // How GetProject finds a project by id; installed once at start-up
    // (InstallEngineBaseServices). Null removes it.
    static void SetProjectLookup(ProjectLookup lookup);
    // The owning project as an engine object; null like GetProject.
    QemBase* GetProjectObject() const;
    virtual void SetProjectId(int32_t id) { projectId_ = id; }
    int32_t GetProjectId() const { return projectId_; }
    virtual void SetId(int32_t id) { id_ = id; }
    virtual int32_t GetId() const { return id_; }

    // Paths.
    virtual QString GetPathName();
    virtual void SetPathName(const QString* path);
    void SetPathName(const QString& path) { SetPathName(&path); }
    virtual void MakePathAbsolute(const QString* base);
    virtual void MakePathRelative(const QString* base);
    virtual QString GetWorkPathName() const { return workPath_; }
    virtual QString GetOrgPathName() const { return path_; }
    QString GetLoadedPath() const { return ioPath_; }
    void SetLoadedPath(const QString& path) { ioPath_ = path; }
    void SetWorkPathName(const QString& path) { workPath_ = path; }
    int GetBackupNumber() const { return backupNumber_; }
    void SetBackupNumber(int n) { backupNumber_ = n; }

    // Title and password.
    virtual QString GetTitle() const { return title_; }
    virtual void SetTitle(const QString* title);
    void SetTitle(const QString& title) { SetTitle(&title); }
    // The password in the system code page, terminated: the bytes written
    // without the terminator, 0 for none or when it does not fit.
    virtual int GetPasswordA(char* buffer, int size) const;
    virtual QString GetPassword() const { return password_; }
    virtual void SetPassword(const QString* password, int mode);
    virtual int GetPasswordMode() const { return passwordMode_; }

    // Untitled state and file stamp.
    virtual bool IsUntitled() const { return untitled_ != 0 || path_.isEmpty(); }
    virtual void SetUntitled(int flag);
    virtual bool SetFileStamp(const QString* path);
    virtual bool IsFileChanged(const QString& path) const;

    // Modified state.
    virtual bool IsModified() const { return suppressModified_ ? false : modified_ != 0; }
    virtual void SetModified(bool flag);
    virtual void ClearModified() { SetModified(false); }
    virtual uint32_t GetChangeSerial() const { return static_cast<uint32_t>(changeSerial_); }
    uint64_t GetChangeSerial64() const { return changeSerial_; }
    virtual int64_t GetTimeStamp() const { return changeTime_; }
    virtual void SetTimeStamp(int64_t time);
    virtual int GetNotifyFlags() const { return notifyFlags_; }
    virtual void SetNotifyFlags(int flags) { notifyFlags_ = flags; }

    // Access.
    virtual bool IsShowable(uint8_t level) const { return HasAccessLevel1(level) && !(accessFlags_ & 1); }
    virtual bool IsEditable(uint8_t level) const { return HasAccessLevel2(level) && !(accessFlags_ & 2); }
    virtual bool SetShowable(uint8_t level, int flag);
    virtual bool SetEditable(uint8_t level, int flag);
    virtual int GetAccessFlags() const { return accessFlags_; }
    virtual void SetAccessFlags(uint8_t level, int flags);
    virtual bool HasAccessLevel0(uint8_t level) const { return level >= accessLevels_[0]; }
    virtual bool HasAccessLevel1(uint8_t level) const { return level >= accessLevels_[1]; }
    virtual bool HasAccessLevel2(uint8_t level) const { return level >= accessLevels_[2]; }
    virtual bool HasAccessLevel3(uint8_t level) const { return level >= accessLevels_[3]; }
    const std::array<uint8_t, 4>& GetAccessLevels() const { return accessLevels_; }
    void SetAccessLevels(const std::array<uint8_t, 4>& levels) { accessLevels_ = levels; }
    int GetAccessOptions() const { return accessOptions_; }
    void SetAccessOptions(int options) { accessOptions_ = options; }

    // File lock. Locks hold only between instances of this program: Linux
    // has no share-deny opens that other programs must respect.
    virtual bool Lock(int mode);
    QemLockResult LockEx(int mode);
    virtual bool Unlock() { return Lock(0); }
    virtual int GetLockMode(int always) const { return (lockFile_ || always) ? lockMode_ : 0; }
    virtual void SetLockModeValue(int mode) { lockMode_ = mode; }
    virtual int GetLockModeValue() const { return lockMode_; }

    virtual bool IsVisible() const { return visible_ != 0; }
    virtual void SetVisible(int flag) { visible_ = flag; }

    virtual void AddEditStamp(int64_t time, bool forceNew);
    QemSignArray* GetEditStamps() const { return stamps_.get(); }
    void SetEditStamps(const QemSignArray& stamps);

    // Binary form and XML hooks.
    virtual int ReadBinary(CFile* file, int* code, ZuProgress* progress);
    virtual int WriteBinary(CFile* file, int* code, ZuProgress* progress);
    virtual void OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser);
    virtual int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser);
    virtual void OnXmlChildEnd(ZuXmlElement* element, QemBaseParser* parser);
    virtual void OnXmlLoaded(QemBaseParser* parser);
    virtual int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress);

    // XML files (qem_base_xml.cpp). The error log receives the parser's
    // report lines; null for none.
    virtual int LoadXml(CFile* file, int64_t length, ZuProgress* progress, CFile* errorLog);
    virtual int LoadXmlFile(const QString& path, int ignored, ZuProgress* progress, CFile* errorLog);
    // Flags: bit 0 UTF-16, bit 1 Shift_JIS (else UTF-8); 0x100, 0x200, 0x400
    // leave out drawing parameters, display modes and the system palette.
    virtual int SaveXmlFile(const QString& path, int* code, ZuProgress* progress, int flags);
    int WriteKeyListXml(ZuXmlWriter* writer, int level);
    int ReadKeyListXml(const ZuXmlElement* element);

    // The base pieces of every class's binary record (qem_base_sections.cpp).
    // Offsets count from `base`, where the enclosing record starts. Writers
    // raise the file's exceptions; readers never raise and never fail the
    // enclosing read.
    int WriteKeyPairSection(CFile* file, QemSectionDesc& desc, uint64_t base);
    int WriteBlobByIdSection(CFile* file, QemSectionDesc& desc, uint64_t base);
    int WriteBlobByNameSection(CFile* file, QemSectionDesc& desc, uint64_t base);
    int WriteStringMapSection(CFile* file, QemSectionDesc& desc, uint64_t base);
    int WriteXmlObjectSection(CFile* file, QemSectionDesc& desc, uint64_t base);
    int WriteAccessDigestBlock(CFile* file, QemSectionDesc& desc, uint64_t base);
    int ReadKeyPairSection(CFile* file, const QemSectionDesc& desc, uint64_t base);
    int ReadBlobByIdSection(CFile* file, const QemSectionDesc& desc, uint64_t base);
    int ReadBlobByNameSection(CFile* file, const QemSectionDesc& desc, uint64_t base);
    int ReadStringMapSection(CFile* file, const QemSectionDesc& desc, uint64_t base);
    int ReadXmlObjectSection(CFile* file, const QemSectionDesc& desc, uint64_t base);
    int ReadAccessDigestBlock(CFile* file, const QemSectionDesc& desc, uint64_t base);
    int ReadKeyPairSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base);
    int ReadBlobByIdSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base);
    int ReadBlobByNameSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base);
    int ReadStringMapSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base);
    int WriteScriptBlock(CFile* file);
    // baseFolder: the data file's folder, the only place a script file named
    // by the block is looked for (null: not looked for).
    int ReadScriptBlock(CFile* file, const QString* baseFolder, QString* scriptFileName);

    // Whole files. Codes are the QemIoCode values; see qem_base_file.cpp.
    // Save's flags bit 0 writes the password-enciphered form. A backup
    // counter of 0 is replaced by the next free backup number.
    virtual int Load(const QString& path, int* code, ZuProgress* progress);
    virtual int SaveAs(const QString& path, int* code, ZuProgress* progress);
    virtual int Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress);
    // A null or empty path writes over the current work copy.
    virtual int SaveWorkFile(const QString* path, int* code, ZuProgress* progress);
    virtual int LoadDeferred(int ignored, ZuProgress* progress);
    virtual int WriteFile(const QString& path, int flags, int* code, ZuProgress* progress);
    virtual int WriteEncryptedFile(const QString& path, int flags, int* code, ZuProgress* progress);
    // > 0: the deciphered body was read (ReadBinary's result). 0: the file
    // is not enciphered. kEncNoPassword, kEncDamaged, kEncNoTemp,
    // kEncWrongPassword, kEncBodyFailed: see qem_base_cipher.cpp.
    virtual int ReadEncryptedFile(CFile* file, const QString& password, int ignored, int* code,
                                  ZuProgress* progress);
    static constexpr int kEncNoPassword = -1;
    static constexpr int kEncDamaged = -2;
    static constexpr int kEncNoTemp = -3;
    static constexpr int kEncWrongPassword = -4;
    static constexpr int kEncBodyFailed = -5;

    virtual int GetLoadState() const { return loadState_; }
    virtual void SetLoadState(int state) { loadState_ = state; }
    virtual int GetSuppressModified() const { return suppressModified_; }
    virtual void SetSuppressModified(int value) { suppressModified_ = value; }

    // Memo and key pairs.
    QString GetMemo() const { return memo_; }
    void SetMemo(const QString& memo) { memo_ = memo; }
    QemKeyPairArray& GetKeyPairs() { return keyPairs_; }
    const QemKeyPairArray& GetKeyPairs() const { return keyPairs_; }
    void CopyKeyPairs(const QemKeyPairArray& pairs) { keyPairs_ = pairs; }
    QString GetKeyPair(const QString& key, const QString* defaultValue = nullptr) const;
    bool SetKeyPair(const QString* key, const QString* value);
    bool SetKeyPair(const QString& key, const QString& value) { return SetKeyPair(&key, &value); }
    int GetKeyPairInt(const QString& key, int defaultValue) const;
    void SetKeyPairInt(const QString& key, int value);
    double GetKeyPairDouble(const QString& key, double defaultValue) const;
    void SetKeyPairDouble(const QString& key, double value);
    COLORREF GetKeyPairColor(const QString& key, COLORREF defaultValue) const;
    void SetKeyPairColor(const QString& key, COLORREF color);
    QString GetSecureKeyPair(const QString& key, const QString* defaultValue = nullptr) const;
    // The writer of GetSecureKeyPair's values.
    void SetSecureKeyPair(const QString& key, const QString& value);
    void SetKeyPairNormalized(const QString& key, const QString* value);

    // Blobs and named texts; the object owns every file handed to it.
    void SetBlob(int32_t id, std::unique_ptr<ZuMemFile> file);
    ZuMemFile* GetBlob(int32_t id) const;
    void SetNamedBlob(const QString& name, std::unique_ptr<ZuMemFile> file);
    ZuMemFile* GetNamedBlob(const QString& name) const;
    const std::map<int32_t, std::unique_ptr<ZuMemFile>>& GetBlobs() const { return blobs_; }
    const std::map<QString, std::unique_ptr<ZuMemFile>>& GetNamedBlobs() const { return namedBlobs_; }
    void SetNamedText(const QString& name, const QString* text);
    bool GetNamedText(const QString& name, QString& text) const;
    const std::map<QString, QString>& GetNamedTexts() const { return namedTexts_; }

    // Times: 0 created, 1 last loaded, 2 last saved, 3 spare (OLE dates).
    void SetTime(int index, double oleDate);
    double GetTime(int index) const;
    void SetCreatedTime(int64_t unixTime);
    void SetLoadedTime(int64_t unixTime);
    void SetSavedTime(int64_t unixTime);

    // Script.
    void SetScript(const QString* text, int scrambled);
    QString GetScript() const { return scriptText_; }
    int GetScriptScrambled() const { return scriptScrambled_; }
    int32_t GetScriptValue(int32_t key) const;
    void SetScriptValue(int32_t key, int32_t value);
    const std::map<int32_t, int32_t>& GetScriptValues() const { return scriptValues_; }
    int GetScriptInFile() const { return scriptInFile_; }
    // The user's choice of a script file: only such a file is ever written
    // by a save. A path read from a data file is kept but never written to.
    void SetScriptFile(int inFile, const QString& path)
    {
        scriptInFile_ = inFile;
        scriptFile_ = path;
        scriptFileChosen_ = 1;
    }
    QString GetScriptFile() const { return scriptFile_; }
    bool IsScriptFileChosen() const { return scriptFileChosen_ != 0; }

    ZuXmlObject* GetXmlObject() const { return xmlObject_.get(); }
    void SetXmlObject(std::unique_ptr<ZuXmlObject> object);

    // The process-wide change counter (last serial handed out).
    static uint64_t ChangeCounter();

    // Canonical form of a path: "." and ".." folded, either separator.
    static QString CanonicalizePath(const QString& path);

private:
    QString title_;
    QString stampName_;
    int64_t stampTime_ = 0;  // FILETIME
    int modified_ = 0;
    int untitled_ = 0;
    int lockMode_ = 0;
    std::unique_ptr<CFile> lockFile_;
    int backupNumber_ = 0;
    QString path_;
    QString ioPath_;
    QString workPath_;
    QString password_;
    int passwordMode_ = 0;
    int32_t id_ = 0;
    int32_t projectId_ = 0;
    int visible_ = 1;
    int accessFlags_ = 0;
    std::map<int32_t, std::unique_ptr<ZuMemFile>> blobs_;
    std::map<QString, std::unique_ptr<ZuMemFile>> namedBlobs_;
    std::map<QString, QString> namedTexts_;
    uint64_t changeSerial_ = 0;
    int64_t changeTime_ = 0;
    int notifyFlags_ = 0;
    std::array<double, 4> times_{};
    QString memo_;
    QemKeyPairArray keyPairs_;
    std::unique_ptr<ZuXmlObject> xmlObject_;
    std::unique_ptr<QemSignArray> stamps_;
    int scriptInFile_ = 0;
    QString scriptFile_;
    int scriptFileChosen_ = 0;
    QString scriptText_;
    int scriptScrambled_ = 0;
    std::map<int32_t, int32_t> scriptValues_;
    std::array<uint8_t, 4> accessLevels_{};
    int accessOptions_ = 0;
    int loadState_ = 0;
    int suppressModified_ = 0;
};
