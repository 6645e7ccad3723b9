// The XML form of a database: one QemDb element, alone in an ".ndvex" file
// or inside its owner's XML. The field definitions carry every setting of
// the field record (a fifth line of attributes and a few child elements
// beyond the classic ones), so that a round trip keeps a table whole; the
// values of fields with protected values stay out of the file.

#include <cmath>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/db_search_core.h"
#include "engine/db/qem_chart_def.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Compares an XML name with an ASCII word, so the readers below can test names against plain
// literals.
bool Is(QStringView name, const char* word) { return ZuXml::SameName(name, QLatin1StringView(word)); }

// Used for attribute values and element content alike, so that a title such as "Harbours &
// <Ports>" cannot break the markup around it.
QString Esc(const QString& text) { return ZuXml::Escape(text, true); }

// The settings beyond the classic attributes, by their record names.
constexpr const char* kMoreAttributes =
    "ModeEx CharSize Lock BlankMode AutoNumber ShowEmpty RenderOption CMYK Protect ReplaceBlanks ReplaceChar "
    "ShowLevel Option SpareInt CalcKind CalcOff";

// A code other than 1 or 2 is written as LEFT, so an unexpected value comes back as 0 after a
// round trip.
QString AlignWord(int32_t code)
{
    return code == 2   ? QStringLiteral("RIGHT")
           : code == 1 ? QStringLiteral("CENTER")
                       : QStringLiteral("LEFT");
}

// The inverse of AlignWord. An empty or unknown word gives 0, the code written as LEFT.
int32_t AlignFromWord(const QString& word)
{
    if (Is(word, "RIGHT")) return 2;
    if (Is(word, "CENTER")) return 1;
    return 0;
}

// Null for a null node and for a node that is not an element, such as text between tags. The type
// check is what makes the static_cast valid.
const ZuXmlElement* AsElement(const ZuXmlNode* node)
{
    return node && node->GetObjectType() == ZUXML_ELEMENT ? static_cast<const ZuXmlElement*>(node) : nullptr;
}

// Calls f with each direct child element in document order and skips other nodes. It does not
// descend, so nested levels need a ForChildren of their own, as RankDef does inside FieldRank.
template <class F>
void ForChildren(const ZuXmlElement* element, F f)
{
    for (int i = 0; i < element->GetChildCount(); ++i)
        if (const ZuXmlElement* child = AsElement(element->GetChild(i))) f(child);
}

// An attribute by its ASCII name, without a heap copy of the name: a table
// reads one per value.
const ZuXmlAttribute* FindAttr(const ZuXmlElement* e, const char* name)
{
    // The name is widened on the stack, one char to one char16_t, which is right for ASCII only. A
    // name longer than 64 characters would be cut and so not match as meant; the names passed in
    // this document are far shorter. The view points into this buffer and is good only for the
    // call below.
    char16_t wide[64];
    qsizetype n = 0;
    for (; name[n] && n < 64; ++n) wide[n] = char16_t(static_cast<unsigned char>(name[n]));
    return e->FindAttribute(QStringView(wide, n), Qt::CaseInsensitive);
}

// An absent attribute gives a null string, which isEmpty() cannot tell from an attribute that is
// present but empty.
QString AttrString(const ZuXmlElement* e, const char* name)
{
    const ZuXmlAttribute* a = FindAttr(e, name);
    return a ? ZuXml::AttrString(a) : QString();
}

// The fallback applies only when the attribute is absent, not when it is present with an odd
// value. The Hide flags of Head and Tail rely on this to default to 1.
int AttrInt(const ZuXmlElement* e, const char* name, int fallback = 0)
{
    const ZuXmlAttribute* a = FindAttr(e, name);
    return a ? ZuXml::AttrInt(a) : fallback;
}

// True for a field whose values belong in the file: it exists, has a value size, is not of the
// kFieldTextAttribB type and is not derived from other data. The writer uses it to choose the Fd
// elements and the reader to decide whether the record count must come from Num, so both sides
// have to share this one rule.
bool HasStoredValues(const QemDb& db, int32_t i)
{
    const QemDbField* f = db.GetField(i);
    return f && f->GetValueSize() > 0 && f->Type != kFieldTextAttribB && !db.IsFieldDerived(i);
}

// Writes one FieldDef. The start tag is built over several Printf calls and stays open until the
// one that ends in ">", so only attributes may be added before that point and only child elements
// after it. ReadFieldDef is the counterpart: a setting added here needs a branch there, or a name
// in kMoreAttributes, which serves both.
void WriteField(ZuXmlWriter* w, int level, const QemDbField& f)
{
    // The position in names is the bit number in flags, and ReadFieldDef repeats the same order.
    // Flags of 0x0A have bits 1 and 3 set and give Exponent="1" HEX="1"; clear bits write nothing.
    QString options;
    const char* names[] = {"Relation", "Exponent", "IGC", "HEX", "Currency"};
    for (int bit = 0; bit < 5; ++bit)
        if (f.flags & (1u << bit)) options += QStringLiteral(" %1=\"1\"").arg(QLatin1String(names[bit]));
    w->Printf(level, u"<FieldDef Name=\"%s\" Type=\"%s\" Align=\"%s\"%s", Esc(f.GetName()),
              FieldTypeKey(f.Type), AlignWord(f.Align), options);
    w->Printf(level, u"  FieldSize=\"%d\" Disp1=\"%d\" Disp2=\"%d\"", f.FieldSize, f.Disp1, f.Disp2);
    // RenderKey goes out under two names, RenderKey and RenderMainKey, with the same value. The
    // reader accepts either one.
    w->Printf(level,
              u"  DispKeyF=\"%d\" DispKeyB=\"%d\" RenderKey=\"%d\" RenderMainKey=\"%d\" RenderSubKey=\"%d\" "
              u"AttachKey=\"%d\" SearchKey=\"%d\"",
              f.DispKeyF, f.DispKeyB, f.RenderKey, f.RenderKey, f.RenderSubKey, f.AttachKey, f.SearchKey);
    w->Printf(level, u" %s", QemXmlAttributes(kFieldRecord, f, kMoreAttributes));
    // These two are written in hexadecimal and must be read with AttrHex: a type of 0x12 is
    // written as "12", which a decimal read would turn into twelve. Fields of other types leave
    // both attributes out.
    const QString date = f.Type == kFieldDateTime
                             ? QString::asprintf(" DateTimeType=\"%02X\" DateTimeTypeEx=\"%02X\"",
                                                 f.DateTimeType, f.DateTimeTypeEx)
                             : QString();
    w->Printf(level, u"  HideWin=\"%d\" HideInq=\"%d\" HideMenu=\"%d\" HideSrch=\"%d\" Qdisp=\"%d\" %s>",
              f.hide[0], f.hide[1], f.hide[2], f.hide[3], f.Qdisp, date);
    w->Printf(level + 1, u"<Head Hide=\"%d\">%s</Head>", f.headHidden, Esc(f.GetHead()));
    w->Printf(level + 1, u"<Tail Hide=\"%d\">%s</Tail>", f.tailHidden, Esc(f.GetTail()));
    // A link with Status 0 is left out whole, names included, so only a link with a status
    // survives a round trip.
    if (f.link.Status != 0) {
        w->Printf(level + 1, u"<DataBaseLink Status=\"%d\" Mode=\"%d\">", f.link.Status, f.link.Mode);
        w->Printf(level + 2, u"<DbName>%s</DbName>", Esc(SlotText(f.link.DbName)));
        // An empty RefField writes no element, and the reader then leaves the slot as a new field
        // has it.
        if (f.link.RefField[0])
            w->Printf(level + 2, u"<RefField>%s</RefField>", Esc(SlotText(f.link.RefField)));
        w->Printf(level + 2, u"<KeyField>%s</KeyField>", Esc(SlotText(f.link.KeyField)));
        w->Printf(level + 2, u"<MapField>%s</MapField>", Esc(SlotText(f.link.MapField)));
        w->Printf(level + 1, u"</DataBaseLink>");
    }
    // Only used pairs are written and their slot number is not, so pairs with gaps between them
    // come back packed into the first slots.
    for (const QemDbKeyPair& p : f.keyPairs)
        if (p.used)
            w->Printf(level + 1, u"<KeyPair Field=\"%s\" LinkedField=\"%s\"/>", Esc(SlotText(p.field)),
                      Esc(SlotText(p.linkedField)));
    // The text is kept even when the calculation is switched off; Flag tells the two cases apart.
    // Flag does not name the dialect, which travels in the CalcKind attribute.
    if (!f.GetCalcText().isEmpty())
        w->Printf(level + 1, u"<FieldCalc Flag=\"%d\">%s</FieldCalc>", f.IsCalculated() ? 1 : 0,
                  Esc(f.GetCalcText()));
    // Like the formula, a rank table is written whether or not it is in force. Flag is 1 only when
    // calcKind is 2, the value the reader sets again from it.
    if (f.rank && !f.rank->entries.empty()) {
        w->Printf(level + 1, u"<FieldRank  Flag=\"%d\" Ref=\"%s\">", f.calcKind == 2 ? 1 : 0,
                  Esc(SlotText(f.rank->refField)));
        for (const QemDbRankEntry& e : f.rank->entries)
            w->Printf(level + 2, u"<RankDef Rank=\"%d\" Range0=\"%s\" Range1=\"%s\"/>", e.Rank,
                      ZuXml::FormatDouble(e.Range0), ZuXml::FormatDouble(e.Range1));
        w->Printf(level + 1, u"</FieldRank>");
    }
    // The chart definition has no XML form of its own: it travels as its
    // stored block, so that a round trip keeps it.
    if (const QemRawBlock* def = f.GetChartDef(); def && !def->bytes.isEmpty()) {
        // The parsed copy serves only as a check. What goes into the file is the stored bytes
        // themselves, and a block that does not parse or validate is left out.
        QemChartDef check;
        if (ChartDefFromBytes(def->bytes, check) && check.Validate() != 0) {
            w->Printf(level + 1, u"<ChartDefBlock>");
            w->WriteBinary(def->bytes.constData(), static_cast<int>(def->bytes.size()), 0, QString(), 64);
            w->Printf(level + 1, u"</ChartDefBlock>");
        }
    }
    if (const QemNoteDef* note = f.GetNoteDef()) note->WriteXml(w, level + 1);
    w->Printf(level + 1, u"<BoolLabels True=\"%s\" False=\"%s\"/>", Esc(SlotText(f.trueLabel)),
              Esc(SlotText(f.falseLabel)));
    // The list is optional: a null pointer writes no EnumLabel, and the reader creates the list
    // only when it meets the first one.
    if (f.labels)
        for (const QemDbEnumLabel& l : *f.labels)
            w->Printf(level + 1, u"<EnumLabel Value=\"%d\">%s</EnumLabel>", l.value, Esc(SlotText(l.text)));
    // The colour is a decimal number limited to its low 24 bits: 0x123456 is written as 1193046.
    // Set goes along separately, so a colour that is not switched on is kept too.
    w->Printf(level + 1, u"<FieldColor Set=\"%d\" RGB=\"%u\"/>", f.colorSet, f.color & 0xFFFFFF);
    w->Printf(level, u"</FieldDef>");
}

// Writes the DAO and ADO links. A link that is defined but not active is written as well, with
// Flag="0", so that its settings outlive a save. Connect strings go through StripConnectPassword
// first: "ODBC;PWD=pw;DSN=x" reaches the file as "ODBC;DSN=x".
void WriteLinks(ZuXmlWriter* w, int level, const QemDb& db)
{
    if (db.HasDaoLink() || db.IsDaoLinkDefined()) {
        QemDbDaoLink l;
        db.GetDaoLink(l);
        w->Printf(level, u"<DAOLink Flag=\"%d\">", db.HasDaoLink() ? 1 : 0);
        w->Printf(level + 1, u"<Mode>%d</Mode>", l.Mode);
        w->Printf(level + 1, u"<Title>%s</Title>", Esc(l.Title));
        w->Printf(level + 1, u"<Path>%s</Path>", Esc(l.Path));
        w->Printf(level + 1, u"<Connect>%s</Connect>", Esc(StripConnectPassword(l.Connect)));
        w->Printf(level + 1, u"<SQL>%s</SQL>", Esc(l.SQL));
        w->Printf(level + 1, u"<TableName>%s</TableName>", Esc(l.TableName));
        w->Printf(level + 1, u"<QueryName>%s</QueryName>", Esc(l.QueryName));
        w->Printf(level, u"</DAOLink>");
    }
    if (db.HasAdoLink() || db.IsAdoLinkDefined()) {
        QemDbAdoLink l;
        db.GetAdoLink(l);
        w->Printf(level, u"<ADOLink Flag=\"%d\">", db.HasAdoLink() ? 1 : 0);
        w->Printf(level + 1, u"<Mode>%d</Mode>", l.Mode);
        w->Printf(level + 1, u"<Connect>%s</Connect>", Esc(StripConnectPassword(l.Connect)));
        w->Printf(level + 1, u"<User>%s</User>", Esc(l.User));
        w->Printf(level + 1, u"<TableName>%s</TableName>", Esc(l.TableName));
        w->Printf(level + 1, u"<SQL>%s</SQL>", Esc(l.SQL));
        w->Printf(level + 1, u"<ProcName>%s</ProcName>", Esc(l.ProcName));
        w->Printf(level, u"</ADOLink>");
    }
}

}  // namespace

// Writes the whole table in the order the reader depends on: the field definitions come before any
// values, since an Fd names its field only by number. The search conditions come last. The result
// is 1 in all cases.
int QemDb::WriteXml(ZuXmlWriter* w, int level, ZuProgress* progress)
{
    // The caller can register the name NoData with the writer to leave out the Records element.
    // Field definitions, extra records and search conditions are still written.
    const bool noData = w->FindNameId(QStringLiteral("NoData")) != 0;
    w->Printf(level, u"<QemDb>");
    w->WriteVersionTag(level + 1);
    w->Printf(level + 1, u"<Title>%s</Title>", Esc(GetTitle()));
    w->Printf(level + 1, u"<Status>%d</Status>", IsVisible() ? 1 : 0);
    w->Printf(level + 1, u"<DispMode>%d</DispMode>", dispMode_);
    w->Printf(level + 1, u"<LockField>%d</LockField>", lockField_);
    WriteMemoXml(w, level + 1, GetMemo());
    // The height is stored in points at 96 pixels per inch and without its sign: an lfHeight of
    // -16 gives 16 * 72 / 96 = 12.0. The reader puts the minus sign back.
    w->Printf(level + 1, u"<Font Name=\"%s\" Height=\"%.1f\"/>", Esc(SlotText(font_.lfFaceName)),
              std::abs(font_.lfHeight) * 72.0 / 96.0);
    WriteLinks(w, level + 1, *this);
    w->Printf(level + 1, u"<FieldDefs>");
    for (const auto& f : fields_) WriteField(w, level + 2, *f);
    w->Printf(level + 1, u"</FieldDefs>");

    const int32_t fieldCount = GetFieldCount();
    bool anyValues = false;
    // With no field that stores values, for instance when all are calculated, there is nothing to
    // put in a record, and both ExRecords and the Rec elements are dropped.
    for (int32_t i = 0; i < fieldCount; ++i) anyValues |= HasStoredValues(*this, i);
    // Writes the values of one row. IDs count from 1 while field indexes count from 0, hence i + 1
    // here and id - 1 in the reader. An empty text writes no Fd, and a field with protected values
    // is passed over although its definition is in the file.
    const auto writeFds = [&](int32_t row, bool skipProtected) {
        for (int32_t i = 0; i < fieldCount; ++i) {
            if (!HasStoredValues(*this, i)) continue;
            if (skipProtected && fields_[size_t(i)]->protectedValues) continue;
            const QString text = GetValueText(i, row, 0);
            if (!text.isEmpty()) w->Printf(level + 3, u"<Fd ID=\"%d\">%s</Fd>", i + 1, Esc(text));
        }
    };
    if (anyValues) {
        w->Printf(level + 1, u"<ExRecords>");
        // The extra records are rows 0, -1 and -2, written under the IDs 0, 1 and 2. A value in
        // row -1 therefore ends up in ExRec ID="1".
        for (int id = 0; id <= 2; ++id) {
            w->Printf(level + 2, u"<ExRec ID=\"%d\">", id);
            writeFds(-id, true);
            w->Printf(level + 2, u"</ExRec>");
        }
        w->Printf(level + 1, u"</ExRecords>");
    }
    // A table whose external link is on writes no Records element at all, not even its count.
    if (!extLinkOn_ && !noData) {
        // Num matters to the reader only when no Rec elements follow. Otherwise the count is the
        // number of Rec elements, which is why a row without values still writes an empty one.
        w->Printf(level + 1, u"<Records Num=\"%d\">", count_);
        // Progress is optional. The mask thins out the reports so that not each row of a large
        // table causes one, and the position given is r - 1, the rows already finished.
        const unsigned mask = progress ? progress->GetUpdateMask(unsigned(count_)) : 0;
        for (int32_t r = 1; anyValues && r <= count_; ++r) {
            if (progress && ZuProgress::IsReportRow(unsigned(r), mask)) progress->SetPos(r - 1, count_);
            w->Printf(level + 2, u"<Rec%s>", IsMarked(r) ? u" M=\"1\"" : u"");
            writeFds(r, true);
            w->Printf(level + 2, u"</Rec>");
        }
        w->Printf(level + 1, u"</Records>");
    }
    search_->WriteXml(w, level + 1);
    w->Printf(level, u"</QemDb>\r\n");
    return 1;
}

namespace {

// Builds a field from one FieldDef in three passes: the classic attributes, then the record
// attributes of kMoreAttributes, then the child elements. It starts as a string field, which it
// stays if there is no Type. Names that no branch knows are ignored.
std::unique_ptr<QemDbField> ReadFieldDef(const ZuXmlElement* e)
{
    auto f = std::make_unique<QemDbField>(kFieldString);
    for (int i = 0; i < e->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = e->GetAttribute(i);
        const QString& n = a->GetName();
        const int v = ZuXml::AttrInt(a);
        // Keeps the low eight bits only, so 300 becomes 44 and -1 becomes 255.
        const auto byte = [v] { return static_cast<uint8_t>(v & 0xFF); };
        if (Is(n, "Name"))
            f->SetName(ZuXml::AttrString(a));
        else if (Is(n, "Type"))
            f->Type = FieldTypeFromKey(ZuXml::AttrString(a));
        else if (Is(n, "Align"))
            f->Align = AlignFromWord(ZuXml::AttrString(a));
        else if (Is(n, "Relation") || Is(n, "Exponent") || Is(n, "IGC") || Is(n, "HEX") ||
                 Is(n, "Currency")) {
            // Must match the order of the names array in WriteField. A value below 1 leaves the
            // bit as it is; the bit is only ever set here, not cleared.
            const int bit = Is(n, "Relation")   ? 0
                            : Is(n, "Exponent") ? 1
                            : Is(n, "IGC")      ? 2
                            : Is(n, "HEX")      ? 3
                                                : 4;
            if (v >= 1) f->flags |= 1u << bit;
        } else if (Is(n, "FieldSize"))
            f->FieldSize = v;
        else if (Is(n, "Disp1"))
            f->Disp1 = v;
        else if (Is(n, "Disp2"))
            f->Disp2 = v;
        else if (Is(n, "DispKeyF"))
            f->DispKeyF = byte();
        else if (Is(n, "DispKeyB"))
            f->DispKeyB = byte();
        else if (Is(n, "RenderKey") || Is(n, "RenderMainKey"))
            f->RenderKey = byte();
        else if (Is(n, "RenderSubKey"))
            f->RenderSubKey = byte();
        else if (Is(n, "AttachKey"))
            f->AttachKey = byte();
        else if (Is(n, "SearchKey"))
            f->SearchKey = byte();
        else if (Is(n, "HideWin"))
            f->hide[0] = byte();
        else if (Is(n, "HideInq"))
            f->hide[1] = byte();
        else if (Is(n, "HideMenu"))
            f->hide[2] = byte();
        else if (Is(n, "HideSrch"))
            f->hide[3] = byte();
        else if (Is(n, "Qdisp"))
            f->Qdisp = byte();
        else if (Is(n, "DateTimeType"))
            f->DateTimeType = uint8_t(ZuXml::AttrHex(a) & 0xFF);
        else if (Is(n, "DateTimeTypeEx"))
            f->DateTimeTypeEx = uint8_t(ZuXml::AttrHex(a) & 0xFF);
    }
    // Has to run before the children are read, because it fills in CalcKind, and the FieldCalc
    // branch below looks at the dialect before it decides whether to set calcKind to 1.
    QemReadXml(kFieldRecord, e, *f, {kMoreAttributes});
    ForChildren(e, [&f](const ZuXmlElement* c) {
        const QString& n = c->GetName();
        if (Is(n, "Head")) {
            SetSlotText(f->Head, ZuXml::ElementString(c));
            // A Head or Tail without a Hide attribute counts as hidden.
            f->headHidden = uint8_t(AttrInt(c, "Hide", 1));
        } else if (Is(n, "Tail")) {
            SetSlotText(f->Tail, ZuXml::ElementString(c));
            f->tailHidden = uint8_t(AttrInt(c, "Hide", 1));
        } else if (Is(n, "FieldCalc")) {
            const QString text = ZuXml::ElementString(c);
            f->SetCalcText(&text);
            // The classic form knows one dialect; a field whose own record
            // (CalcKind) names the other keeps it, or its names in brackets
            // would be read as field numbers.
            if (AttrInt(c, "Flag") == 1 && !f->UsesDialect1()) f->calcKind = 1;
        } else if (Is(n, "FieldRank")) {
            // Flag 1 makes the rank table the field's calculation. With another flag the
            // definition is still stored below, but calcKind keeps its value.
            if (AttrInt(c, "Flag") == 1) f->calcKind = 2;
            QemDbRankDef def;
            SetSlotText(def.refField, AttrString(c, "Ref"));
            ForChildren(c, [&def](const ZuXmlElement* r) {
                if (!Is(r->GetName(), "RankDef")) return;
                QemDbRankEntry entry;
                entry.Rank = AttrInt(r, "Rank");
                // A range limit that is absent reads as 0, and the entry is kept.
                const ZuXmlAttribute* a0 = r->FindAttribute(u"Range0", Qt::CaseInsensitive);
                const ZuXmlAttribute* a1 = r->FindAttribute(u"Range1", Qt::CaseInsensitive);
                entry.Range0 = a0 ? ZuXml::AttrDouble(a0) : 0;
                entry.Range1 = a1 ? ZuXml::AttrDouble(a1) : 0;
                def.entries.push_back(entry);
            });
            f->SetRankDefinition(def);
        } else if (Is(n, "DataBaseLink")) {
            f->link.Status = AttrInt(c, "Status");
            f->link.Mode = AttrInt(c, "Mode");
            ForChildren(c, [&f](const ZuXmlElement* l) {
                const QString& ln = l->GetName();
                const QString text = ZuXml::ElementString(l);
                if (Is(ln, "DbName")) SetSlotText(f->link.DbName, text);
                if (Is(ln, "RefField")) SetSlotText(f->link.RefField, text);
                if (Is(ln, "KeyField")) SetSlotText(f->link.KeyField, text);
                if (Is(ln, "MapField")) SetSlotText(f->link.MapField, text);
            });
        } else if (Is(n, "KeyPair")) {
            // Takes the first free slot and stops. Once all slots are in use, further KeyPair
            // elements are dropped without an error.
            for (QemDbKeyPair& p : f->keyPairs) {
                if (p.used) continue;
                p.used = 1;
                SetSlotText(p.field, AttrString(c, "Field"));
                SetSlotText(p.linkedField, AttrString(c, "LinkedField"));
                break;
            }
        } else if (Is(n, "ChartDefBlock")) {
            QemRawBlock raw;
            raw.bytes = ZuXml::ElementBinary(c->GetChild(0), 0, QString());
            QemChartDef check;
            // An empty or unreadable block is skipped. The return leaves only the lambda for this
            // child, so the rest of the field is still read. On success the raw bytes are stored,
            // not a version built again from the parsed copy.
            if (raw.bytes.isEmpty() || !ChartDefFromBytes(raw.bytes, check)) return;
            f->SetChartDef(&raw);
        } else if (Is(n, "NoteDef")) {
            QemNoteDef def;
            if (def.ReadXml(c)) f->SetNoteDef(&def);
        } else if (Is(n, "NoteDefBlock")) {
            // Our earlier files kept the note definition as its block.
            QemNoteDef def;
            if (NoteDefFromBytes(ZuXml::ElementBinary(c->GetChild(0), 0, QString()), def))
                f->SetNoteDef(&def);
        } else if (Is(n, "BoolLabels")) {
            SetSlotText(f->trueLabel, AttrString(c, "True"));
            SetSlotText(f->falseLabel, AttrString(c, "False"));
        } else if (Is(n, "EnumLabel")) {
            // Labels are appended in file order, and values are not checked for duplicates.
            if (!f->labels) f->labels = std::make_unique<std::vector<QemDbEnumLabel>>();
            QemDbEnumLabel label;
            label.value = AttrInt(c, "Value");
            SetSlotText(label.text, ZuXml::ElementString(c));
            f->labels->push_back(label);
        } else if (Is(n, "FieldColor")) {
            f->colorSet = uint8_t(AttrInt(c, "Set"));
            const ZuXmlAttribute* rgb = c->FindAttribute(u"RGB", Qt::CaseInsensitive);
            // Without an RGB attribute the field keeps its initial colour. The mask is the same 24
            // bits the writer applies.
            if (rgb) f->color = uint32_t(ZuXml::AttrInt(rgb)) & 0xFFFFFF;
        }
        // A classic ChartDef element has no XML form: it gives nothing.
    });
    return f;
}

}  // namespace

// Handles one element at a time and answers 1 when it has dealt with it, 0 when it leaves it
// alone. Records are added as their elements arrive, so the field definitions must have been read
// by then. The QemDb element itself stands for the end of the table and triggers OnXmlLoaded.
int QemDb::ReadXml(ZuXmlElement* element, QemBaseParser*)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QStringView name = element->GetNameView();
    if (name.isEmpty()) return 0;
    if (Is(name, "QemDb")) {
        OnXmlLoaded(nullptr);
        return 1;
    }
    // A value is read with its record: nothing of its own to do here.
    if (Is(name, "Fd")) return 0;
    const ZuXmlElement* parent = element->GetParent();
    // The direct parent is checked because some names occur at more than one level: the Title
    // inside a DAOLink must not replace the title of the table.
    if (parent && Is(parent->GetNameView(), "QemDb")) {
        if (Is(name, "Title")) {
            // Setting the title while loading is not an edit, so a table that was unmodified is
            // put back to that state. One that was already modified keeps its mark.
            const bool was = IsModified();
            SetTitle(ZuXml::ElementString(element));
            if (!was) QemBase::SetModified(false);
            return 1;
        }
        if (Is(name, "Status")) {
            SetVisible(ZuXml::ElementInt(element));
            return 1;
        }
        if (Is(name, "DispMode")) {
            SetDispMode(ZuXml::ElementInt(element));
            return 1;
        }
        if (Is(name, "LockField")) {
            SetLockField(ZuXml::ElementInt(element));
            return 1;
        }
        if (Is(name, "Memo")) {
            QString memo;
            ZuXml::ElementLongText(element, memo);
            SetMemo(memo);
            return 1;
        }
        if (Is(name, "Font")) {
            const QString face = AttrString(element, "Name");
            // An empty name keeps the current face. The cut at 31 characters leaves room for the
            // terminating zero in the 32 characters of a LOGFONTW face name.
            if (!face.isEmpty()) SetSlotText(font_.lfFaceName, face.left(31));
            const ZuXmlAttribute* h = element->FindAttribute(u"Height", Qt::CaseInsensitive);
            // An absent or empty Height keeps the current size. Otherwise points become pixels
            // with a minus sign, so 12.0 gives -16; in a LOGFONTW a negative height means the
            // character height, not the cell height.
            if (h && !ZuXml::AttrText(h).isEmpty())
                font_.lfHeight = -ZuXml::PointsToPixels(ZuXml::AttrDouble(h));
            return 1;
        }
        if (Is(name, "DAOLink") || Is(name, "ADOLink")) {
            const bool ado = Is(name, "ADOLink");
            // Only a Flag of 1 makes the link active. Without it the link is still set below, as
            // defined but inactive.
            const int active = AttrString(element, "Flag").isEmpty() ? 0 : (AttrInt(element, "Flag") == 1);
            // One loop serves both kinds of link. Only the structure chosen by ado is filled and
            // handed over; children that are absent leave its members at their defaults.
            QemDbDaoLink dao;
            QemDbAdoLink adoLink;
            ForChildren(element, [&](const ZuXmlElement* c) {
                const QString& n = c->GetName();
                const QString t = ZuXml::ElementString(c);
                if (Is(n, "Mode")) (ado ? adoLink.Mode : dao.Mode) = ZuXml::ElementInt(c);
                if (ado) {
                    if (Is(n, "Connect")) adoLink.Connect = t;
                    if (Is(n, "User")) adoLink.User = t;
                    if (Is(n, "TableName")) adoLink.TableName = t;
                    if (Is(n, "SQL")) adoLink.SQL = t;
                    if (Is(n, "ProcName")) adoLink.ProcName = t;
                } else {
                    if (Is(n, "Title")) dao.Title = t;
                    if (Is(n, "Path")) dao.Path = t;
                    if (Is(n, "Connect")) dao.Connect = t;
                    if (Is(n, "SQL")) dao.SQL = t;
                    if (Is(n, "TableName")) dao.TableName = t;
                    if (Is(n, "QueryName")) dao.QueryName = t;
                }
            });
            if (ado)
                SetAdoLink(adoLink, active, 1);
            else
                SetDaoLink(dao, active, 1);
            return 1;
        }
        if (Is(name, "DbSearchCore")) {
            search_->ReadXml(element);
            return 1;
        }
    }
    if (Is(name, "Records")) {
        // For a table without stored values Num is the only source of the record count, since no
        // Rec was written. In other tables it is ignored, because the Rec elements have done the
        // counting. A table with no fields also counts as all derived.
        bool allDerived = true;
        for (int32_t i = 0; i < GetFieldCount(); ++i) allDerived &= !HasStoredValues(*this, i);
        const int num = AttrInt(element, "Num");
        if (allDerived && num > 0) SetRecordCount(num);
        return 0;
    }
    const auto setFds = [this, element](int32_t row) {
        // A layer's values read from its file are no edit: its elements keep
        // the times the file gave them.
        struct Quiet {
            // Holds the earlier value and restores it when setFds ends, by whatever path, so a
            // suppression already in force around this call is not lifted. The flag is raised only
            // for a table that has an owner.
            int32_t& flag;
            const int32_t was;
            ~Quiet() { flag = was; }
        } quiet{suppressRecordChange_, suppressRecordChange_};
        if (owner_) suppressRecordChange_ = 1;
        ForChildren(element, [this, row](const ZuXmlElement* c) {
            if (!Is(c->GetNameView(), "Fd")) return;
            const int id = AttrInt(c, "ID");
            // IDs count from 1. An Fd without an ID reads as 0 and is skipped.
            if (id < 1) return;
            // Numbers are read from the file's bytes where they are held so.
            QByteArrayView bytes;
            // Tries the direct byte view first and makes a QString only when the element cannot
            // give one, which matters because this runs once per value.
            if (ZuXml::ElementLatin1(c, &bytes))
                SetValueLatin1(id - 1, row, bytes, 0);
            else
                SetValueText(id - 1, row, ZuXml::ElementString(c), 0);
        });
    };
    if (Is(name, "Rec")) {
        // Taken (and freed at once) so a large table is never held twice.
        const int32_t r = count_ + 1;
        if (!SetRecordCount(r)) return 1;
        ClearRecord(r);
        // An empty value writes no Fd: a nullable field without one is null.
        for (const auto& f : fields_)
            if (f->IsNullable()) f->SetNull(r, 1);
        if (AttrInt(element, "M") != 0) MarkRecord(r, 1);
        // Comes last, since clearing the record or setting its nullable fields to null afterwards
        // would wipe out the values just read.
        setFds(r);
        return 1;
    }
    if (Is(name, "ExRec")) {
        const int id = AttrInt(element, "ID");
        // Turns the IDs 0, 1 and 2 back into rows 0, -1 and -2. Other IDs are ignored but still
        // count as handled.
        if (id >= 0 && id <= 2) setFds(-id);
        return 1;
    }
    if (Is(name, "FieldDef")) {
        // The table takes a copy and the field read here is freed on return. Fields are added in
        // file order, which is what makes the IDs of the Fd elements fit.
        std::unique_ptr<QemDbField> f = ReadFieldDef(element);
        AddFieldClone(f.get());
        return 1;
    }
    return 0;
}

// Finishes a load once the whole element has been read.
void QemDb::OnXmlLoaded(QemBaseParser*)
{
    Refresh(0xFFFF);
    Refresh(0xFFFF);
    // A layer's table has one record for each element of its owner. For the kinds 1 to 4 the
    // owner's count wins over the file's, and records are added or cut to match it.
    if (owner_) {
        const int32_t kind = elmType_;
        if (kind >= 1 && kind <= 4) {
            const int32_t n = owner_->GetElmCount(kind, 1);
            if (n != count_) SetRecordCount(n);
        }
    }
    // Stands at the end so that the changes made while loading, including the count correction
    // above, do not leave the table marked as modified.
    SetModified(false);
}
