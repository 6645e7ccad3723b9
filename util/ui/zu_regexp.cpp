/*
 * Runs searches and replacements through one QRegularExpression, re_. The setters for pattern,
 * case and multiline store their value and call Update, which configures re_ again, while the
 * global flag is only read when Execute or Replace runs. An invalid pattern gives no match, an
 * empty list or the unchanged text.
 */
#include "util/ui/zu_regexp.h"

ZuRegExp::ZuRegExp()
{
    created_ = true;
    global_ = false;
    multiline_ = true;
    Update();
}

void ZuRegExp::SetPattern(const QString& pattern)
{
    if (!created_) return;
    pattern_ = pattern;
    Update();
}

void ZuRegExp::SetIgnoreCase(bool ignore)
{
    ignoreCase_ = ignore;
    Update();
}

void ZuRegExp::SetMultiline(bool multiline)
{
    multiline_ = multiline;
    Update();
}

// Applies pattern and options together from the stored members, so the setters may be called in
// any order.
void ZuRegExp::Update()
{
    QRegularExpression::PatternOptions o = QRegularExpression::NoPatternOption;
    if (ignoreCase_) o |= QRegularExpression::CaseInsensitiveOption;
    if (multiline_) o |= QRegularExpression::MultilineOption;
    re_.setPattern(pattern_);
    re_.setPatternOptions(o);
}

bool ZuRegExp::Test(const QString& text) const { return re_.isValid() && re_.match(text).hasMatch(); }

QList<ZuRegExp::Match> ZuRegExp::Execute(const QString& text) const
{
    QList<Match> out;
    if (!re_.isValid()) return out;
    auto it = re_.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(Match{m.capturedStart(), m.capturedLength(), m.captured()});
        if (!global_) break;
    }
    return out;
}

// Copies the text between matches and expands the replacement at each match. With pattern (\d) and
// replacement [$1], a1b2 becomes a[1]b2, or a[1]b[2] when global_ is set.
QString ZuRegExp::Replace(const QString& text, const QString& replacement) const
{
    if (!re_.isValid()) return text;
    QString out;
    qsizetype last = 0;
    auto it = re_.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        for (qsizetype i = 0; i < replacement.size(); ++i) {
            const QChar c = replacement[i];
            if (c == u'$' && i + 1 < replacement.size()) {
                const QChar n = replacement[i + 1];
                if (n == u'&') {
                    out += m.captured(0);
                    ++i;
                    continue;
                }
                if (n == u'$') {
                    out += u'$';
                    ++i;
                    continue;
                }
                // One digit is read, so $12 means group 1 followed by a 2. A number above the
                // group count, such as $3 with two groups, stays as literal text.
                if (n.isDigit() && n != u'0' && n.digitValue() <= re_.captureCount()) {
                    out += m.captured(n.digitValue());
                    ++i;
                    continue;
                }
            }
            out += c;
        }
        last = m.capturedEnd();
        if (!global_) break;
    }
    // Without a match last is still 0, so this returns the whole text.
    out += text.mid(last);
    return out;
}
