#pragma once
// The settings store: every setting of the system is read and written here
// by (section, key) with the default at the call site. Values live as one
// line of text each in an .ini file, in the application's per-user profile
// ("@Reg"), or nowhere ("@None"). Nothing is cached: every read goes to the
// file, so a value written is seen at once and hand edits at the next read.
//
// Binary values (byte blocks, fonts, the exact bits of doubles) are nibble
// letters, so every value stays printable text.
//
// The last argument of every static operation names the profile to use;
// empty means the current one. A null key deletes a whole section; a null
// value deletes a key (QString() is null, u""_qs is not).

#include <cstdint>

#include <QtCore/QString>

#include "platform/core/value_types.h"

class AppProfileStore;

class ZuProfile {
public:
    static constexpr int kPathCapacity = 2048;
    static constexpr int kReadCapacity = 8192;

    // --- the profile in use ---
    // A path or marker as given; empty: the .ini beside the program.
    static void SetFileName(const QString& path = {});
    static QString GetFileName();
    static void QueryFileName(QString& out);
    // Where "@Reg" goes; without one "@Reg" is an ordinary file name.
    // The application supplies it at start-up.
    static void SetAppProfile(AppProfileStore* store);
    // The key that scrambled values were prepared with (a setting of the
    // application; the default is the one those values have always used).
    static void SetScrambleKey(const QString& key);
    static QString ScrambleKey();

    // --- writes: non-zero on success, 1 for "@None" ---
    static int WriteString(const QString& section, const QString& key, const QString& value,
                           const QString& file = {});
    static int WriteInt(const QString& section, const QString& key, int32_t value, const QString& file = {});
    // "RGB(r,g,b)"; an engine colour with an alpha in its top byte is kept
    // whole as "ARGB(a,r,g,b)", which GetColor reads back.
    static int WriteColor(const QString& section, const QString& key, COLORREF value,
                          const QString& file = {});
    // The decimal text, then the double's 8 bytes as letters in brackets.
    static int WriteDouble(const QString& section, const QString& key, double value,
                           const QString& file = {});
    static int WriteBinary(const QString& section, const QString& key, const void* bytes, int length,
                           const QString& file = {});
    static int WriteFont(const QString& section, const QString& key, const LOGFONTW& font,
                         const QString& file = {});

    // --- reads ---
    // The stored text (cut at 8,191 characters); the default only for a
    // missing key; empty under "@None".
    static QString GetString(const QString& section, const QString& key, const QString& defaultValue,
                             const QString& file = {});
    static int32_t GetInt(const QString& section, const QString& key, int32_t defaultValue,
                          const QString& file = {});
    static int64_t GetInt64(const QString& section, const QString& key, int64_t defaultValue,
                            const QString& file = {});
    static double GetDouble(const QString& section, const QString& key, double defaultValue,
                            const QString& file = {});
    static COLORREF GetColor(const QString& section, const QString& key, COLORREF defaultValue,
                             const QString& file = {});
    static LOGFONTW& GetFont(LOGFONTW& out, const QString& section, const QString& key,
                             const LOGFONTW& defaultValue, const QString& file = {});
    // The byte count when the value fits the capacity (the bytes stored);
    // 0 otherwise, the buffer untouched.
    static int GetBinary(const QString& section, const QString& key, void* buffer, int capacity,
                         const QString& file = {});
    // A long text with escapes (\r \n \\ \t), optionally scrambled.
    static QString GetText(const QString& section, const QString& key, bool scrambled,
                           const QString& defaultValue, const QString& file = {});
    // A password setting (GetText's value): the desktop keyring's entry for
    // this file, section and key when a keyring runs and holds one; else
    // the file's value, which a running keyring then takes over (kept
    // there, and only then deleted from the file). Without a keyring it
    // stays in the file, which is written for its user only.
    static QString GetSecret(const QString& section, const QString& key, bool scrambled,
                             const QString& defaultValue, const QString& file = {});
    // The file read beneath the others: characters copied into buffer.
    static int ReadRaw(const QString& section, const QString& key, const QString& defaultValue,
                       char16_t* buffer, int size, const QString& file = {});

    // --- one value bound to a section ---
    explicit ZuProfile(const QString& section = {}, const QString& defaultKey = {});
    virtual ~ZuProfile();
    QString GetValue(const QString& key = {}, const QString& defaultValue = {});
    void SetValue(const QString& value, const QString& key = {});
    const QString& Section() const { return section_; }
    const QString& Value() const { return value_; }

private:
    QString section_;
    QString defaultKey_;
    QString value_;
};
