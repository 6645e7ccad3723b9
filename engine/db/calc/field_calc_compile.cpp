// The field-calculation compiler: the expression text read into operand
// and operator tokens, ordered into reverse Polish by a shunting yard in
// which operands pass through the stack too, and built into token records.

#include <algorithm>
#include <vector>

#include <QtCore/QHash>

#include "engine/db/calc/field_calc.h"
#include "engine/db/calc/field_calc_polish.h"
#include "engine/db/calc/field_calc_text.h"
#include "engine/db/qem_db.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"

namespace {

// Token classes while compiling (bits 8-11 above the slot number); an
// operator is its character code below 0x100.
constexpr int kClassFieldNumber = 0x100, kClassFieldName = 0x200, kClassNumber = 0x300, kClassText = 0x400,
              kClassName = 0x500, kClassDollar = 0x600, kClassBrace = 0x900;
// A sign after an operator: ordered as a tight operator, output as '-'
// or '+' (its left operand is an inserted 0).
constexpr int kUnarySign = 0x1000;
// A token keeps its operand slot in the low 8 bits, so 256 operands is the most it can address.
// The stack limit bounds the output queue as well. Slot texts are cut to 1023 characters and
// record texts to 255, which leaves room for the closing zero.
constexpr int kMaxOperands = 256, kMaxStack = 2048, kMaxSlotText = 1023, kMaxRecordText = 255;

// A name and the code stored in the token record. Codes must be above 0, since Build takes
// anything else as not found.
struct FunctionName {
    const char* name;
    int32_t code;
};

// Names are matched without regard to case, so two rows must not differ by case alone: the later
// one would replace the earlier. Several names may share a code, as sqr and sqrt do.
const FunctionName kFunctions[] = {
    {"abs", 1},
    {"ceil", 2},
    {"floor", 3},
    {"round", 4},
    {"log", 5},
    {"log10", 6},
    {"exp", 7},
    {"sin", 8},
    {"cos", 9},
    {"tan", 10},
    {"sindeg", 11},
    {"cosdeg", 12},
    {"tandeg", 13},
    {"atan", 14},
    {"atandeg", 15},
    {"sqr", 16},
    {"sqrt", 16},
    {"max", 17},
    {"min", 18},
    {"left", 19},
    {"mid", 20},
    {"right", 21},
    {"len", 22},
    {"sgn", 23},
    {"rgb", 24},
    {"mod", 25},
    {"find", 26},
    {"asc", 27},
    {"hex", 28},
    {"cmyk", 29},
    {"ucase", 30},
    {"lcase", 31},
    {"ToZen", 32},
    {"ToHan", 33},
    {"mbslen", 34},
    {"rrggbb", 35},
    {"findr", 36},
    {"SearchField", 40},
    {"FieldData", 41},
    {"NumOfMultiLink", 42},
    {"asin", 43},
    {"asindeg", 44},
    {"acos", 45},
    {"acosdeg", 46},
    {"roundx", 47},
    {"pow", 48},
    {"radians", 49},
    {"degrees", 50},
    {"trunc", 51},
    {"UrlEncode", 52},
    {"chr", 53},
    {"Rept", 54},
    {"MultiLink", 55},
    {"EnvStr", 56},
    {"BIT", 57},
    {"KeyPair", 58},
    {"LayerKeyPair", 59},
    {"Repeat", 60},
    {"TrimLeft", 61},
    {"TrimRight", 62},
    {"decadd", 63},
    {"decsub", 64},
    {"decmul", 65},
    {"decdiv", 66},
    {"filetitle", 67},
    {"filename", 68},
    {"fileext", 69},
    {"filedir", 70},
    {"ToKansuji", 71},
    {"ftostr", 72},
    {"RPolAttr", 73},
    {"LPolAttr", 74},
    {"PrjKeyPair", 75},
    {"ToHan2", 76},
    {"ftostrfix", 77},
    {"ToRoman", 78},
    {"round2", 79},
    {"rounddown", 80},
    {"roundup", 81},
    {"NumToZen", 82},
    {"NumToHan", 83},
    {"DegCenterPosEx", 84},
    {"DegCenterPos180Ex", 85},
    {"DegCenterPos360Ex", 86},
    {"eq", 100},
    {"lt", 101},
    {"le", 102},
    {"gt", 103},
    {"ge", 104},
    {"ne", 105},
    {"and", 106},
    {"or", 107},
    {"xor", 108},
    {"not", 109},
    {"comp", 110},
    {"compi", 111},
    {"eqv", 112},
    {"imp", 113},
    {"comp2", 114},
    {"bitand", 116},
    {"bitor", 117},
    {"bitxor", 118},
    {"bitnot", 119},
    {"biteqv", 122},
    {"bitimp", 123},
    {"ArcPos", 150},
    {"ArcNode1", 151},
    {"ArcNode2", 152},
    {"NodeArc", 153},
    {"currency", 201},
    {"cond", 250},
    {"DBLookup", 260},
    {"LDBLookup", 261},
    {"MultiLinkNum", 262},
    {"MultiLinkSum", 263},
    {"PLDBLookup", 264},
    {"GyName", 270},
    {"GyCode", 271},
    {"DmCodeRel", 272},
    {"M2CodeRel", 273},
    {"GyCodeX", 274},
    {"date", 301},
    {"time", 302},
    {"datetime", 303},
    {"year", 304},
    {"month", 305},
    {"day", 306},
    {"hour", 307},
    {"minute", 308},
    {"second", 309},
    {"weekday", 310},
    {"datetimeadd", 311},
    {"datetimediff", 312},
    {"weekdaystr", 313},
    {"SearchPath", 320},
    {"RenderCaption", 321},
    {"NumOfPage", 322},
    {"RenderCaptionEx", 323},
    {"LongPathName", 324},
    {"ShortPathName", 325},
    {"Replace", 326},
    {"TokenReplace", 327},
    {"FindExe", 328},
};

// The dollar sign is part of the name. These become kVariable tokens; the names in kTextVariables
// become kTextVariable tokens, and no code appears in both tables.
const FunctionName kVariables[] = {
    {"$IsForeground", 1},
    {"$IsInData", 2},
    {"$NumOfField", 3},
    {"$NumOfRec", 4},
    {"$FieldIndex", 5},
    {"$RecIndex", 6},
    {"$Time", 11},
    {"$Date", 12},
    {"$DateTime", 13},
    {"$IsSelected", 14},
    {"$IsSelectedVec", 15},
    {"$IsErrorVec", 16},
    {"$DispScaleDenomi", 17},
    {"$PosX", 18},
    {"$PosY", 19},
    {"$PosZ", 20},
    {"$Length", 21},
    {"$Dimension", 22},
    {"$TimeStamp", 23},
    {"$ConnectArc", 24},
    {"$UnionID", 25},
    {"$DegCenterPos", 26},
    {"$UnionPilot", 27},
    {"$ViewRot", 28},
    {"$DegCenterPos360", 29},
    {"$LayerType", 33},
    {"$SplineType", 34},
    {"$SplineType1", 35},
    {"$NumOfPoints", 36},
    {"$ID", 37},
    {"$PI", 38},
    {"$PolArcID", 39},
    {"$PolChildsNum", 40},
    {"$PolLevel", 41},
    {"$PolParID", 42},
    {"$Node1ID", 43},
    {"$Node2ID", 44},
    {"$Node1Connect", 45},
    {"$Node2Connect", 46},
    {"$DegNode1Pos", 47},
    {"$DegNode1Pos360", 48},
    {"$DegNode2Pos", 49},
    {"$DegNode2Pos360", 50},
    {"$PosX2", 51},
    {"$PosY2", 52},
    {"$PosZ2", 53},
    {"$CPosX", 54},
    {"$CPosY", 55},
    {"$ConnectArcIn", 60},
    {"$ConnectArcOut", 61},
    {"$DegCenterPos180", 62},
    {"$RAttr", 63},
    {"$LAttr", 64},
    {"$Arc1ID", 65},
    {"$Arc2ID", 66},
    {"$DegCenterPosGamma", 68},
    {"$IsForbiddenVec", 69},
    {"$DegNode1Pos180", 70},
    {"$DegNode2Pos180", 71},
    {"$Kei", 72},
};

// Build searches this table before kVariables, so a name listed in both would be taken as a text
// variable.
const FunctionName kTextVariables[] = {
    {"$DBPath", 7},      {"$PrjPath", 9},      {"$PrjFolder", 10},   {"$DBTitle", 30},
    {"$LayerTitle", 31}, {"$PrjTitle", 32},    {"$DBFullTitle", 56}, {"$LayerFullTitle", 57},
    {"$DBFolder", 58},   {"$LayerFolder", 59}, {"$DID", 67},
};

using NameTable = QHash<QString, int32_t>;

// Keys are stored in lower case, and LookUp lowers the name it is given in the same way; the two
// must stay in step.
NameTable MakeTable(const FunctionName* begin, const FunctionName* end)
{
    NameTable table;
    for (const FunctionName* f = begin; f != end; ++f)
        table.insert(QString::fromLatin1(f->name).toLower(), f->code);
    return table;
}

// An absent name gives -1, which the callers' test for a code above 0 rejects.
int32_t LookUp(const NameTable& table, const QString& name) { return table.value(name.toLower(), -1); }

const NameTable& Functions()
{
    // Built at the first call and kept for the life of the process, so the table is not hashed
    // again for each token.
    static const NameTable table = MakeTable(std::begin(kFunctions), std::end(kFunctions));
    return table;
}
const NameTable& Variables()
{
    static const NameTable table = MakeTable(std::begin(kVariables), std::end(kVariables));
    return table;
}
const NameTable& TextVariables()
{
    static const NameTable table = MakeTable(std::begin(kTextVariables), std::end(kTextVariables));
    return table;
}

// Besides the ASCII blanks from tab to carriage return, the full-width space U+3000 separates
// tokens.
bool IsSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0x3000; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Precedence of a token while ordering, the table doubled so that a sign
// after an operator can bind between the operator and its operand.
int Precedence(int token, int dialect1, int signAfter)
{
    // Function names rank with operands. A name therefore waits on the stack beneath its bracket
    // and comes out after its arguments: max(1,2) is output as 1 2 , max.
    if (token >= 0x100 && token < kUnarySign) return dialect1 ? 18 : 8;  // operands, names
    // The rank of a sign depends on the operator before it, which the token does not hold, so the
    // caller passes it in.
    if (token & kUnarySign) return signAfter;
    switch (token) {
        case 0:
            // Below the 0 of ')', so a closing bracket cannot pop the bottom marker.
            return -2;  // bottom of the stack
        case '(':
            // The highest rank, so an opening bracket is pushed whatever lies on the stack. Once
            // there it is not compared by rank: CompileExpr stops at it by name.
            return dialect1 ? 20 : 12;
        case ')':
            return 0;
        case ',':
            return 2;
        case '^':
            return dialect1 ? 16 : 6;
        case '*':
        case '/':
            return dialect1 ? 14 : 4;
        case '+':
        case '-':
        case '&':
            return dialect1 ? 12 : 2;
        case FieldCalcPolish::kAndAnd:
        case FieldCalcPolish::kOrOr:
            return dialect1 ? 4 : 4;
        case '=':
        case '!':
        case '>':
            return dialect1 ? 6 : 8;
        case '<':
        case FieldCalcPolish::kNotEqual:
        case FieldCalcPolish::kGreaterEq:
        case FieldCalcPolish::kLessEq:
            if (dialect1) return 6;
            break;
        default:
            break;
    }
    return dialect1 ? 18 : 8;
}

// The result of Lex. The low 8 bits of an operand token index operandTexts, and signAfter holds
// one entry for each kUnarySign token, in the order of the tokens.
struct Lexed {
    std::vector<int> tokens;            // classes | slot, or operator codes
    std::vector<QString> operandTexts;  // operand texts by slot
    std::vector<int> signAfter;         // precedence of each kUnarySign token
};

// First pass. False for a text that ends inside brackets, braces or a
// literal, or that has more than 256 operands.
bool Lex(const QString& text, int dialect1, Lexed& out)
{
    const qsizetype n = text.size();
    // Reading past the end gives 0, so the look-ahead below needs no length checks of its own.
    const auto at = [&](qsizetype i) { return i < n ? text.at(i).unicode() : char16_t{0}; };
    // True where an operand is expected: at the start and after any operator except ')'. There a
    // plus or minus is a sign.
    bool unary = true;
    int lastOperator = 0;  // the operator a sign follows (0: none, '(' or ',')
    // Stores the text in the next slot and pushes class | slot. It is false when all 256 slots are
    // used, which ends the compilation; a text that is too long is cut instead.
    const auto operand = [&](int cls, QString slotText) {
        if (static_cast<int>(out.operandTexts.size()) >= kMaxOperands) return false;
        if (slotText.size() > kMaxSlotText) slotText.truncate(kMaxSlotText);
        out.tokens.push_back(cls | static_cast<int>(out.operandTexts.size()));
        out.operandTexts.push_back(std::move(slotText));
        unary = false;
        return true;
    };
    // Takes the text between the bracket at i and the next closing one, and moves i past it. There
    // is no escape for the closing character, and an empty pair gives an empty text.
    const auto upTo = [&](qsizetype& i, char16_t close, QString& into) {
        const qsizetype end = text.indexOf(QChar(close), i + 1);
        if (end < 0) return false;
        into = text.mid(i + 1, end - i - 1);
        i = end + 1;
        return true;
    };
    qsizetype i = 0;
    while (true) {
        while (i < n && IsSpace(at(i))) ++i;
        if (i >= n) break;
        const char16_t c = at(i);
        QString slot;
        // Brackets hold a field name in dialect 1 and a field number otherwise. Field names in
        // angle brackets exist only outside dialect 1, where '<' is a comparison.
        if (c == u'[') {
            if (!upTo(i, u']', slot) || !operand(dialect1 ? kClassFieldName : kClassFieldNumber, slot))
                return false;
        } else if (c == u'<' && !dialect1) {
            if (!upTo(i, u'>', slot) || !operand(kClassFieldName, slot)) return false;
        } else if (c == u'{') {
            if (!upTo(i, u'}', slot) || !operand(kClassBrace, slot)) return false;
        } else if (IsDigit(c)) {
            const qsizetype start = i;
            while (i < n) {
                const char16_t d = at(i);
                // A sign right after the exponent letter belongs to the
                // number: 1e-5 is one number.
                const bool exponentSign = (d == u'+' || d == u'-') && i > start &&
                                          (at(i - 1) == u'e' || at(i - 1) == u'E') && IsDigit(at(i + 1));
                if (!(IsDigit(d) || d == u'.' || d == u'e' || d == u'E' || exponentSign)) break;
                ++i;
            }
            if (!operand(kClassNumber, text.mid(start, i - start))) return false;
        } else if (c == u'"' || c == u'\'') {
            ++i;
            while (true) {
                // A text must end with the quote it began with; the other kind is an ordinary
                // character inside it. A backslash keeps the next character as it is, except for
                // n, r and t.
                if (i >= n) return false;
                const char16_t d = at(i++);
                if (d == c) break;
                if (d == u'\\') {
                    if (i >= n) return false;
                    const char16_t e = at(i++);
                    slot += e == u'n'   ? QChar(u'\n')
                            : e == u'r' ? QChar(u'\r')
                            : e == u't' ? QChar(u'\t')
                                        : QChar(e);
                } else {
                    slot += QChar(d);
                }
            }
            if (!operand(kClassText, slot)) return false;
        } else if (c == u'$') {
            const qsizetype start = i++;
            while (i < n && (IsAsciiLetter(at(i)) || IsDigit(at(i)))) ++i;
            if (!operand(kClassDollar, text.mid(start, i - start))) return false;
        } else if (c == u'@' || IsAsciiLetter(c)) {
            // Digits, '@' and '$' may follow within a name. Whether it is a function or a bare
            // word is decided in Build.
            const qsizetype start = i;
            while (i < n && (IsAsciiLetter(at(i)) || IsDigit(at(i)) || at(i) == u'@' || at(i) == u'$')) ++i;
            if (!operand(kClassName, text.mid(start, i - start))) return false;
        } else if ((c == u'+' || c == u'-') && unary) {
            // A leading sign is 0 and the binary operator; after another
            // operator the sign binds tighter than that operator.
            if (!operand(kClassNumber, QStringLiteral("0"))) return false;
            // A sign at the start, or after '(' or ',', remains an ordinary operator, so in
            // dialect 1 -2^2 is 0 - (2^2) = -4.
            const bool afterOperator = lastOperator != 0;
            out.tokens.push_back(afterOperator ? (kUnarySign | c) : c);
            // One above the preceding operator, and at least above '*'. In dialect 1, 2*-3 gives
            // the sign rank 15 against 14 for '*', and the output 2 0 3 - * is 2 * (0 - 3). In
            // 2+-3*4 the floor of 15 keeps 0 - 3 together before the multiplication. After '^' the
            // rank is 17.
            if (afterOperator)
                out.signAfter.push_back(
                    std::max(Precedence(lastOperator, dialect1, 0) + 1, dialect1 ? 15 : 5));
            ++i;
            unary = false;
            lastOperator = 0;
        } else {
            // Operators are 7-bit codes, and 0x80 marks the two-character forms. That keeps them
            // below 0x100, clear of the operand classes. && and || are read in both dialects, the
            // paired comparisons in dialect 1 only.
            int code = c & 0x7F;
            const char16_t d = at(i + 1);
            ++i;
            if ((c == u'&' && d == u'&') || (c == u'|' && d == u'|')) {
                code = (c & 0x7F) | 0x80;
                ++i;
            } else if (dialect1 && ((c == u'>' && d == u'=') || (c == u'<' && d == u'='))) {
                code = (c & 0x7F) | 0x80;
                ++i;
            } else if (dialect1 &&
                       ((c == u'!' && d == u'=') || (c == u'<' && d == u'>') || (c == u'>' && d == u'<'))) {
                // The spellings !=, <> and >< all become the same code.
                code = FieldCalcPolish::kNotEqual;
                ++i;
            } else if (dialect1 && c == u'=' && d == u'=') {
                code = '=';
                ++i;
            }
            out.tokens.push_back(code);
            // After a closing bracket a plus or minus is binary, as in (1)-2.
            unary = code != ')';
            lastOperator = code == '(' || code == ',' || code == ')' ? 0 : code;
            // Skips the reset after the chain, which would wipe the operator just remembered for a
            // following sign.
            continue;
        }
        lastOperator = 0;
    }
    // An empty or blank text has no tokens and counts as a failure.
    return !out.tokens.empty();
}

// Second pass: one record per output token.
bool Build(QemDb& db, int token, const Lexed& lexed, FieldCalcPolish& p)
{
    p = FieldCalcPolish{};
    const auto number0 = [&p] {
        p.type = FieldCalcPolish::kNumber;
        p.value = 0;
    };
    const auto setText = [&p](const QString& t) {
        const auto k = static_cast<int>(std::min<qsizetype>(t.size(), kMaxRecordText));
        std::copy_n(reinterpret_cast<const char16_t*>(t.utf16()), k, p.text);
        p.text[k] = 0;
    };
    if (token < 0x100 || (token & kUnarySign)) {
        // The mask drops the sign flag, so a tight sign is output as plain '-' or '+'; its rank
        // has done its work once the order is settled.
        p.type = token & 0xFF;
        return true;
    }
    const QString& slot = lexed.operandTexts[static_cast<size_t>(token & 0xFF)];
    switch (token & 0xF00) {
        case kClassFieldNumber: {
            // Fields are numbered from 1 in an expression and from 0 in the record: [3] is index
            // 2, and [0] gives -1 and so the constant 0.
            const int32_t k = CrtParse::ToLong(slot) - 1;
            if (k < 0 || k >= db.GetFieldCount()) {
                number0();
            } else {
                p.type = FieldCalcPolish::kField;
                p.field = k;
            }
            return true;
        }
        case kClassFieldName: {
            const int32_t k = db.FindField(slot);
            if (k < 0) {
                number0();
            } else {
                p.type = FieldCalcPolish::kField;
                p.field = k;
            }
            return true;
        }
        case kClassBrace: {
            // Name[,a[,b]]; a double-quoted part may hold commas.
            QStringList items;
            QString item;
            bool quoted = false;
            for (const QChar ch : slot) {
                if (ch == u'"') {
                    quoted = !quoted;
                } else if (ch == u',' && !quoted && items.size() < 2) {
                    items.push_back(item);
                    item.clear();
                } else {
                    item += ch;
                }
            }
            items.push_back(item);
            const int32_t k = db.FindField(items.at(0).trimmed());
            if (k < 0) {
                number0();
                return true;
            }
            p.type = FieldCalcPolish::kLinkedField;
            p.field = k;
            // Just the low 8 bits are kept, so 257 is stored as 1. A part left out leaves the
            // record's initial value.
            if (items.size() > 1) p.link1 = static_cast<uint8_t>(CrtParse::ToLong(items.at(1)) & 0xFF);
            if (items.size() > 2) p.link2 = static_cast<uint8_t>(CrtParse::ToLong(items.at(2)) & 0xFF);
            return true;
        }
        case kClassNumber:
            p.type = FieldCalcPolish::kNumber;
            p.value = ZuStr::ToDouble(slot);
            return true;
        case kClassText:
            p.type = FieldCalcPolish::kText;
            setText(slot);
            return true;
        case kClassName: {
            const int32_t code = LookUp(Functions(), slot);
            // A misspelled function name is not an error here; it goes on as a text.
            if (code > 0) {
                p.type = FieldCalcPolish::kFunction;
                p.code = code;
            } else {
                p.type = FieldCalcPolish::kText;  // a bare word is a text
                setText(slot);
            }
            return true;
        }
        case kClassDollar: {
            // Built-in names come first, so a key of the database or an environment variable with
            // the same name is not reached.
            if (const int32_t code = LookUp(TextVariables(), slot); code > 0) {
                p.type = FieldCalcPolish::kTextVariable;
                p.code = code;
                return true;
            }
            if (const int32_t code = LookUp(Variables(), slot); code > 0) {
                p.type = FieldCalcPolish::kVariable;
                p.code = code;
                return true;
            }
            char16_t value[kMaxRecordText + 1]{};
            QString env;
            // The key is looked up without its dollar sign. The value is copied into the token
            // now, so a later change to the key, or to the environment variable below, shows only
            // after compiling again.
            if (db.GetCalcKeyValue(slot.mid(1), value, kMaxRecordText + 1)) {
                p.type = FieldCalcPolish::kText;
                std::copy_n(value, kMaxRecordText + 1, p.text);
            } else if (FieldCalc::ReadAllowedEnvironment(slot.mid(1), &env)) {
                p.type = FieldCalcPolish::kText;
                setText(env);
            } else {
                // Nothing knows the name: the token keeps it as text, with no code set.
                p.type = FieldCalcPolish::kVariable;
                setText(slot);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// Reads the text into tokens, orders them into reverse Polish and builds the records. The answer
// is 1 with at least one record in out, or 0 with out empty, whichever step failed.
int QemDb::CompileExpr(const QString& text, std::vector<FieldCalcPolish>* out, int dialect1)
{
    if (!out) return 0;
    out->clear();
    Lexed lexed;
    if (!Lex(text, dialect1, lexed)) return 0;
    // The 0 at the bottom ranks below every token, so the loop needs no test for an empty stack.
    // stackSign runs parallel to stack and holds the rank of each sign, which cannot be worked out
    // again from the token.
    std::vector<int> stack{0}, queue;
    std::vector<int> stackSign{0}, queueSign;
    size_t sign = 0;
    for (const int t : lexed.tokens) {
        // Signs are met in the order Lex recorded them, so a running index finds the rank of each.
        const int tp = (t & kUnarySign) ? lexed.signAfter[sign] : Precedence(t, dialect1, 0);
        const int ts = (t & kUnarySign) ? tp : 0;
        if (t & kUnarySign) ++sign;
        while (true) {
            const int m = stack.back();
            const int mp = (m & kUnarySign) ? stackSign.back() : Precedence(m, dialect1, 0);
            // The comparison is strict, so operators of equal rank are output first and group to
            // the left: 8-3-2 is (8-3)-2, and 2^3^2 is (2^3)^2 = 64. An opening bracket stops the
            // popping whatever its rank.
            if (mp < tp || m == '(') {
                if (t == ')') {
                    if (stack.size() <= 1) return 0;  // unbalanced ')'
                    // The two brackets cancel here, and neither reaches the output.
                    stack.pop_back();
                    stackSign.pop_back();
                } else {
                    if (stack.size() >= kMaxStack) return 0;
                    stack.push_back(t);
                    stackSign.push_back(ts);
                }
                break;
            }
            if (m == 0) return 0;  // ')' with nothing left to close
            if (queue.size() >= kMaxStack) return 0;
            queue.push_back(m);
            stack.pop_back();
            stackSign.pop_back();
        }
    }
    // Outputs what is left down to the bottom marker, which stays. An opening bracket still on the
    // stack was not closed.
    while (stack.size() > 1) {
        if (stack.back() == '(') return 0;  // unbalanced '('
        if (queue.size() >= kMaxStack) return 0;
        queue.push_back(stack.back());
        stack.pop_back();
    }
    out->reserve(queue.size());
    for (const int t : queue) {
        FieldCalcPolish p;
        if (!Build(*this, t, lexed, p)) {
            // Records may have been added before the failure; they are dropped so that 0 comes
            // with an empty list.
            out->clear();
            return 0;
        }
        if (p.type == FieldCalcPolish::kText) {
            const QStringView text(p.text);
            // The numeric value of a text is worked out once here, provided it fits an evaluation
            // slot with its closing zero. Otherwise textNumber is not set and the value is left
            // alone.
            if (text.size() < FieldCalcBufferPool::SlotLength()) {
                p.value = FieldCalcText::ToDouble(text.toString());
                p.textNumber = true;
            }
        }
        out->push_back(p);
    }
    return out->empty() ? 0 : 1;
}

// Looks for the key in the database, then in its layer, then in the project; the first value that
// is not empty wins. An empty value counts as absent, so it does not hide one further out.
int QemDb::GetCalcKeyValue(const QString& key, char16_t* buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // Emptied before the search, so the buffer holds a valid text even when the answer is 0.
    buffer[0] = 0;
    const QString none;
    QString value = GetKeyPair(key, &none);
    if (value.isEmpty() && owner_)
        if (QemBase* layer = owner_->GetOwnerObject()) value = layer->GetKeyPair(key, &none);
    if (value.isEmpty())
        if (QemBase* project = GetProjectObject()) value = project->GetKeyPair(key, &none);
    if (value.isEmpty()) return 0;
    SetSlotText(buffer, size, value);
    return 1;
}

bool QemDb::IsFieldCalculated(int32_t index) const
{
    const QemDbField* field = GetField(index);
    return field && field->IsCalculated();
}

namespace FieldCalc {

// Compiles the field's own expression and stores the result in it. A field whose calculation is
// switched off is compiled too; one without calculation data gives 0.
int Compile(QemDb& db, int32_t index)
{
    QemDbField* field = db.GetField(index);
    if (!field || !(field->IsCalculated() || field->IsCalculationOff()) || !field->calc) return 0;
    // Either the field or the setting can turn dialect 1 on; the setting cannot turn it off for a
    // field that uses it.
    const int dialect1 = field->UsesDialect1() || ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"),
                                                                    QStringLiteral("DbCalcMode"), 0) != 0;
    std::vector<FieldCalcPolish> tokens;
    const int ok = !field->calc->text.isEmpty() && db.CompileExpr(field->calc->text, &tokens, dialect1);
    if (!ok) tokens.clear();
    // The count is taken before the list is moved away below, when its size would be lost. After a
    // failure it is 0 and tokens is null, so an earlier result does not outlive a broken
    // expression.
    field->calc->tokenCount = static_cast<int32_t>(tokens.size());
    // A new constant list replaces the old one as a whole, so whoever still shares the previous
    // list keeps it unchanged.
    field->calc->tokens =
        tokens.empty() ? nullptr : std::make_shared<const std::vector<FieldCalcPolish>>(std::move(tokens));
    return ok;
}

}  // namespace FieldCalc
