// Calculated-field expressions arrive inside data files: compiling any text
// and evaluating it over any record values never crashes, never hangs and
// never grows without bound. The first byte picks the dialect and how the
// expression is split from the record's values, the rest is UTF-8 text:
// "values\nexpression" with the values separated by tabs.

#include <cstdint>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "engine/db/calc/field_calc_polish.h"
#include "engine/db/qem_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        InstallEngineDbServices({});
        return true;
    }();
    (void)installed;
    if (size < 1 || size > 8192) return 0;
    const int dialect1 = data[0] & 1;
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = input.indexOf(u'\n');
    const QStringList values = split < 0 ? QStringList() : input.left(split).split(u'\t');
    const QString expression = split < 0 ? input : input.mid(split + 1);

    QemDb db;
    db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 64);
    db.AddNamedField(kFieldReal, QStringLiteral("Depth"), 0, 16);
    db.AddNamedField(kFieldInteger, QStringLiteral("Count"), 0, 16);
    db.AddNamedField(kFieldDecimal, QStringLiteral("Exact"), 0, 16);
    db.SetRecordCount(2);
    for (int32_t f = 0; f < 4 && f < values.size(); ++f) db.SetValueText(f, 1, values.at(f), 0);
    db.SetKeyPair(QStringLiteral("Key"), values.value(4));

    std::vector<FieldCalcPolish> tokens;
    db.CompileExpr(expression, &tokens, dialect1);
    if (tokens.size() > 2048) __builtin_trap();

    // The expression as a field of its own, and a second field that reads
    // it (and itself through it) with the same text.
    for (int copy = 0; copy < 2; ++copy) {
        QemDbField calc(copy ? kFieldReal : kFieldString);
        calc.calcKind = dialect1 ? 3 : 1;
        calc.SetCalcText(&expression);
        db.AddFieldClone(&calc);
        const QString name = copy ? QStringLiteral("Second") : QStringLiteral("Calc");
        db.SetFieldName(db.GetFieldCount() - 1, &name);
    }
    for (int32_t f = 4; f < db.GetFieldCount(); ++f) db.PrepareField(f);
    for (int32_t f = 4; f < db.GetFieldCount(); ++f) {
        for (int32_t r = 0; r <= 1; ++r) {
            char16_t text[1024];
            double x = 0;
            const int kind = db.EvalFieldCalc(f, r, &x, text, 1024);
            if (kind < 0 || kind > 2) __builtin_trap();
            (void)db.GetValueText(f, r, 0);
            (void)db.GetValueDouble(f, r);
        }
    }
    return 0;
}
