#pragma once
// Evaluating one expression as a calculated field of a database, for the
// calculator's tests: the field is added, prepared, read and removed again.

#include <QtCore/QString>

#include "engine/db/qem_db.h"

struct CalcResult {
    int kind = 0;  // 0 failed, 1 number, 2 text
    double x = 0;
    QString text;  // the text of a text result
};

// Adds a named calculated field and prepares it; its index.
inline int32_t AddCalcField(QemDb& db, const QString& name, const QString& expression, int calcKind = 1,
                            int32_t type = kFieldString)
{
    QemDbField calc(type);
    calc.calcKind = calcKind;
    calc.SetCalcText(&expression);
    db.AddFieldClone(&calc);
    const int32_t f = db.GetFieldCount() - 1;
    db.SetFieldName(f, &name);
    db.PrepareField(f);
    return f;
}

inline CalcResult EvalCalc(QemDb& db, const QString& expression, int dialect1 = 0, int32_t record = 1,
                           int32_t type = kFieldString)
{
    QemDbField calc(type);
    calc.calcKind = dialect1 ? 3 : 1;
    calc.SetCalcText(&expression);
    db.AddFieldClone(&calc);
    const int32_t f = db.GetFieldCount() - 1;
    db.PrepareField(f);
    CalcResult r;
    char16_t text[1024]{};
    r.kind = db.EvalFieldCalc(f, record, &r.x, text, 1024);
    r.text = QString::fromUtf16(text);
    db.DeleteField(f, 0);
    return r;
}
