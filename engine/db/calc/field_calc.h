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

// Lookups of one record by key. The result field's text of the first live
// record whose key field holds the key (an Integer key field by its value,
// the key text read as a decimal integer; any other by its plain text,
// exactly) goes into `out` (cut to size - 1): 1 when one matched. At most
// 11 lookups nest. Only a database the calculator may show, of a showable
// layer and project, answers, and never from a protected field.
int Lookup(QemDb* target, const QString& keyField, const QString& resultField, QemDb& caller,
           const QString& key, char16_t* out, int32_t size);
// The target: a database of the caller's project by folder path or title;
// the database of an element type (1-5) of a layer of that project; the
// same in the open project of that title (the last opened first). The
// target's name and the layer's are read before `out` is written, so they
// may lie in it.
int DbLookup(const QString& db, const QString& keyField, const QString& resultField, QemDb& caller,
             const QString& key, char16_t* out, int32_t size);
int LayerDbLookup(const QString& layer, int32_t type, const QString& keyField, const QString& resultField,
                  QemDb& caller, const QString& key, char16_t* out, int32_t size);
int ProjectLayerDbLookup(const QString& project, const QString& layer, int32_t type, const QString& keyField,
                         const QString& resultField, QemDb& caller, const QString& key, char16_t* out,
                         int32_t size);
// The pages of the ".tif"/".tiff" or ".rez" file named by the text's first
// item (cut at commas and blanks). The name is found like the other files
// a document names: under the folder of the caller's file, its layer's or
// its project's, or a data folder, and only a regular file there; 0 for
// anything else.
int32_t CountPages(QemDb& caller, const QString& text);
// The map sheet (of the same zone and scale) or the grid square (at the
// input's level) next to the given one in a keypad direction 1-9 (1 2 3
// north, 4 west, 5 itself, 6 east, 7 8 9 south); 0 when the code does not
// parse.
int SheetCodeRel(const QString& code, int direction, QString* out);
int MeshCodeRel(int32_t code, int direction, int32_t* out);
// The caption of the drawing-parameter entry whose ID range holds `id`
// in the set titled `title` of the caller's project, else of the system
// project: type 1 an arc pen, 3 a polygon brush, 2 and 4 a point pattern.
int RenderCaption(QemDb& caller, int32_t type, const QString& title, double id, QString* out);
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
