#pragma once
// Regular-expression wrapper standing where the scripting "VBScript.RegExp"
// object stood: Global off (first match only) and Multiline on from the
// start. Patterns are PCRE2 (QRegularExpression), a superset of the
// VBScript/ECMAScript dialect for the patterns the search uses.

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

class ZuRegExp {
public:
    struct Match {
        qsizetype index = 0;  // in UTF-16 units
        qsizetype length = 0;
        QString value;
    };

    ZuRegExp();

    bool IsCreated() const { return created_; }
    void SetPattern(const QString& pattern);
    QString GetPattern() const { return re_.pattern(); }
    void SetGlobal(bool global) { global_ = global; }
    void SetIgnoreCase(bool ignore);
    void SetMultiline(bool multiline);
    bool IsValid() const { return re_.isValid(); }

    // False for an invalid pattern.
    bool Test(const QString& text) const;
    // The first match, or every match when Global is on.
    QList<Match> Execute(const QString& text) const;
    // "$1".."$9" and "$&" in the replacement name the groups, as in VBScript.
    QString Replace(const QString& text, const QString& replacement) const;

private:
    void Update();

    bool created_ = false;
    bool global_ = false;
    bool ignoreCase_ = false;
    bool multiline_ = true;
    QString pattern_;
    QRegularExpression re_;
};
