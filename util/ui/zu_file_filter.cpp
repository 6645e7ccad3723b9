/*
 * Cuts the '|' text into description and pattern pairs, joins them back, searches them by
 * extension and renders them in Qt's syntax. The functions work on plain values and share no
 * state. A split list goes to one of the two finders, and the index they return can go straight to
 * ZuMoveTypeToFront, which leaves the list alone for their -1. Patterns stay raw text throughout,
 * so the functions that need an extension look for the '.' themselves.
 */
#include "util/ui/zu_file_filter.h"

namespace {

constexpr int kMaxToken = 260;

}  // namespace

std::vector<ZuFilterType> ZuSplitFilter(const QString& text, ZuFilterSplit mode)
{
    std::vector<ZuFilterType> types;
    QStringList tokens = text.split(u'|');
    // The text ends with its last separator: the piece after it is no token.
    if (!tokens.isEmpty() && tokens.back().isEmpty()) tokens.removeLast();
    // Empty tokens go before pairing, so the mode decides what pairs up: "A|*.a||B|*.b|" gives
    // only A with StopAtEmpty, but both A and B with SkipEmpty.
    QStringList kept;
    for (const QString& t : tokens) {
        if (t.isEmpty()) {
            if (mode == ZuFilterSplit::StopAtEmpty) break;
            continue;
        }
        kept.push_back(t);
    }
    for (qsizetype i = 0; i + 1 < kept.size(); i += 2) types.push_back({kept[i], kept[i + 1]});
    return types;
}

QString ZuJoinFilter(const std::vector<ZuFilterType>& types)
{
    QString out;
    for (const ZuFilterType& t : types) out += t.description + u'|' + t.pattern + u'|';
    return out + u'|';
}

bool ZuPatternListsExtension(const QString& pattern, const QString& extension)
{
    if (extension.isEmpty()) return false;
    // The search restarts one past each dot, so "*.tar.gz" lists both ".tar.gz" and ".gz".
    for (qsizetype dot = pattern.indexOf(u'.'); dot >= 0; dot = pattern.indexOf(u'.', dot + 1)) {
        qsizetype end = pattern.indexOf(u';', dot);
        if (end < 0) end = pattern.size();
        const QString token = pattern.mid(dot, std::min<qsizetype>(end - dot, kMaxToken));
        if (token.compare(extension, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

int ZuFindTypeByExtension(const std::vector<ZuFilterType>& types, const QString& extension, bool last)
{
    int found = -1;
    for (size_t i = 0; i < types.size(); ++i) {
        if (!ZuPatternListsExtension(types[i].pattern, extension)) continue;
        // With `last`, later matches overwrite earlier ones until the list ends.
        found = int(i);
        if (!last) break;
    }
    return found;
}

int ZuFindTypeContaining(const std::vector<ZuFilterType>& types, const QString& extension)
{
    if (extension.isEmpty()) return -1;
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].pattern.contains(extension, Qt::CaseSensitive)) return int(i);
    return -1;
}

std::vector<ZuFilterType> ZuMoveTypeToFront(std::vector<ZuFilterType> types, int index)
{
    if (index <= 0 || index >= int(types.size())) return types;
    // Moved out first, because erase() overwrites or destroys this slot.
    ZuFilterType moved = std::move(types[size_t(index)]);
    types.erase(types.begin() + index);
    types.insert(types.begin(), std::move(moved));
    return types;
}

QString ZuTypeExtension(const QString& pattern)
{
    const qsizetype dot = pattern.indexOf(u'.');
    if (dot < 0) return {};
    qsizetype end = dot;
    // Stopping at ')' as well lets text like "CSV (*.csv)" yield ".csv".
    while (end < pattern.size() && end - dot < kMaxToken && pattern[end] != u')' && pattern[end] != u';')
        ++end;
    return pattern.mid(dot, end - dot);
}

bool ZuIsWildcardExtension(const QString& extension)
{
    return extension.contains(u'*') || extension.contains(u'?');
}

QString ZuQtNameFilter(const ZuFilterType& type)
{
    QString description = type.description.trimmed();
    QStringList patterns;
    for (const QString& p : type.pattern.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = p.trimmed();
        if (trimmed.isEmpty()) continue;
        // "*.*" is "every file" on Windows, also those without a dot.
        const QString qt = trimmed == u"*.*" ? QStringLiteral("*") : trimmed;
        // Duplicates are tested after the mapping, so "*.*;*" gives a single "*".
        if (!patterns.contains(qt)) patterns.push_back(qt);
    }
    // A pattern of only separators and blanks, such as " ; ", would otherwise give an empty list
    // in the brackets.
    if (patterns.isEmpty()) patterns.push_back(QStringLiteral("*"));
    if (description.isEmpty()) description = type.pattern;
    return description + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QStringList ZuQtNameFilters(const std::vector<ZuFilterType>& types)
{
    QStringList out;
    for (const ZuFilterType& t : types) out.push_back(ZuQtNameFilter(t));
    return out;
}
