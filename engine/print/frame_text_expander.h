#pragma once
// The texts of a print frame template, filled in at print time: every
// placeholder between two percent signs (ASCII or full-width) is replaced
// by the value of its keyword (titles, scales, grid square codes, dates,
// corner coordinates, values of layers, databases and key pairs) or by a
// field of the template's record database. No state survives a call.

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include "util/core/zu_types.h"

class QemDb;
class QemMgr;

class FrameTextExpander {
public:
    // corners: the printed area's corners in the main project's data
    // coordinates, bottom-left, top-left, top-right, bottom-right (null: no
    // corner keywords). The main project and the record database may be null.
    static QString Expand(QemMgr* templ, const QString& text, QemMgr* main, double scale,
                          const _FPOINT* corners, QemDb* recordDb, const QString* layoutTitle,
                          const QDateTime& now = QDateTime::currentDateTime());
    // 1 with the value in `out` (maybe empty) for a keyword it knows; 0
    // with the keyword itself in `out` for one it does not.
    static int EvalKeyword(QemMgr* templ, const QString& keyword, QString& out, QemMgr* main, double scale,
                           const _FPOINT* corners, const QString* layoutTitle,
                           const QDateTime& now = QDateTime::currentDateTime());
    // Whether the letter occurs anywhere in the tail, in upper case.
    static bool HasOption(const QString& tail, QChar letter);
    // Whether the keyword begins with the word (ignoring case); n is then the
    // number of the digits behind it (0 without any).
    static bool ParseIndexed(const QString& keyword, const char* word, int& n);

    static constexpr int kMaxName = 3999;
    static constexpr int kMaxValue = 4095;
    static constexpr int kMaxDbValue = 3999;
    static constexpr int kMaxText = 1048575;
};
