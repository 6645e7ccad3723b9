#pragma once
// The file-type filters of the open and save dialogs: the program writes
// them as one text of description and pattern pairs, each followed by '|'
// ("CSV (*.csv)|*.csv|All (*.*)|*.*||"), patterns separated by ';'. Here
// they are cut into types, the type that fits a file name is moved to the
// front, and the types become Qt's name filters.

#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

struct ZuFilterType {
    QString description;
    QString pattern;  // "*.csv;*.txt"
};

enum class ZuFilterSplit {
    StopAtEmpty,  // the common dialog's terminator list: an empty token ends it
    SkipEmpty,    // the '|' text cut into tokens, empty ones dropped
};

// The pairs of the text; a description without a pattern is dropped.
std::vector<ZuFilterType> ZuSplitFilter(const QString& text, ZuFilterSplit mode = ZuFilterSplit::StopAtEmpty);
// The '|' text of the types, each token followed by '|', then one more '|'.
QString ZuJoinFilter(const std::vector<ZuFilterType>& types);

// Whether a pattern lists the extension (with its dot): each run from a '.'
// up to ';' (at most 260 characters) compared without regard to case.
bool ZuPatternListsExtension(const QString& pattern, const QString& extension);
// The index of the first (or, with `last`, the last) type whose pattern
// lists the extension; -1 when none does or the extension is empty.
int ZuFindTypeByExtension(const std::vector<ZuFilterType>& types, const QString& extension, bool last);
// The index of the first type whose pattern contains the extension as a
// substring, with regard to case; -1 when none does.
int ZuFindTypeContaining(const std::vector<ZuFilterType>& types, const QString& extension);
// The types with the one at `index` moved to the front (unchanged for an
// index out of range or 0).
std::vector<ZuFilterType> ZuMoveTypeToFront(std::vector<ZuFilterType> types, int index);

// The extension a type gives a file name: from the pattern's first '.' up
// to ')' or ';' (at most 260 characters); empty without a '.'. A wildcard
// extension (".*") is returned as it is; callers decide what it means.
QString ZuTypeExtension(const QString& pattern);
// Whether an extension holds a wildcard ('*' or '?').
bool ZuIsWildcardExtension(const QString& extension);

// Qt's name filter of a type: "description (p1 p2 ...)"; the dialog hides
// the appended list (QFileDialog::HideNameFilterDetails), so the user sees
// the description as the program wrote it. The dialog matches without
// regard to case, so "FILE.CSV" written on Windows shows as a csv file.
QString ZuQtNameFilter(const ZuFilterType& type);
QStringList ZuQtNameFilters(const std::vector<ZuFilterType>& types);
