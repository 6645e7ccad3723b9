// The XML form of the drawing parameters (<RenderParams>) and the choice of
// form by the extension of a saved file. The entry elements are the style
// element writers and readers of engine/base.

#include <cstdlib>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_style_xml.h"
#include "engine/style/render_params.h"
#include "util/core/zu_path.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Element names and file extensions are compared without regard to case.
bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Switches such as SysPal, Picture and NoData reach the writing code as names registered with the
// writer; an ID of 0 means that the name is not there.
bool Option(const ZuXmlWriter* writer, const char* name)
{
    return writer->FindNameId(QLatin1String(name)) != 0;
}

const ZuXmlElement* AsElement(const ZuXmlNode* node)
{
    // The type is checked before the cast, so a null node or one that is not an element gives
    // null.
    return node && node->GetObjectType() == ZUXML_ELEMENT ? static_cast<const ZuXmlElement*>(node) : nullptr;
}

bool ParentIs(const ZuXmlElement* element, const char* name)
{
    // An element without a parent matches no name.
    const ZuXmlElement* parent = element->GetParent();
    return parent && Is(parent->GetName(), name);
}

// The palette list's words, in the order of the kind bits.
constexpr const char* kRefWords[5] = {"Pen", "Brush", "PntPat", "ArcArrow", "TextBox"};

// Gives the form that the list reader below parses, such as Pen(3). A reference of none of the
// five kinds gives an empty string, which the caller leaves out.
QString RefText(int32_t ref)
{
    for (int k = 0; k < 5; ++k)
        if (StyleRef::Kind(ref) == StyleRef::kKinds[k])
            return QStringLiteral("%1(%2)").arg(QLatin1String(kRefWords[k])).arg(StyleRef::Position(ref));
    return {};
}

// The number after a prefix: the first token delimited by " ()[]", read as
// C's atoi would.
int32_t NumberAfter(QStringView rest)
{
    // For "(12)" the opening bracket is skipped and the token is "12". An empty or non-numeric
    // token gives 0.
    qsizetype start = 0;
    auto delimiter = [](QChar c) { return c == u' ' || c == u'(' || c == u')' || c == u'[' || c == u']'; };
    while (start < rest.size() && delimiter(rest[start])) ++start;
    qsizetype end = start;
    while (end < rest.size() && !delimiter(rest[end])) ++end;
    // strtol needs a terminated string, which the byte array provides and the view does not.
    const QByteArray token = rest.mid(start, end - start).toLatin1();
    return static_cast<int32_t>(std::strtol(token.constData(), nullptr, 10));
}

// The attribute names of the palette window's elements, line by line.
constexpr const char* kModeTables = "ArcPen PolBrush PntPat ArcArrow TextBox";
constexpr const char* kModeCaption = "Caption Range";
constexpr const char* kModeGrid = "Dan Retsu";
constexpr const char* kModeStretch = "StretchText";
constexpr const char* kModeHideNull = "HideNullPen HideNullBrush HideNullPat";
constexpr const char* kModeHideDef = "HideDefPen HideDefBrush HideDefPat";
// These two lists each fill an element of their own, while the six Mode lists share one. Writer
// and reader use the same constants, so a name added here is both written and read.
constexpr const char* kFrameNames = "Title Frame PolFrame FrameWidth PolFrameWidth";
constexpr const char* kWindowNames = "NoFrame X Y Width Height Zoom";

}  // namespace

// Writes the tables first and the palette window last, because the reader sorts the tables on
// reaching the window and then takes its list as positions in them. Returns 0 only for a null
// writer.
int RenderParams::WriteXml(ZuXmlWriter* writer, int indent, ZuProgress*)
{
    if (!writer) return 0;
    const bool sysPal = Option(writer, "SysPal");
    // The system palette's entries leave their scale ranges out.
    const int level = sysPal ? 1 : 0;
    writer->Printf(indent, u"<RenderParams>");
    if (!sysPal) writer->Printf(indent + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    // Shared by the three tables that hold point patterns; an empty table leaves no element
    // behind.
    auto patterns = [&](const std::vector<PntPatEntry>& table, const char16_t* open, const char16_t* close) {
        if (table.empty()) return;
        writer->Printf(indent + 1, QStringView(open));
        for (const PntPatEntry& e : table) WritePntPatXml(writer, indent + 2, e.Pattern, level);
        writer->Printf(indent + 1, QStringView(close));
    };
    if (!arcPens_.empty()) {
        writer->Printf(indent + 1, u"<ArcPens>");
        for (const ArcPenEntry& e : arcPens_) WriteArcPenXml(writer, indent + 2, e.Pen, level);
        writer->Printf(indent + 1, u"</ArcPens>");
    }
    if (!polBrushes_.empty()) {
        writer->Printf(indent + 1, u"<PolBrushes>");
        for (const PolBrushEntry& e : polBrushes_) WritePolBrushXml(writer, indent + 2, e.Brush, level);
        writer->Printf(indent + 1, u"</PolBrushes>");
    }
    patterns(pntPats_, u"<PntPats>", u"</PntPats>");
    // A system palette ends here: it has no title, arrows, text boxes or palette window.
    if (sysPal) {
        writer->Printf(indent, u"</RenderParams>");
        return 1;
    }
    patterns(arcArrows_, u"<ArcArrows>", u"</ArcArrows>");
    patterns(textBoxes_, u"<TextBoxes>", u"</TextBoxes>");
    if (Option(writer, "Picture")) CoordInfo::WriteXml(*writer, indent + 1);
    writer->Printf(indent + 1, u"<PaletteWindow>");
    // NoData empties the palette window but keeps its element, and on reading that element alone
    // still triggers the sort of the tables.
    if (!Option(writer, "NoData")) WritePaletteWindowXml(writer, indent + 2);
    writer->Printf(indent + 1, u"</PaletteWindow>");
    writer->Printf(indent, u"</RenderParams>");
    return 1;
}

// Empty lists are left out altogether; the mode, font, frame and window elements are written
// regardless.
void RenderParams::WritePaletteWindowXml(ZuXmlWriter* writer, int indent) const
{
    if (!idList_.empty()) {
        QStringList items;
        for (int32_t ref : idList_) {
            const QString text = RefText(ref);
            // References without a known kind are dropped, so the written list can be shorter than
            // idList_.
            if (!text.isEmpty()) items << text;
        }
        writer->Printf(indent, u"<IDList>");
        writer->WriteStringArray(indent + 1, items);
        writer->Printf(indent, u"</IDList>");
    }
    if (!columnWidth_.empty()) {
        writer->Printf(indent, u"<ColumnWidth>");
        writer->WriteIntArray(indent + 1, columnWidth_.data(), static_cast<int>(columnWidth_.size()));
        writer->Printf(indent, u"</ColumnWidth>");
    }
    const PaletteWindow& w = paletteWindow_;
    const QemLayout<PaletteWindow>& l = kPaletteWindowLayout;
    // One Mode element spread over six lines: the tag opens here and is closed only by the HideDef
    // line, so a new attribute line has to go in between.
    writer->Printf(indent, u"<Mode%s", QemXmlAttributes(l, w, kModeTables));
    writer->Printf(indent, u"     %s", QemXmlAttributes(l, w, kModeCaption));
    writer->Printf(indent, u"     %s", QemXmlAttributes(l, w, kModeGrid));
    writer->Printf(indent, u"     %s", QemXmlAttributes(l, w, kModeStretch));
    writer->Printf(indent, u"     %s", QemXmlAttributes(l, w, kModeHideNull));
    writer->Printf(indent, u"     %s />", QemXmlAttributes(l, w, kModeHideDef));
    writer->WriteFont(indent, w.Font, w.FontColor);
    writer->Printf(indent, u"<Frame%s />", QemXmlAttributes(l, w, kFrameNames));
    writer->Printf(indent, u"<Window%s />", QemXmlAttributes(l, w, kWindowNames));
}

// Returns 1 for an element it has taken and 0 for one it does not know. Table entries are appended
// unsorted as they come in; PaletteWindow and the closing work for RenderParams do the sorting.
int RenderParams::ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || !parser) return 0;
    const QString& name = element->GetName();
    if (name.isEmpty()) return 0;
    if (Is(name, "RenderParams")) {
        OnXmlLoaded(parser);
        return 1;
    }
    if (Is(name, "Title")) {
        // SetTitle can mark the set as modified. The earlier state is put back, so that reading a
        // title does not count as an edit, while a mark already present stays.
        const bool was = IsModified();
        SetTitle(ZuXml::ElementString(element));
        if (!was) QemBase::SetModified(false);
        return 1;
    }
    // The parent is checked too, so a pen element elsewhere in the document does not end up in the
    // table.
    if (Is(name, "ArcPen") && ParentIs(element, "ArcPens")) {
        ArcPen pen;
        parser->ReadArcPen(element, &pen);
        AddArcPens(&pen, 1, false);
        return 1;
    }
    if (Is(name, "PolBrush") && ParentIs(element, "PolBrushes")) {
        PolBrush brush;
        parser->ReadPolBrush(element, &brush);
        AddPolBrushes(&brush, 1, false);
        return 1;
    }
    if (Is(name, "PntPat")) {
        // The same element name serves three tables, so the parent picks the method that adds the
        // record. Under any other parent the element is refused before it is parsed.
        void (RenderParams::*add)(const PntPat*, int, bool) = nullptr;
        if (ParentIs(element, "PntPats"))
            add = &RenderParams::AddPntPats;
        else if (ParentIs(element, "ArcArrows"))
            add = &RenderParams::AddArcArrows;
        else if (ParentIs(element, "TextBoxes"))
            add = &RenderParams::AddTextBoxes;
        if (!add) return 0;
        PntPat pattern;
        parser->ReadPntPat(element, &pattern);
        (this->*add)(&pattern, 1, false);
        return 1;
    }
    if (Is(name, "PaletteWindow")) {
        // The list names positions in the sorted tables read before it.
        SortTables();
        ReadPaletteWindowXml(element);
        return 1;
    }
    return 0;
}

void RenderParams::ReadPaletteWindowXml(const ZuXmlElement* element)
{
    PaletteWindow& w = paletteWindow_;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlElement* child = AsElement(element->GetChild(i));
        // Text, comments and other nodes that are not elements are skipped, and so are elements
        // with an unknown name further down.
        if (!child) continue;
        const QString& n = child->GetName();
        if (Is(n, "IDList")) {
            // The list in the document replaces the current one instead of extending it.
            idList_.clear();
            QStringList items;
            ZuXml::ElementStringList(child, items);
            for (const QString& item : items)
                for (int k = 0; k < 5; ++k) {
                    // None of the five words begins another, so an item matches at most one:
                    // "PntPat(5)" becomes position 5 with the point pattern bit, 67108869. This
                    // match is case-sensitive, and an item that fits no word is dropped.
                    const QLatin1String prefix(kRefWords[k]);
                    if (item.startsWith(prefix))
                        idList_.push_back(NumberAfter(QStringView(item).mid(prefix.size())) |
                                          StyleRef::kKinds[k]);
                }
        } else if (Is(n, "ColumnWidth")) {
            ZuArray<int> widths;
            ZuXml::ElementIntArray(child, widths);
            columnWidth_.assign(widths.GetData(), widths.GetData() + widths.GetSize());
        } else if (Is(n, "Mode")) {
            // The reader takes all six attribute lists at once, as they belong to one element
            // despite the line breaks in the written form.
            QemReadXml(kPaletteWindowLayout, child, w,
                       {kModeTables, kModeCaption, kModeGrid, kModeStretch, kModeHideNull, kModeHideDef});
        } else if (Is(n, "Font")) {
            ZuXml::ReadFont(child, &w.Font, &w.FontColor);
        } else if (Is(n, "Frame")) {
            QemReadXml(kPaletteWindowLayout, child, w, {kFrameNames});
        } else if (Is(n, "Window")) {
            QemReadXml(kPaletteWindowLayout, child, w, {kWindowNames});
        }
    }
}

// The tables are read unsorted and sorted once here: a stable sort after
// every record made reading a large table quadratic, with the same order.
void RenderParams::OnXmlLoaded(QemBaseParser*)
{
    // This sort also covers a document without a PaletteWindow element; after one, the tables are
    // already in order.
    SortTables();
    // Cleared last, because adding the records has marked the set as modified and a freshly loaded
    // set should count as unchanged.
    SetModified(false);
}

// The extension, dot included and in any case, picks the form. HTML is refused with 0 and nothing
// is written, .qmpex gives the XML form, and everything else goes to the base class.
int RenderParams::SaveAs(const QString& path, int* code, ZuProgress* progress)
{
    QString extension;
    ZuPath::Split(path, nullptr, nullptr, nullptr, &extension);
    if (Is(extension, ".htm") || Is(extension, ".html")) return 0;
    if (Is(extension, ".qmpex")) return SaveXmlFile(path, code, progress, 0);
    return QemBase::SaveAs(path, code, progress);
}
