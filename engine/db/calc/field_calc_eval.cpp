// The field-calculation evaluator: a stack machine over the compiled
// tokens of one calculated field for one record. Every operand carries a
// number and a text (its slot in the pool buffer) side by side; the result
// kind decides at the end which of them the caller takes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include "engine/base/coord_info.h"
#include "engine/db/calc/field_calc.h"
#include "engine/db/calc/field_calc_geom.h"
#include "engine/db/calc/field_calc_polish.h"
#include "engine/db/calc/field_calc_text.h"
#include "engine/db/calc/ole_date.h"
#include "engine/db/calc/place_name_table.h"
#include "engine/db/qem_db.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_decimal.h"
#include "util/core/zu_geom_decimal.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_sys.h"

namespace {

using FieldCalcText::NormalizeDouble;
using FieldCalcText::NumberToText;
using FieldCalcText::RoundToInt;

// Slots per machine, and also the factor that sizes a pool buffer (kSlots times SlotLength
// characters). Run gives up as soon as 255 operands are on the stack, so a push always finds its
// index inside the arrays and the buffer.
constexpr int kSlots = 256;
constexpr double kPi = 3.141592653589793, kTwoPi = 6.283185307179586, kHalfPi = 1.5707963267948966;

// The characters sit in the vector's own heap block, so they stay where they are when the pool
// itself grows and moves its entries. An outer evaluation keeps a raw pointer into its buffer
// while nested ones add entries; storing the characters inside the entry would leave that pointer
// dangling.
struct PoolEntry {
    std::vector<char16_t> buffer;
    bool inUse = false;
};

// One pool for the whole process, created on first use. Neither it nor the counters below take a
// lock, so evaluation has to stay on one thread at a time.
std::vector<PoolEntry>& Pool()
{
    static std::vector<PoolEntry> pool;
    return pool;
}

// Evaluate calls now running. Zero means that the next read is an outermost one, which is what
// makes CountRead start its counts again.
int g_nesting = 0;

// Fields that each read the next one many times (damaged or hostile data)
// would multiply their work by the fan-out at every one of the 11 levels,
// and a field that looks itself up through many records by the records at
// every level. One outermost read therefore stops when one cell is read
// more often than a two-way fan-out through every level needs, or one
// field is started again while it is running more often than that; reads
// of many different cells (a lookup over many calculated records) are not
// limited.
constexpr int kMaxRepeats = 1024;
// Names one cell, or one field regardless of record when record is -1. Both forms share the type,
// so the key of a running field must be built with -1 or it will not match the entries of
// g_running.
struct FieldKey {
    const QemDb* db;
    int32_t field;
    int32_t record;
    bool operator==(const FieldKey&) const = default;
};
struct FieldKeyHash {
    size_t operator()(const FieldKey& k) const noexcept
    {
        // Both halves go through an unsigned 32-bit type, because a negative record would
        // otherwise sign-extend over the field. Field 3 with record -1 packs to
        // 0x00000003FFFFFFFF.
        const uint64_t cell =
            uint64_t(static_cast<uint32_t>(k.field)) << 32 | static_cast<uint32_t>(k.record);
        return std::hash<const void*>()(k.db) ^ static_cast<size_t>(cell * 0x9E3779B97F4A7C15ull);
    }
};
// Under the outermost read: the nested reads of each cell, the fields
// running (record -1), the restarts of each running field, and whether the
// read has been stopped.
std::unordered_map<FieldKey, int, FieldKeyHash> g_cellReads;
// A stack that Evaluate pushes and pops around each evaluation. The same field can be on it
// several times, once for each record of it being worked out.
std::vector<FieldKey> g_running;
std::unordered_map<FieldKey, int, FieldKeyHash> g_restarts;
bool g_stopped = false;

// Counts one read of `key`; false once the read it belongs to must stop.
bool CountRead(const FieldKey& key)
{
    // An outermost read resets everything and is not itself entered in g_cellReads. Evaluate has
    // to call this before it raises g_nesting, or the reset would never happen and a stop would
    // last for good.
    if (g_nesting == 0) {
        // Assigned afresh: clearing a map that once held many cells would
        // cost its buckets on every later read.
        if (!g_cellReads.empty()) g_cellReads = {};
        if (!g_restarts.empty()) g_restarts = {};
        g_running.clear();
        g_stopped = false;
    } else if (g_stopped) {
        // Once stopped, nested reads fail at once until the next outermost read. That lets the
        // levels already running unwind without starting more work.
        return false;
    } else if (++g_cellReads[key] > kMaxRepeats) {
        g_stopped = true;
    }
    // This test applies to the outermost read too, but g_running has just been emptied then, so
    // only nested reads can count as restarts. The 1025th restart of one field sets the stop, as
    // the 1025th nested read of one cell does above.
    const FieldKey field{key.db, key.field, -1};
    if (std::find(g_running.begin(), g_running.end(), field) != g_running.end() &&
        ++g_restarts[field] > kMaxRepeats)
        g_stopped = true;
    return !g_stopped;
}

// Drops the fraction, and gives 0 for whatever does not fit. The cast is undefined outside the
// int32 range, so the bounds are those of the truncated result: -2147483648.5 passes and becomes
// -2147483648, while 2147483648.0 gives 0. The test is written as a negation so that NaN, which
// fails every comparison, gives 0 as well.
int32_t Trunc32(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0)) return 0;
    return static_cast<int32_t>(x);
}

double Now() { return OleDate::FromTime(ZuSys::Time()) + 0.0; }

// Works out one field for one record, and is built anew for each evaluation. Operand i is spread
// over num_[i], len_[i], isText_[i], stale_[i], pendingField_[i] and its stretch of the buffer; n_
// operands are live and the top one is n_ - 1. Methods that return false make Run fail the whole
// evaluation.
class Machine {
public:
    // The buffer is borrowed and must hold kSlots times length characters. The operand arrays are
    // left uninitialised here, since Run clears the part it needs.
    Machine(QemDb& db, int32_t field, int32_t record, char16_t* buffer, int32_t length)
        : db_(db), field_(field), record_(record), buffer_(buffer), length_(length)
    {
    }

    int Run(const std::vector<FieldCalcPolish>& tokens, double* x, char16_t* text, int32_t room);

private:
    char16_t* Slot(int i) const { return buffer_ + static_cast<size_t>(i) * static_cast<size_t>(length_); }
    // Returns a copy, so the result stays good after the slot is overwritten. Function depends on
    // this when it reads operand a and then writes its result to the same slot.
    QString Text(int i)
    {
        EnsureText(i);
        return QString::fromUtf16(Slot(i), len_[i]);
    }
    // The slot's text without a copy: only for a call that neither keeps
    // it nor writes the slot while it reads.
    QString SlotView(int i)
    {
        EnsureText(i);
        return QString::fromRawData(reinterpret_cast<const QChar*>(Slot(i)), len_[i]);
    }
    double TextNumber(int i) { return FieldCalcText::ToDouble(SlotView(i)); }
    // Number texts and field texts are written only when a text is read:
    // most expressions never read the text of their numbers.
    void EnsureText(int i)
    {
        // SetText marks the slot fresh itself, while the field branch has to do so by hand. The
        // last character is set to 0 before the length is measured, so the scan cannot run into
        // the next slot. The number in num_ is not touched by either branch.
        if (stale_[i] == kNumberText) {
            SetText(i, NumberToText(num_[i]));
        } else if (stale_[i] == kFieldText) {
            db_.GetValueTextMulti(pendingField_[i], record_, Slot(i), length_, 1, u" ");
            Slot(i)[length_ - 1] = 0;
            len_[i] = static_cast<int32_t>(std::char_traits<char16_t>::length(Slot(i)));
            stale_[i] = kFresh;
        }
    }
    // The slot was written directly.
    void Written(int i)
    {
        Slot(i)[length_ - 1] = 0;
        len_[i] = static_cast<int32_t>(std::char_traits<char16_t>::length(Slot(i)));
        stale_[i] = kFresh;
    }
    // Cuts the text to length_ - 1 characters and never leaves half a surrogate pair at the cut.
    // With length_ 4, "ab" followed by a two-unit character is first cut to 3 units; the third is
    // a high surrogate, so "ab" is stored. The move tolerates a source that overlaps the slot.
    // Only text, length and freshness change; the number is the caller's concern.
    void SetText(int i, QStringView t)
    {
        qsizetype n = std::min<qsizetype>(t.size(), length_ - 1);
        if (n > 0 && n < t.size() && t.at(n - 1).isHighSurrogate()) --n;
        if (n > 0) std::memmove(Slot(i), t.utf16(), static_cast<size_t>(n) * 2);
        Slot(i)[n] = 0;
        len_[i] = static_cast<int32_t>(n);
        stale_[i] = kFresh;
    }
    // The text is only marked as outdated, to be made from num_ when somebody reads it. kind_ is
    // left alone: once an expression has met a text it stays 2, so the length of a text field
    // comes back as kind 2 with its digits as the text.
    void SetNumber(int i, double v)
    {
        num_[i] = v;
        isText_[i] = false;
        stale_[i] = kNumberText;
    }
    // A text result: the kind becomes text unless `keepKind`.
    void SetTextResult(int i, QStringView t, bool keepKind = false)
    {
        SetText(i, t);
        isText_[i] = true;
        if (!keepKind) kind_ = 2;
    }
    // The number is parsed from the slot and not from t, so it matches the text as stored, after
    // any cut to the slot's length.
    void SetTextParsed(int i, const QString& t, bool keepKind = false)
    {
        SetTextResult(i, t, keepKind);
        num_[i] = FieldCalcText::ToDouble(Text(i));
    }
    bool Push() { return n_ < kSlots; }
    bool PushField(const FieldCalcPolish& p);
    bool PushLinked(const FieldCalcPolish& p);
    bool PushVariable(const FieldCalcPolish& p);
    bool PushTextVariable(const FieldCalcPolish& p);
    bool Operator(int code);
    bool Function(int code);
    // The type has to come out as 0 under either of the two last arguments. PushLinked asks only
    // the first of these questions, so the two kinds of field operand can differ in whether they
    // count as text.
    bool IsStringType(int32_t f)
    {
        return db_.GetFieldTypeEx(f, 1, 0) == 0 || db_.GetFieldTypeEx(f, 1, 10) == 0;
    }

    QemDbOwnerLayer* Layer() const { return db_.GetParent(); }
    // Gives 0 without an owner layer, so a test such as type == 1 also proves that Layer() is not
    // null. Several cases below use the layer on the strength of that alone.
    int32_t ElmType() const { return db_.GetParent() ? db_.GetElmType() : 0; }
    // The database's project, else its layer's.
    QemDbProject* Project() const
    {
        if (QemDbProject* project = AsDbProject(db_.GetProjectObject())) return project;
        return LayerProject();
    }
    QemDbProject* LayerProject() const
    {
        QemBase* layer = Layer() ? Layer()->GetOwnerObject() : nullptr;
        return layer ? AsDbProject(layer->GetProjectObject()) : nullptr;
    }
    // Drops a separator at the end, but not when it is the whole text: the root folder stays "/"
    // instead of turning into the empty text.
    static QString FolderOf(const QString& path)
    {
        QString drive, folder;
        ZuPath::Split(path, &drive, &folder, nullptr, nullptr);
        QString out = drive + folder;
        if (out.size() > 1 && (out.endsWith(u'/') || out.endsWith(u'\\'))) out.chop(1);
        return out;
    }
    double Gamma(QemDbOwnerLayer* layer, int32_t type);
    double PointCount(QemDbOwnerLayer* layer, int32_t type);
    double Kei(QemDbOwnerLayer* layer);
    bool ElementFunction(int code, int a);
    bool FetchAt(int a, int32_t kind, int32_t element, const QString& field, int32_t depth);

    QemDb& db_;
    int32_t field_, record_;
    char16_t* buffer_;
    int32_t length_;
    int n_ = 0;
    // The kind Run returns: 1 for a number, 2 for a text. It belongs to the whole expression and
    // not to an operand, and nothing sets it back to 1.
    int kind_ = 1;
    // Only the slots a run can reach are cleared (Run): every token pushes
    // one operand at most, and clearing all of them cost more than most
    // expressions do.
    static constexpr size_t kClearBlock = 8;
    double num_[kSlots];
    int32_t len_[kSlots];
    bool isText_[kSlots];  // texts compare as texts
    // The states of stale_. kFresh: the slot's text and len_ are valid. kNumberText: the text is
    // still to be made from num_. kFieldText: it is still to be read from the field in
    // pendingField_, which has a meaning only in this state. Read a slot through EnsureText, Text
    // or SlotView, or an old text may turn up.
    static constexpr int8_t kFresh = 0, kNumberText = 1, kFieldText = 2;
    int8_t stale_[kSlots];
    int32_t pendingField_[kSlots];
};

// Reads the number at once and leaves the text for later. A field that names itself fails the
// evaluation here; loops through other fields are left to the limits in Evaluate.
bool Machine::PushField(const FieldCalcPolish& p)
{
    if (p.field == field_) return false;
    const int i = n_;
    num_[i] = NormalizeDouble(db_.GetValueDouble(p.field, record_, 10));
    stale_[i] = kFieldText;
    pendingField_[i] = p.field;
    isText_[i] = IsStringType(p.field);
    if (isText_[i]) kind_ = 2;
    ++n_;
    return true;
}

// Unlike PushField this fetches text and number together, so the slot is fresh from the start.
// link1 is the depth to follow, with 0 taken as 1, and link2 picks one of several cells. A failed
// fetch is not an error: the operand becomes the empty text and 0.
bool Machine::PushLinked(const FieldCalcPolish& p)
{
    if (p.field == field_) return false;
    const int i = n_;
    double v = 0;
    FieldCalcLink::FetchValue(db_, p.field, record_, Slot(i), length_, p.link1 == 0 ? 1 : p.link1, p.link2,
                              &v);
    num_[i] = v;
    Written(i);
    isText_[i] = db_.GetFieldTypeEx(p.field, 1, 0) == 0;
    if (isText_[i]) kind_ = 2;
    ++n_;
    return true;
}

// Number-group variables: 0 wherever their layer, element or project is
// missing.
bool Machine::PushVariable(const FieldCalcPolish& p)
{
    double v = 0;
    QemDbOwnerLayer* layer = Layer();
    const int32_t type = ElmType();
    switch (p.code) {
        case 1:
            if (QemDbProject* project = layer ? LayerProject() : nullptr)
                v = project->IsCurLayerId(layer->GetOwnerObject()->GetId()) ? 1 : 0;
            break;
        case 15:
        case 16:
        case 69:
            v = layer && layer->HasFlagOf(type, record_, p.code == 15 ? 1u : p.code == 16 ? 4u : 16u) ? 1 : 0;
            break;
        case 17:
        case 28:
            if (QemDbProject* project = Project())
                v = p.code == 17 ? project->GetDispScaleDenomi() : project->GetViewRot();
            break;
        case 18:
        case 19:
        case 20:
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
            v = FieldCalcGeom::ElementPos(p.code, layer, type, record_);
            break;
        case 21:
            if (layer && type == 1) layer->GetArcLengthOf(record_, &v);
            if (layer && type == 3) layer->GetPolPerimeterOf(record_, &v);
            break;
        case 22:
            if (layer && type == 3) layer->GetPolAreaOf(record_, &v);
            break;
        case 23: {
            // The stored time is seconds since 1970 in an unsigned word.
            uint32_t t = 0;
            if (layer) {
                t = static_cast<uint32_t>(layer->GetElmTimeOf(type, record_));
            } else if (db_.IsRecordStatusMode()) {
                if (const QemDbRecordInfo* info = db_.GetRecordInfo(record_)) t = info->time;
            }
            // A time of 0 means none is known and gives 0, not the date of 1 January 1970.
            v = t ? OleDate::FromTime(int64_t{t}) : 0;
            break;
        }
        case 24:
        case 60:
        case 61: {
            QemDbNodeView n;
            if (!layer || type != 2 || !layer->GetNodeOf(record_, &n)) break;
            // The sign of an arc number tells which way it meets the node. Code 24 counts all, 60
            // the negative ones and 61 the positive ones: for arcs 5, -7 and 9 they give 3, 1 and
            // 2.
            for (int32_t i = 0; i < n.count; ++i)
                v += p.code == 24 || (p.code == 60 ? n.arcs[i] < 0 : n.arcs[i] > 0) ? 1 : 0;
            break;
        }
        case 25:
        case 27: {
            int32_t pilot = 0;
            const int32_t u = layer && type >= 1 && type <= 4 ? layer->FindUnionOf(type, record_, &pilot) : 0;
            // Code 25 gives the union found, or 0; code 27 gives 1 only if there is a union and
            // its pilot value is set.
            v = p.code == 25 ? u : (u && pilot ? 1 : 0);
            break;
        }
        case 26:
        case 62:
        case 29: {
            double a = 0;
            // The third argument selects the same ranges as functions 84, 85 and 86 do (0, 2 and
            // 1). Those pass a point index where the variables pass -1.
            if (layer && type == 1 &&
                layer->GetArcAngleOf(record_, -1,
                                     p.code == 26   ? 0
                                     : p.code == 62 ? 2
                                                    : 1,
                                     &a))
                v = a * 180 / kPi;
            break;
        }
        case 68:
            v = Gamma(layer, type);
            break;
        case 33:
            v = type;
            break;
        case 34:
        case 35: {
            // Code 35 answers like 34, but only while the spline is at least as recent as the arc:
            // a spline time of 100 against an arc time of 120 gives 0.
            uint32_t kind = 0;
            int32_t time = 0;
            QemDbArcView arc;
            if (!layer || type != 1 || !layer->GetArcSplineOf(record_, &kind, &time)) break;
            // Change times are unsigned seconds.
            if (p.code == 35 && (!layer->GetArcOf(record_, &arc) ||
                                 static_cast<uint32_t>(time) < static_cast<uint32_t>(arc.time)))
                break;
            v = kind;
            break;
        }
        case 36:
            v = PointCount(layer, type);
            break;
        case 39:
        case 40:
        case 41:
        case 42:
            v = FieldCalcGeom::PolInfo(type, record_, layer, p.code - 39);
            break;
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 49:
        case 50:
            v = FieldCalcGeom::ArcInfo(type, record_, layer, p.code - 43);
            break;
        case 63:
        case 64:
            // The codes are not contiguous but the index passed on is: 43 to 50 give 0 to 7, 63
            // and 64 give 8 and 9, and 70 and 71 give 10 and 11. A new code needs an offset that
            // continues this run.
            v = FieldCalcGeom::ArcInfo(type, record_, layer, p.code - 55);
            break;
        case 70:
        case 71:
            v = FieldCalcGeom::ArcInfo(type, record_, layer, p.code - 60);
            break;
        case 65:
        case 66:
            v = FieldCalcGeom::NodeArcId(type, record_, layer, p.code - 65);
            break;
        case 72:
            v = Kei(layer);
            break;
        case 2:
            v = db_.GetParent() ? 1 : 0;
            break;
        case 14:
            v = db_.IsMarked(record_) ? 1 : 0;
            break;
        case 3:
            v = db_.GetFieldCount();
            break;
        case 4:
            v = db_.GetCount(2);
            break;
        case 5:
            v = field_;
            break;
        case 6:
        case 37:
            v = record_;
            break;
        case 11:
            // An OLE date counts days, with the time of day as the fraction. At 45000.75 this
            // gives 0.75, which is 18:00; code 12 gives the days, 45000, and code 13 the two
            // together.
            v = std::fmod(Now(), 1.0);
            break;
        case 12:
            v = ZuGeom::FloorDecimal(Now());
            break;
        case 13:
            v = Now();
            break;
        case 38:
            v = kPi;
            break;
        default:
            return false;
    }
    SetNumber(n_++, v);
    return true;
}

// Titles, paths and folders of the database, its layer and its project,
// and the record's data id. Every operand of the group carries a number:
// its text read as one.
bool Machine::PushTextVariable(const FieldCalcPolish& p)
{
    QString text;
    QemDbOwnerLayer* layer = Layer();
    QemBase* layerObject = layer ? layer->GetOwnerObject() : nullptr;
    QemDbProject* project = Project();
    QemBase* projectObject = project ? project->GetProjectBase() : nullptr;
    switch (p.code) {
        case 8:
            text = FolderOf(db_.GetPathName());
            break;
        case 9:
            if (projectObject) text = projectObject->GetPathName();
            break;
        case 10:
            if (projectObject) text = FolderOf(projectObject->GetPathName());
            break;
        case 31:
            if (layerObject) text = layerObject->GetTitle();
            break;
        case 32:
            if (projectObject) text = projectObject->GetTitle();
            break;
        case 56:
            if (project) text = project->GetObjectFullTitle(0, db_.GetId());
            break;
        case 57:
            if (project && layerObject) text = project->GetObjectFullTitle(1, layerObject->GetId());
            break;
        case 58:
            if (project) text = project->GetObjectFolderName(0, db_.GetId());
            break;
        case 59:
            if (project && layerObject) text = project->GetObjectFolderName(1, layerObject->GetId());
            break;
        case 7:
            text = db_.GetPathName();
            // A database without a path of its own answers with the path of its layer's object.
            if (text.isEmpty() && db_.GetParent())
                if (QemBase* layer = db_.GetParent()->GetOwnerObject()) text = layer->GetPathName();
            break;
        case 30:
            text = db_.GetTitle();
            break;
        // Pushes its operand itself and returns early, because the number is taken straight from
        // the id where the common ending would parse the text. A record without info gives the
        // empty text and 0.
        case 67: {
            const QemDbRecordInfo* info = db_.GetRecordInfo(record_);
            const int i = n_++;
            SetTextResult(i, info ? QString::number(static_cast<uint64_t>(info->recordId)) : QString());
            num_[i] = info ? static_cast<double>(static_cast<uint64_t>(info->recordId)) : 0;
            return true;
        }
        default:
            return false;
    }
    const int i = n_++;
    SetTextResult(i, text);
    num_[i] = FieldCalcText::ToDouble(Text(i));
    return true;
}

bool Machine::Operator(int code)
{
    if (n_ == 0) return false;
    // Whether an operator is unary is decided by the number of operands on the stack alone: '+'
    // and '-' act on a single operand only when it is the only one there.
    const bool two = n_ >= 2;
    // With one operand `a` names it too; binary() refuses to use it.
    const int b = n_ - 1, a = two ? n_ - 2 : b;
    // Writes the result over the left operand and drops the right one. The argument has been
    // worked out by then, so overwriting num_[a] does no harm. With one operand it returns false,
    // which ends the evaluation.
    const auto binary = [&](double v) {
        if (!two) return false;
        --n_;
        SetNumber(a, v);
        return true;
    };
    switch (code) {
        case '!':
            SetNumber(b, num_[b] == 0 ? 1 : 0);
            return true;
        case '&': {
            kind_ = 2;
            if (!two) return true;
            // Both texts must be made before num_[a] changes, because a number's text is written
            // from num_. For 1 & 2 the texts are "1" and "2" and join to "12"; after the addition
            // the left one would be written as "3".
            EnsureText(a);
            EnsureText(b);
            num_[a] += num_[b];
            isText_[a] = true;
            // The joined text needs room for its terminator. With length_ 8, texts of 5 and 2
            // characters fit; with 5 and 3 the right text is left out as a whole, not cut, and the
            // left one stands unchanged.
            if (len_[a] + len_[b] < length_) {
                std::memcpy(Slot(a) + len_[a], Slot(b), static_cast<size_t>(len_[b]) * 2);
                len_[a] += len_[b];
                Slot(a)[len_[a]] = 0;
            }
            --n_;
            return true;
        }
        // Brackets and commas have done their work in the order of the tokens, so they leave the
        // stack alone.
        case '(':
        case ')':
        case ',':
            return true;
        case '*':
            return binary(num_[a] * num_[b]);
        case '+':
            return two ? binary(num_[a] + num_[b]) : true;
        case '-':
            if (!two) {
                num_[b] = -num_[b];
                return true;
            }
            return binary(num_[a] - num_[b]);
        case '/':
            // Division by zero fails the whole evaluation and does not yield 0. Function 25, the
            // remainder, behaves the same way.
            if (!two || num_[b] == 0) return false;
            return binary(num_[a] / num_[b]);
        case '^':
            return binary(std::pow(num_[a], num_[b]));
        default:
            break;
    }
    if (!two) return false;
    // Comparisons: two texts compare as texts, anything else by number.
    const bool texts = isText_[a] && isText_[b];
    const int cmp = texts ? FieldCalcText::Compare(Text(a), Text(b)) : 0;
    const double x = num_[a], y = num_[b];
    const auto compare = [&](bool byText, bool byNumber) {
        return binary((texts ? byText : byNumber) ? 1 : 0);
    };
    switch (code) {
        case '<':
            return compare(cmp < 0, x < y);
        case '=':
            return compare(cmp == 0, x == y);
        case '>':
            return compare(cmp > 0, x > y);
        case FieldCalcPolish::kNotEqual:
            return compare(cmp != 0, x != y);
        // The logical operators look at the numbers even when both operands are texts. Both sides
        // are already evaluated at this point, so neither is skipped.
        case FieldCalcPolish::kAndAnd:
            return binary(x != 0 && y != 0 ? 1 : 0);
        case FieldCalcPolish::kLessEq:
            return compare(cmp <= 0, x <= y);
        case FieldCalcPolish::kGreaterEq:
            return compare(cmp >= 0, x >= y);
        case FieldCalcPolish::kOrOr:
            return binary(x == 0 && y == 0 ? 0 : 1);
        default:
            return false;
    }
}

// Operand counts by function code; 0 for codes no name produces.
int Arity(int code)
{
    // A code has to be listed here as well as in Function's switch. One that is missing here
    // counts as 0 operands, and Function refuses it before reaching its case.
    switch (code) {
        case 17:
        case 18:
        case 19:
        case 21:
        case 25:
        case 41:
        case 47:
        case 48:
        case 54:
        case 55:
        case 60:
        case 63:
        case 64:
        case 65:
        case 66:
        case 71:
        case 72:
        case 73:
        case 74:
        case 77:
        case 79:
        case 80:
        case 81:
        case 100:
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
        case 106:
        case 107:
        case 108:
        case 110:
        case 111:
        case 112:
        case 113:
        case 114:
        case 116:
        case 117:
        case 118:
        case 122:
        case 123:
        case 150:
        case 151:
        case 152:
        case 201:
        case 272:
        case 273:
            return 2;
        case 20:
        case 24:
        case 26:
        case 36:
        case 153:
        case 250:
        case 301:
        case 302:
        case 311:
        case 312:
        case 323:
        case 326:
        case 327:
            return 3;
        case 29:
        case 260:
            return 4;
        case 261:
            return 5;
        case 264:
        case 303:
            return 6;
        default:
            break;
    }
    if ((code >= 1 && code <= 16) || (code >= 22 && code <= 23) || (code >= 27 && code <= 28) ||
        (code >= 30 && code <= 35) || code == 40 || code == 42 || (code >= 43 && code <= 46) ||
        (code >= 49 && code <= 53) || (code >= 56 && code <= 59) || code == 61 || code == 62 ||
        (code >= 67 && code <= 70) || code == 75 || code == 76 || code == 78 || code == 82 || code == 83 ||
        (code >= 84 && code <= 86) || code == 109 || code == 119 || code == 262 || code == 263 ||
        code == 270 || code == 271 || code == 274 || (code >= 304 && code <= 310) || code == 313 ||
        (code >= 320 && code <= 322) || code == 324 || code == 325 || code == 328)
        return 1;
    return 0;
}

// Takes the top k operands and leaves one result in the slot of the first. A case that writes
// nothing and breaks therefore returns its first operand unchanged, which some lookups use when
// they find nothing. The other operands are dropped only at the end, so they can be read
// throughout.
bool Machine::Function(int code)
{
    const int k = Arity(code);
    if (k == 0 || n_ < k) return false;
    const int a = n_ - k;  // the first operand, where the result goes
    const auto x = [&](int j) { return num_[a + j]; };
    const auto t = [&](int j) { return Text(a + j); };
    // Rounds to a whole number, where Trunc32 drops the fraction and turns out-of-range values
    // into 0. The cases below use one or the other on purpose of their operand, so swapping them
    // changes results for operands that are not whole.
    const auto Arg = [&](int j) { return RoundToInt(num_[a + j]); };
    const auto number = [&](double v) { SetNumber(a, v); };
    const auto folded = [](double v) { return ZuGeom::FMod(v, kTwoPi); };
    // An angle that folds to exactly a quarter turn gives 0, where std::tan would return about
    // 1.6e16 because kHalfPi is not quite the true value.
    const auto tangent = [&](double v) {
        const double r = folded(v);
        return std::fmod(r, kPi) == kHalfPi ? 0.0 : std::tan(r);
    };
    // Writes a truth value as 1 or 0; how the operands are combined is up to the caller.
    const auto bothTrue = [&](bool v) { number(v ? 1 : 0); };
    QString s;
    switch (code) {
        case 1:
            number(std::fabs(x(0)));
            break;
        case 2:
            number(std::ceil(x(0)));
            break;
        case 3:
            number(ZuGeom::FloorDecimal(x(0)));
            break;
        case 4:
            number(RoundToInt(x(0)));
            break;
        case 51:
            // Cuts towards zero by flooring the magnitude: -2.5 gives -2, where function 3 gives
            // -3.
            number(x(0) >= 0 ? ZuGeom::FloorDecimal(x(0)) : -ZuGeom::FloorDecimal(-x(0)));
            break;
        case 47: {
            // A negative count of decimals has no power of ten to divide by.
            const int32_t d = Arg(1);
            if (d < 0) {
                number(0);
                break;
            }
            // The 0.1 guards against a power that comes out slightly low: 99.9999999 would floor
            // to 99, with it the result is 100.
            const double p = std::floor(std::pow(10.0, d) + 0.1);
            const double r = ZuGeom::RoundDecimal(ZuGeom::RoundDecimal(x(0)) * p);
            const int32_t i = RoundToInt(r);
            // The scaled value passes through a 32-bit integer, so large numbers with many
            // decimals do not fit. INT32_MIN and a power that is not finite, such as for 400
            // decimals, give 0.
            number(i == INT32_MIN || p == 0 || !std::isfinite(p) ? 0 : i / p);
            break;
        }
        case 79: {
            // Here a negative count is allowed and rounds to the left of the point: 1234 with -2
            // gives 1234 * 0.01 = 12.34, then 12, then 12 / 0.01 = 1200.
            const double p = std::pow(10.0, Arg(1));
            number(ZuGeom::RoundDecimal(RoundToInt(x(0) * p) / p));
            break;
        }
        case 81:
            number(ZuGeom::CeilDigits(x(0), Arg(1)));
            break;
        case 80:
            number(ZuGeom::FloorDigits(x(0), Arg(1)));
            break;
        case 5:
            // Zero and negative operands give 0 in place of minus infinity or NaN; function 6 and
            // the square root in 16 do likewise.
            number(x(0) > 0 ? std::log(x(0)) : 0);
            break;
        case 6:
            number(x(0) > 0 ? std::log10(x(0)) : 0);
            break;
        case 7:
            number(std::exp(x(0)));
            break;
        case 8:
            number(std::sin(folded(x(0))));
            break;
        case 9:
            number(std::cos(folded(x(0))));
            break;
        case 10:
            number(tangent(x(0)));
            break;
        case 11:
            number(std::sin(folded(x(0) * kPi / 180)));
            break;
        case 12:
            number(std::cos(folded(x(0) * kPi / 180)));
            break;
        case 13:
            number(tangent(x(0) * kPi / 180));
            break;
        case 14:
            number(std::atan(x(0)));
            break;
        case 43:
            number(std::asin(x(0)));
            break;
        case 45:
            number(std::acos(x(0)));
            break;
        case 15:
            number(std::atan(x(0)) * 180 / kPi);
            break;
        case 44:
            number(std::asin(x(0)) * 180 / kPi);
            break;
        case 46:
            number(std::acos(x(0)) * 180 / kPi);
            break;
        case 49:
            number(x(0) / 180 * kPi);
            break;
        case 50:
            number(x(0) * 180 / kPi);
            break;
        case 16:
            number(x(0) > 0 ? std::sqrt(x(0)) : 0);
            break;
        case 48:
            number(std::pow(x(0), x(1)));
            break;
        case 25:
            if (x(1) == 0) return false;
            // The result takes the sign of the dividend: -7 and 3 give -1.
            number(std::fmod(x(0), x(1)));
            break;
        case 23:
            number(x(0) > 0 ? 1 : x(0) < 0 ? -1 : 0);
            break;
        case 17:
            number(x(1) > x(0) ? x(1) : x(0));
            break;
        case 18:
            number(x(1) < x(0) ? x(1) : x(0));
            break;

        case 72:
            SetTextParsed(a, ZuStr::FormatDouble(x(0), Trunc32(x(1))));
            break;
        case 77:
            SetTextParsed(a, ZuStr::FormatDecimals(x(0), Trunc32(x(1))));
            break;
        case 201:
            // Unlike 72 and 77 this does not parse its text back, so the operand goes on carrying
            // the unformatted number for later arithmetic.
            SetTextResult(a, ZuStr::FormatFixed(x(0), Trunc32(x(1))));
            break;
        case 63:
        case 64:
        case 65:
        case 66: {
            s = t(0);
            const QString b = t(1);
            if (code == 63) FieldCalcText::DecimalAdd(s, b);
            if (code == 64) FieldCalcText::DecimalSub(s, b);
            if (code == 65) FieldCalcText::DecimalMul(s, b);
            if (code == 66) FieldCalcText::DecimalDiv(s, b);
            // Decimal arithmetic works on the texts but keeps the result kind, so an expression
            // made of numbers still comes back as a number.
            SetTextParsed(a, s, true);
            break;
        }

        case 19:
            s = t(0);
            FieldCalcText::Left(s, Arg(1));
            SetTextParsed(a, s);
            break;
        case 21:
            s = t(0);
            FieldCalcText::Right(s, Arg(1));
            SetTextParsed(a, s);
            break;
        case 20:
            s = t(0);
            FieldCalcText::Mid(s, Arg(1), Arg(2));
            SetTextParsed(a, s);
            break;
        case 22:
            EnsureText(a);
            // Counts UTF-16 units, so a character outside the basic plane counts as 2. No copy of
            // the text is needed.
            number(len_[a]);
            break;
        case 34:
            number(FieldCalcText::AnsiLength(t(0)));
            break;
        case 26:
            number(FieldCalcText::Find(t(0), t(1), Arg(2)));
            break;
        case 36:
            number(FieldCalcText::FindReverse(t(0), t(1), Arg(2)));
            break;
        case 27:
            number(FieldCalcText::CharCode(t(0)));
            break;
        case 53:
            FieldCalcText::CharFromCode(s, x(0));
            SetTextResult(a, s);
            break;
        case 28:
            SetTextResult(a, QString::number(static_cast<uint32_t>(Arg(0)), 16).toUpper());
            // The cast makes negative values wrap to eight digits: -1 gives "FFFFFFFF" and 255
            // gives "FF". The operand's number stays as it was.
            break;
        case 30:
        case 31: {
            s = t(0);
            for (QChar& c : s) {
                const char16_t u = c.unicode();
                // Only the 26 ASCII letters change. Accented and full-width letters are left as
                // they are, and so is the length.
                if (code == 30 && u >= u'a' && u <= u'z') c = QChar(u - 32);
                if (code == 31 && u >= u'A' && u <= u'Z') c = QChar(u + 32);
            }
            SetTextResult(a, s);
            break;
        }
        case 61:
            s = t(0);
            FieldCalcText::TrimLeft(s);
            SetTextResult(a, s);
            break;
        case 62:
            s = t(0);
            FieldCalcText::TrimRight(s);
            SetTextResult(a, s);
            break;
        case 54:
            s = t(0);
            FieldCalcText::Rept(s, x(1), length_);
            SetTextResult(a, s);
            break;
        case 60:
            s = t(0);
            FieldCalcText::Repeat(s, x(1), length_);
            SetTextResult(a, s);
            break;
        case 326:
            SetTextResult(a, FieldCalcText::Replace(t(0), t(1), t(2)), true);
            break;
        case 327:
            SetTextResult(a, FieldCalcText::TokenReplace(t(0), t(1), t(2)), true);
            break;
        case 52:
            s = t(0);
            FieldCalcText::UrlEncode(s, length_);
            SetTextResult(a, s);
            break;
        case 57:
            s = t(0);
            FieldCalcText::BitText(s);
            SetTextResult(a, s);
            break;
        case 56:
            SetTextResult(a, FieldCalc::ExpandAllowedEnvironment(t(0)).left(1024));
            break;
        case 32:
            s = t(0);
            FieldCalcText::ToFullWidth(s, length_);
            SetTextResult(a, s);
            break;
        case 33:
        case 76:
            s = t(0);
            FieldCalcText::ToHalfWidth(s, length_, code == 33 ? 1 : 0);
            SetTextResult(a, s);
            break;
        case 82:
            s = t(0);
            FieldCalcText::DigitsToFullWidth(s, length_);
            SetTextResult(a, s);
            break;
        case 83:
            s = t(0);
            FieldCalcText::DigitsToHalfWidth(s, length_);
            SetTextResult(a, s);
            break;
        case 78:
            s = t(0);
            FieldCalcText::ToRoman(x(0), s);
            SetTextResult(a, s);
            break;
        case 71: {
            const int32_t mode = Trunc32(x(1));
            if (mode < 0) {
                s = t(0);
                FieldCalcText::DigitsToKanji(s);
                SetTextResult(a, s);
                break;
            }
            const double v = x(0);
            // Casting a double outside the int64 range is undefined, so such values, and NaN, are
            // replaced by 0 first.
            const int64_t i = v > -9.2e18 && v < 9.2e18 ? static_cast<int64_t>(v) : 0;
            const double r = FieldCalcText::ToKansuji(mode, i, s);
            SetTextResult(a, s);
            num_[a] = r;
            break;
        }

        case 24:
            // The first operand goes in the lowest byte: 255, 128 and 0 give 255 + 128 * 256 =
            // 33023. Each is masked to its byte, so 256 wraps to 0 and cannot spill into its
            // neighbour.
            number((Arg(0) & 0xFF) + (Arg(1) & 0xFF) * 0x100 + (Arg(2) & 0xFF) * 0x10000);
            break;
        case 29: {
            // The colour dialogs' conversion: each ink darkened by black.
            const double black = x(3);
            // Inks and black run from 0 to 1. Ink 0.5 with black 0.2 gives 0.5 * 0.8 + 0.2 = 0.6,
            // and (1 - 0.6) * 255 = 102. The minimum keeps too much ink from giving a negative
            // channel.
            const auto channel = [&](double ink) {
                return RoundToInt((1 - std::min(1.0, ink * (1 - black) + black)) * 255) & 0xFF;
            };
            number(channel(x(0)) + channel(x(1)) * 0x100 + channel(x(2)) * 0x10000);
            break;
        }
        case 35:
            number(FieldCalcText::ParseRrggbb(t(0)));
            break;

        case 110:
            number(FieldCalcText::Compare(t(0), t(1)));
            break;
        case 111:
            number(FieldCalcText::CompareNoCase(t(0), t(1)));
            break;
        case 114:
            number(FieldCalcText::CompareLoose(t(0), t(1)));
            break;
        case 100:
            // Codes 100 to 105 normalise both sides before comparing, which the operators do not.
            // Field numbers were normalised when pushed, but results of arithmetic were not.
            bothTrue(NormalizeDouble(x(0)) == NormalizeDouble(x(1)));
            break;
        case 101:
            bothTrue(NormalizeDouble(x(0)) < NormalizeDouble(x(1)));
            break;
        case 102:
            bothTrue(NormalizeDouble(x(0)) <= NormalizeDouble(x(1)));
            break;
        case 103:
            bothTrue(NormalizeDouble(x(0)) > NormalizeDouble(x(1)));
            break;
        case 104:
            bothTrue(NormalizeDouble(x(0)) >= NormalizeDouble(x(1)));
            break;
        case 105:
            bothTrue(NormalizeDouble(x(0)) != NormalizeDouble(x(1)));
            break;
        case 106:
            bothTrue(x(0) != 0 && x(1) != 0);
            break;
        case 107:
            bothTrue(x(0) != 0 || x(1) != 0);
            break;
        case 108:
            bothTrue((x(0) != 0) != (x(1) != 0));
            break;
        case 109:
            bothTrue(x(0) == 0);
            break;
        case 112:
            bothTrue((x(0) != 0) == (x(1) != 0));
            break;
        case 113:
            // Implication: 0 only when the first operand is true and the second false, as for 1
            // and 0.
            bothTrue(x(0) == 0 || x(1) != 0);
            break;
        case 116:
        case 117:
        case 118:
        case 122:
        case 123:
            number(FieldCalcText::BitOp(code, x(0), x(1)));
            break;
        case 119:
            number(FieldCalcText::BitOp(119, x(0), 0));
            break;

        case 301:
        case 302:
        case 303: {
            // Keeps the low 16 bits of each part, so a negative one arrives as a large positive
            // number: -1 becomes 65535.
            const auto part = [&](int j) { return Trunc32(x(j)) & 0xFFFF; };
            if (code == 301) number(OleDate::FromParts(part(0), part(1), part(2), 0, 0, 0));
            if (code == 302) number(OleDate::TimeFraction(part(0), part(1), part(2)));
            if (code == 303) number(OleDate::FromParts(part(0), part(1), part(2), part(3), part(4), part(5)));
            break;
        }
        case 304:
            number(OleDate::GetYear(x(0)));
            break;
        case 305:
            number(OleDate::GetMonth(x(0)));
            break;
        case 306:
            number(OleDate::GetDay(x(0)));
            break;
        case 307:
            number(OleDate::GetHour(x(0)));
            break;
        case 308:
            number(OleDate::GetMinute(x(0)));
            break;
        case 309:
            number(OleDate::GetSecond(x(0)));
            break;
        case 310:
            number(OleDate::GetWeekday(x(0)));
            break;
        case 313: {
            static const char16_t* const kDays[] = {u"日曜", u"月曜", u"火曜", u"水曜",
                                                    u"木曜", u"金曜", u"土曜"};
            const int32_t w = OleDate::GetWeekday(x(0));
            SetTextResult(a, w >= 1 && w <= 7 ? QString::fromUtf16(kDays[w - 1]) : QString());
            // The operand carries the day's name as text and 1 (Sunday) to 7 (Saturday) as number.
            // A weekday outside that range gives the empty text.
            num_[a] = w;
            break;
        }
        case 311: {
            const int32_t unit = Trunc32(x(2));
            number(unit >= 0 && unit <= 5 ? OleDate::Add(x(0), Trunc32(x(1)), unit) : 0);
            break;
        }
        case 312: {
            const int32_t unit = Trunc32(x(2));
            number(unit >= 0 && unit <= 5 ? OleDate::Diff(x(0), x(1), unit) : 0);
            break;
        }

        case 250: {
            // Anything within 1e-12 of zero counts as false, so rounding dust in a computed
            // condition does not pick the first choice. Both choices were evaluated before this
            // runs: a division by zero in the one not taken still fails the expression, and a text
            // in it still makes the result kind 2.
            const bool first = std::fabs(x(0)) > 1e-12;
            const int from = first ? a + 1 : a + 2;
            num_[a] = num_[from];
            isText_[a] = isText_[from];
            if (stale_[from] == kFresh) {
                SetText(a, Text(from));
            } else {
                // A text not yet made is handed on as still to be made. Both the copied number and
                // the pending field are enough to produce it later, so the choice does not force a
                // formatting or a field read.
                stale_[a] = stale_[from];
                pendingField_[a] = pendingField_[from];
            }
            break;
        }

        case 40:
            number(db_.FindField(t(0)));
            break;
        case 41: {
            db_.GetValueText(Arg(0), record_, Slot(a), length_, x(1) != 0);
            // Needed after a direct write: the slot was probably marked kNumberText, and without
            // this the next read would replace the fetched text with the text of the operand's old
            // number.
            Written(a);
            isText_[a] = true;
            num_[a] = TextNumber(a);
            break;
        }
        case 55: {
            double v = 0;
            FieldCalcLink::FetchValue(db_, Arg(0), record_, Slot(a), length_, 10, Arg(1), &v);
            Written(a);
            isText_[a] = true;
            // Here the expression becomes a text, while function 41 marks only its operand as text
            // and leaves the kind.
            kind_ = 2;
            num_[a] = v;
            break;
        }
        case 42:
        case 262:
        case 263: {
            // Code 42 takes a field number, 262 and 263 a field name. A field that is not found
            // skips the read and gives 0.
            const int32_t f = code == 42 ? Arg(0) : db_.FindField(t(0));
            std::vector<QemDbCell> cells;
            const int answer = f >= 0 ? db_.GetCells(f, record_, cells, 10) : 0;
            if (code == 42) {
                number(answer ? static_cast<double>(cells.size()) : 0);
            } else if (code == 262) {
                // Counts only when GetCells answers 2, where code 42 accepts any answer but 0.
                number(answer == 2 && !cells.empty() ? static_cast<double>(cells.size()) : 0);
            } else {
                double sum = 0;
                char16_t cellText[101];
                // Adds up the cells as they are displayed, so a field format that rounds also
                // rounds the sum. A null cell leaves the text empty.
                for (const QemDbCell& c : cells) {
                    cellText[0] = 0;
                    if (c.field && c.value && !c.isNull) c.field->FormatValue(c.value, cellText, 101);
                    sum += CrtParse::ToDouble(QStringView(cellText));
                }
                number(answer ? sum : 0);
            }
            break;
        }
        case 58:
        case 59:
        case 75: {
            const QemBase* owner = &db_;
            if (code == 59) owner = db_.GetParent() ? db_.GetParent()->GetOwnerObject() : nullptr;
            if (code == 75) owner = db_.GetProjectObject();
            if (!owner) break;  // the operand stays as it was
            const QString none;
            SetTextResult(a, owner->GetKeyPair(t(0), &none));
            num_[a] = CrtParse::ToLong(Text(a));
            break;
        }

        case 67:
        case 68:
        case 69:
        case 70: {
            QString drive, folder, name, extension;
            ZuPath::Split(t(0), &drive, &folder, &name, &extension);
            const QString r = code == 67   ? name
                              : code == 68 ? name + extension
                              : code == 69 ? extension
                                           : drive + folder;
            SetTextResult(a, r, true);
            break;
        }
        case 324: {
            // Linux paths have one form: the path itself while it names
            // something, else the call fails.
            const QString path = t(0);
            SetTextResult(a, !path.isEmpty() && QFileInfo::exists(path) ? path : QString());
            break;
        }
        case 325:
            // No short (8.3) names here: the path stands for itself.
            SetTextResult(a, t(0));
            break;
        case 328:
            SetTextResult(a, FieldCalc::FindDefaultProgram(t(0)));
            break;

        case 270: {
            char16_t name[256];
            PlaceNameTable::Instance().GetName(Arg(0), name, 256);
            SetTextResult(a, QStringView(name));
            break;
        }
        case 271:
            number(PlaceNameTable::Instance().Lookup(t(0)));
            break;
        case 274:
            number(PlaceNameTable::Instance().GetCityCode(Arg(0)));
            break;

        case 150:
            number(ElmType() == 1 ? FieldCalcGeom::ArcPointCoord(Layer(), record_, Arg(0), Arg(1)) : 0);
            break;
        case 84:
        case 85:
        case 86: {
            double angle = 0;
            const int range = code == 84 ? 0 : code == 85 ? 2 : 1;
            // The test for element type 1 comes first because it proves that there is a layer to
            // ask. A failed call may have written to angle, so it is set back to 0.
            if (ElmType() != 1 || Arg(0) < 0 || !Layer()->GetArcAngleOf(record_, Arg(0), range, &angle))
                angle = 0;
            number(angle * 180 / kPi);
            break;
        }
        case 73:
        case 74:
        case 151:
        case 152:
        case 153:
            if (!ElementFunction(code, a)) return false;
            break;

        case 260:
        case 261:
        case 264: {
            // The operands are read where they are: the result goes into the
            // first one's slot only after the lookup has read that text.
            const auto v = [&](int j) { return SlotView(a + j); };
            if (code == 260)
                FieldCalcLink::DbLookup(v(0), v(1), v(2), db_, v(3), Slot(a), length_);
            else if (code == 261)
                FieldCalcLink::LayerDbLookup(v(0), Trunc32(x(1)), v(2), v(3), db_, v(4), Slot(a), length_);
            else
                FieldCalcLink::ProjectLayerDbLookup(v(0), v(1), Trunc32(x(2)), v(3), v(4), db_, v(5), Slot(a),
                                                    length_);
            Written(a);
            isText_[a] = true;
            num_[a] = TextNumber(a);
            break;
        }
        case 272: {
            QString code2;
            // When no neighbouring sheet is found the first operand is left standing, text and
            // number, as the result. Code 273 does the same with its mesh code.
            if (FieldCalcLink::SheetCodeRel(t(0), Arg(1), &code2)) SetTextResult(a, code2, true);
            break;
        }
        case 273: {
            int32_t next = 0;
            if (FieldCalcLink::MeshCodeRel(Arg(0), Arg(1), &next)) number(next);
            break;
        }
        case 321: {
            QString caption;
            QemDbOwnerLayer* layer = Layer();
            // The layer's project is asked first here, the reverse of Project(). If it has no
            // caption for the id, its system project is tried, unless that is the same one.
            // Nothing found gives the empty text.
            QemDbProject* project = LayerProject();
            if (!project) project = Project();
            if (layer && project) {
                const QString title = layer->GetRenderTitleOf(ElmType());
                const int32_t id = Arg(0);
                if (!project->GetRenderCaption(title, false, ElmType(), id, &caption))
                    if (QemDbProject* system = project->GetSystemDbProject(); system && system != project)
                        system->GetRenderCaption(title, false, ElmType(), id, &caption);
            }
            SetTextResult(a, caption);
            break;
        }
        case 322:
            number(FieldCalcLink::CountPages(db_, t(0)));
            break;
        case 323: {
            QString caption;
            FieldCalcLink::RenderCaption(db_, Arg(1), t(0), x(2), &caption);
            SetTextResult(a, caption, true);
            break;
        }

        default:
            // SearchPath belongs to the path functions' own family; until
            // it is there it fails the evaluation.
            return false;
    }
    // Everything above the first operand is dropped here, once all cases have finished reading.
    n_ = a + 1;
    return true;
}

// The value of a field of a neighbouring element (its node, arc or side
// polygon) in that element type's database; nothing found: the empty text
// and 0.
bool Machine::FetchAt(int a, int32_t kind, int32_t element, const QString& field, int32_t depth)
{
    double v = 0;
    Slot(a)[0] = 0;
    // Element numbers start at 1; callers pass 0 for none, which leaves other null and skips the
    // lookup.
    QemDb* other = element > 0 && Layer() ? Layer()->GetElmDbOf(kind) : nullptr;
    const int32_t f = other ? other->FindField(field) : -1;
    if (f >= 0 && other->IsRecordLive(element))
        FieldCalcLink::FetchValue(*other, f, element, Slot(a), length_, depth, 0, &v);
    Written(a);
    isText_[a] = true;
    num_[a] = v;
    return true;
}

bool Machine::ElementFunction(int code, int a)
{
    const auto Arg = [&](int j) { return RoundToInt(num_[a + j]); };
    QemDbOwnerLayer* layer = Layer();
    const int32_t type = ElmType();
    QemDbArcView arc;
    QemDbNodeView node;
    // arc is filled only when this is true, so the cases below read its members only after testing
    // it, and pass 0 otherwise.
    const bool isArc = layer && type == 1 && layer->GetArcOf(record_, &arc);
    switch (code) {
        case 151:
        case 152:
            return FetchAt(a, 2, isArc ? (code == 151 ? arc.node1 : arc.node2) : 0, Text(a), Arg(1));
        case 73:
        case 74:
            return FetchAt(a, 3, isArc ? (code == 73 ? arc.right : arc.left) : 0, Text(a), Arg(1));
        case 153: {
            int32_t found = 0;
            if (layer && type == 2 && layer->GetNodeOf(record_, &node)) {
                // A true first operand takes the first arc that ends at the node (negative), a
                // false one the first that starts there. For arcs -4, 7 and 9 that is arc 4 or arc
                // 7. The sign is removed because records are numbered from the absolute value.
                const bool ending = num_[a] != 0;
                for (int32_t i = 0; i < node.count && !found; ++i)
                    if (ending ? node.arcs[i] < 0 : node.arcs[i] > 0) found = std::abs(node.arcs[i]);
            }
            return FetchAt(a, 1, found, Text(a + 1), Arg(2));
        }
        default:
            return false;
    }
}

// The angle is taken at one point that stands for the element: the arc's point from GetArcCPOf,
// the node's position, the point itself, or the polygon's label. A polygon whose label has no
// positive z gives 0, as does any failed read.
double Machine::Gamma(QemDbOwnerLayer* layer, int32_t type)
{
    CoordInfo* frame = layer ? layer->GetOwnerFrame() : nullptr;
    if (!frame) return 0;
    _FPOINT p;
    if (type == 1) {
        if (!layer->GetArcCPOf(record_, &p)) return 0;
    } else if (type == 2) {
        QemDbNodeView n;
        if (!layer->GetNodeOf(record_, &n)) return 0;
        p = *n.position;
    } else if (type == 4) {
        if (!layer->GetPntOf(record_, &p)) return 0;
    } else if (type == 3) {
        QemDbPolView pol;
        if (!layer->GetPolOf(record_, &pol) || !(pol.label->z > 0)) return 0;
        p = *pol.label;
    }
    // The convergence comes in radians; frames without a zone give 0.
    return frame->GetRectAuxAt(p) * 180 / kPi;
}

double Machine::PointCount(QemDbOwnerLayer* layer, int32_t type)
{
    QemDbArcView arc;
    if (!layer) return 0;
    if (type == 1) return layer->GetArcOf(record_, &arc) ? arc.count : 0;
    QemDbPolView pol;
    if (type != 3 || !layer->GetPolOf(record_, &pol)) return 0;
    // Consecutive boundary arcs share a point, so each adds one less than its count, and the 1
    // stands for the very first point. Four arcs of 2 points give 1 + 4 = 5, which counts the
    // closing point of the ring again. An arc that cannot be read makes the whole count 0.
    double sum = 1;
    for (int32_t i = 0; i < pol.boundaryCount; ++i) {
        if (!layer->GetArcOf(std::abs(pol.boundary[i]), &arc)) return 0;
        sum += arc.count - 1;
    }
    return sum;
}

// Packs the kind of coordinate system and its zone into one number: 300 for paper, 200 for
// degrees, 100 plus the zone for local ones (zone 54 gives 154), and the bare RectKei for plane
// ones. The tests run in this order and the first that holds decides.
double Machine::Kei(QemDbOwnerLayer* layer)
{
    const CoordInfo* frame = layer ? layer->GetOwnerFrame() : nullptr;
    if (!frame) return 0;
    if (frame->IsPaper()) return 300;
    if (frame->IsDegree()) return 200;
    if (frame->IsLocal()) return 100 + frame->Rec().UtmZone;
    if (frame->IsCoordType(CoordInfo::kPlane)) return frame->Rec().RectKei;
    return 0;
}

// Feeds the tokens to the stack in order. Returns 0 on failure, 1 for a number and 2 for a text;
// *x is written only on success, and text only for kind 2.
int Machine::Run(const std::vector<FieldCalcPolish>& tokens, double* x, char16_t* text, int32_t room)
{
    // In blocks of a fixed size, which compile to a few stores where a
    // count known only here would start a string instruction.
    static_assert(kSlots % kClearBlock == 0);
    // Clears one slot more than there are tokens, rounded up to whole blocks: 10 tokens need 11
    // slots, so two blocks or 16 slots are cleared.
    for (size_t i = 0; i < std::min<size_t>(kSlots, tokens.size() + 1); i += kClearBlock) {
        std::memset(num_ + i, 0, sizeof num_[0] * kClearBlock);
        std::memset(len_ + i, 0, sizeof len_[0] * kClearBlock);
        std::memset(isText_ + i, 0, sizeof isText_[0] * kClearBlock);
        std::memset(stale_ + i, kFresh, sizeof stale_[0] * kClearBlock);
        std::memset(pendingField_ + i, 0, sizeof pendingField_[0] * kClearBlock);
    }
    Slot(0)[0] = 0;
    for (const FieldCalcPolish& p : tokens) {
        bool ok = true;
        switch (p.type) {
            case FieldCalcPolish::kField:
                ok = PushField(p);
                break;
            case FieldCalcPolish::kLinkedField:
                ok = PushLinked(p);
                break;
            case FieldCalcPolish::kNumber:
                SetNumber(n_++, p.value);
                break;
            case FieldCalcPolish::kText:
                SetTextResult(n_, QStringView(p.text));
                // The number of a literal is used as compiled when the token has it, and is parsed
                // from the slot otherwise.
                num_[n_] = p.textNumber ? p.value : TextNumber(n_);
                ++n_;
                break;
            case FieldCalcPolish::kVariable:
                ok = p.code >= 1 && p.code <= 72 && PushVariable(p);
                break;
            case FieldCalcPolish::kTextVariable:
                ok = PushTextVariable(p);
                break;
            case FieldCalcPolish::kFunction:
                ok = n_ > 0 && p.code >= 1 && p.code <= 328 && Function(p.code);
                break;
            default:
                // For operators the token type is itself the operator's code, a character or one
                // of the constants below 0x100.
                ok = p.type < 0x100 && Operator(p.type);
                break;
        }
        // A stopped read stops every level still running at once.
        if (!ok || n_ >= kSlots - 1 || g_stopped) return 0;
    }
    // A well-formed expression leaves exactly one operand. An empty token list and operands left
    // over both fail.
    if (n_ != 1) return 0;
    *x = num_[0];
    // A number result's text is the caller's to make.
    if (kind_ == 2 && text && room > 0) {
        EnsureText(0);
        const int32_t k = std::min(len_[0], room - 1);
        std::memcpy(text, Slot(0), static_cast<size_t>(k) * 2);
        text[k] = 0;
    }
    return kind_;
}

}  // namespace

// Evaluates field f for record r in a buffer the caller supplies, which must have the size Acquire
// gives it. x may be null, and is 0 after a failure. A field that is not calculated or has no
// compiled tokens gives 0.
int QemDb::EvalPolish(int32_t f, int32_t r, double* x, char16_t* text, char16_t* buffer, int32_t room)
{
    double unused = 0;
    if (!x) x = &unused;
    *x = 0;
    QemDbField* field = GetField(f);
    if (!field || !field->IsCalculated() || !field->calc || !field->calc->tokens || !buffer) return 0;
    // Holds its own reference, so the tokens outlive the run even if the field's calculation is
    // replaced while nested reads are under way.
    const std::shared_ptr<const std::vector<FieldCalcPolish>> tokens = field->calc->tokens;
    Machine machine(*this, f, r, buffer, FieldCalcBufferPool::SlotLength());
    double result = 0;
    const int kind = machine.Run(*tokens, &result, text, room);
    if (kind) *x = result;
    return kind;
}

// The configured text length plus its terminator, read once and then fixed. It must not change
// afterwards, because the pooled buffers were sized with it. The sum is done in 64 bits so that
// the largest int cannot overflow before the clamp.
int32_t FieldCalcBufferPool::SlotLength()
{
    static int32_t length = 0;
    if (length <= 0) {
        const int64_t l =
            int64_t{ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DbCalcStrLen"), 1023)} +
            1;
        // Two at least: one character and its terminator.
        length = static_cast<int32_t>(std::clamp<int64_t>(l, 2, 16384));
    }
    return length;
}

// Hands out the first free buffer and adds one only when all are in use, so nested evaluations
// each get their own. At the default length a buffer takes 256 * 1024 characters, or 512 KiB;
// entries are kept for reuse and not freed.
int FieldCalcBufferPool::Acquire()
{
    std::vector<PoolEntry>& pool = Pool();
    for (size_t i = 0; i < pool.size(); ++i) {
        if (!pool[i].inUse) {
            pool[i].inUse = true;
            return static_cast<int>(i);
        }
    }
    PoolEntry entry;
    entry.buffer.assign(static_cast<size_t>(kSlots) * static_cast<size_t>(SlotLength()), 0);
    entry.inUse = true;
    pool.push_back(std::move(entry));
    return static_cast<int>(pool.size() - 1);
}

// Gives null for an index outside the pool, which EvalPolish answers with 0.
char16_t* FieldCalcBufferPool::GetBuffer(int index)
{
    std::vector<PoolEntry>& pool = Pool();
    return index >= 0 && static_cast<size_t>(index) < pool.size()
               ? pool[static_cast<size_t>(index)].buffer.data()
               : nullptr;
}

// The buffer keeps its old characters. That does no harm because a run writes or empties a slot
// before it reads it.
void FieldCalcBufferPool::Release(int index)
{
    std::vector<PoolEntry>& pool = Pool();
    if (index >= 0 && static_cast<size_t>(index) < pool.size())
        pool[static_cast<size_t>(index)].inUse = false;
}

namespace FieldCalcLink {

double CellToDouble(const QemDbCell& cell)
{
    if (!cell.field || !cell.value) return 0;
    switch (cell.field->GetBaseType()) {
        case 1:
        case 12: {
            // Values are copied out byte by byte because a cell's pointer need not be aligned for
            // the type stored there.
            int32_t v = 0;
            std::memcpy(&v, cell.value, 4);
            return v;
        }
        case 3: {
            int64_t v = 0;
            std::memcpy(&v, cell.value, 8);
            return NormalizeDouble(static_cast<double>(v));
        }
        case 4:
        case 23: {
            double v = 0;
            std::memcpy(&v, cell.value, 8);
            return NormalizeDouble(v);
        }
        case 7: {
            DbFraction v;
            std::memcpy(&v, cell.value, sizeof v);
            return NormalizeDouble(v.ToDouble());
        }
        case 8: {
            DECIMAL d;
            std::memcpy(&d, cell.value, sizeof d);
            double v = 0;
            // A decimal that cannot be converted gives 0.
            return ZuDecimal::ToR8(d, &v) == kS_OK ? NormalizeDouble(v) : 0;
        }
        default: {
            // Other types have no direct conversion: the value is formatted as the field would
            // display it and that text is read as a number.
            char16_t text[1024]{};
            cell.field->FormatValue(cell.value, text, 1024);
            return CrtParse::ToDouble(QStringView(text));
        }
    }
}

// Reads one cell as text and number. Returns 1 if it was found; otherwise 0, with the empty text
// and 0. text and size are required, x may be null.
int FetchValue(QemDb& db, int32_t field, int32_t record, char16_t* text, int32_t size, int32_t depth,
               int32_t number, double* x)
{
    if (x) *x = 0;
    if (!text || size <= 0) return 0;
    text[0] = 0;
    QemDbCell cell;
    bool found = false;
    // number counts from 1 and matters only from 2 on, where all cells are collected: asking for
    // the third of two fails. For 0 and 1 the single-cell read is enough, with a depth of at least
    // 1.
    if (number > 1) {
        std::vector<QemDbCell> cells;
        if (db.GetCells(field, record, cells, depth) && number <= static_cast<int32_t>(cells.size())) {
            cell = cells[static_cast<size_t>(number - 1)];
            found = true;
        }
    } else {
        found = db.GetCell(field, record, &cell, std::max(depth, 1)) != 0;
    }
    if (!found || !cell.field || !cell.value) return 0;
    if (!cell.isNull) cell.field->FormatValue(cell.value, text, size);
    text[size - 1] = 0;
    if (x) *x = CellToDouble(cell);
    return 1;
}

}  // namespace FieldCalcLink

namespace FieldCalc {

// Runs one evaluation with a buffer of its own and keeps the counts of the nested reads. Returns
// the kind from EvalPolish, or 0 when the read is refused.
int Evaluate(QemDb& db, int32_t field, int32_t record, double* x, char16_t* text, int32_t room)
{
    if (x) *x = 0;
    // At most 11 evaluations nested (a field reading a field...).
    // Every read counts, also one refused for its depth.
    if (!CountRead({&db, field, record}) || g_nesting > 10) return 0;
    // From here to the end, each step is undone in reverse order, so a new early return between
    // them would leave a buffer taken or the nesting too high.
    g_running.push_back({&db, field, -1});
    ++g_nesting;
    const int index = FieldCalcBufferPool::Acquire();
    const int kind = db.EvalPolish(field, record, x, text, FieldCalcBufferPool::GetBuffer(index), room);
    FieldCalcBufferPool::Release(index);
    --g_nesting;
    g_running.pop_back();
    return kind;
}

// Reads a variable only if its name is on the list in the settings, split at commas and white
// space and compared with case. The list is empty by default, so nothing can be read until names
// are entered. A variable that is set but empty succeeds with an empty value.
bool ReadAllowedEnvironment(const QString& name, QString* value)
{
    if (name.isEmpty()) return false;
    const QString allowed =
        ZuProfile::GetString(QStringLiteral("SystemEnvMgr"), QStringLiteral("DbCalcEnvNames"), QString());
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    if (!allowed.split(separators, Qt::SkipEmptyParts).contains(name)) return false;
    if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) return false;
    if (value) *value = qEnvironmentVariable(name.toLocal8Bit().constData()).left(255);
    return true;
}

// Replaces %NAME% where the name is allowed and leaves other references as written, percent signs
// included. With only A allowed and set to x, "%A%/%B%" becomes "x/%B%". Inserted values are not
// searched again, and "%%" is no reference because a name needs at least one character.
QString ExpandAllowedEnvironment(const QString& text)
{
    static const QRegularExpression reference(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        QString value;
        out += ReadAllowedEnvironment(m.captured(1), &value) ? value : m.captured(0);
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

// Finds the program the desktop would open an existing file with. The lists are tried in order,
// and within one its entries in order; the first whose program is really installed wins. Any step
// that finds nothing moves on to the next entry, and the empty text is returned at the end.
QString FindDefaultProgram(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) return {};
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    // The desktop's default entry for the type (mimeapps.list, user first).
    QStringList lists;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString& list : lists) {
        if (!QFileInfo::exists(list)) continue;
        QSettings settings(list, QSettings::IniFormat);
        const QStringList entries = settings.value(QStringLiteral("Default Applications/") + mime)
                                        .toString()
                                        .split(u';', Qt::SkipEmptyParts);
        for (const QString& entry : entries) {
            const QString desktop =
                QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry.trimmed());
            if (desktop.isEmpty()) continue;
            QSettings file(desktop, QSettings::IniFormat);
            const QString exec = file.value(QStringLiteral("Desktop Entry/Exec")).toString();
            // Only the first word of the command is the program; the rest are arguments and
            // placeholders, so "viewer %U" gives "viewer".
            const QString program = exec.section(u' ', 0, 0, QString::SectionSkipEmpty);
            const QString found = QStandardPaths::findExecutable(program);
            if (!found.isEmpty()) return found;
        }
    }
    return {};
}

}  // namespace FieldCalc
