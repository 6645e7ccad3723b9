#pragma once
// The field calculator's entry points beside QemDb's own: the evaluation
// buffer pool, the linked-value fetch of brace tokens and MultiLink, the
// compile and evaluate hooks the database is given at start-up, and the
// safe reading of environment variables.
#include <cstdint>
#include <vector>

#include <QtCore/QString>

class QemDb;
struct QemDbCell;

// Process-wide evaluation text buffers, one per nesting level reached:
// 256 text slots of L characters each. User-interface thread only.
class FieldCalcBufferPool {
public:
    static int Acquire();
    static char16_t* GetBuffer(int index);
    static void Release(int index);
    // L: DbCalcStrLen + 1 within 2..16384.
    static int32_t SlotLength();
};

namespace FieldCalcLink {
// The value number `number` (> 1: of the cells a multi-record link
// gathers) or the one cell reached with `depth`: 1 with its plain text
// (cut to `size` - 1) and number, else 0 with an empty text and 0.
int FetchValue(QemDb& db, int32_t field, int32_t record, char16_t* text, int32_t size, int32_t depth,
               int32_t number, double* x);
double CellToDouble(const QemDbCell& cell);
}  // namespace FieldCalcLink

namespace FieldCalc {
// The hooks QemDb::SetCalculator takes.
int Compile(QemDb& db, int32_t field);
int Evaluate(QemDb& db, int32_t field, int32_t record, double* x, char16_t* text, int32_t room);
// Expressions arrive inside data files, so they may read only the
// environment variables that the user names in the setting
// "SystemEnvMgr"/"DbCalcEnvNames" (comma or blank separated; none by
// default). An empty text for any other name.
bool ReadAllowedEnvironment(const QString& name, QString* value);
// %NAME% references to allowed variables expanded; others are kept.
QString ExpandAllowedEnvironment(const QString& text);
// The program the desktop's default entry opens the file with, or empty.
QString FindDefaultProgram(const QString& path);
}  // namespace FieldCalc
