/*
 * Captures how a layer is displayed, puts it back on a layer, and stores it as a binary block or
 * as XML. FromLayer fills an entry and ApplyToLayer spends it, finding each database field again
 * by name, then type and position. The binary form is a fixed head whose descriptors point to the
 * sections behind it, at offsets counted from the block's start; a block with another head size
 * goes to an installed older reader. The XML form has four element kinds in its own order, mapped
 * by kXmlKinds. HasDisps decides whether display records are written and applied at all.
 */
#include "engine/style/layer_disp_mode.h"

#include <algorithm>
#include <cstring>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/style/style_file_io.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;
using namespace StyleFileIo;

namespace {

// Written at byte 4 of the head. ReadBlock does not look at it; it tells the current form from
// older ones by the head size at byte 0.
constexpr int32_t kLayerDispModeVersion = 7;
constexpr int kDescriptorsAt = 64;
constexpr int kFieldDescriptorsAt = 320;
constexpr int kFieldNameAt = 16;
// Head descriptors: 0 layer title, 1-4 render titles of kinds 0-3, 5 the
// background image, 6 the display records, 7 the render title of kind 4.
constexpr int kBkImageDesc = 5;
constexpr int kDispsDesc = 6;
constexpr int kCellTitleDesc = 7;

// Null until SetOlderBlockReader is called; until then ReadBlock returns 0 for a block with a
// different head size. One reader serves all entries.
LayerDispMode::OlderBlockReader g_olderBlockReader = nullptr;

// Kinds 0 to 3 use descriptors 1 to 4. Kind 4 cannot follow on, because 5 and 6 belong to the
// image and the display records, so it goes to 7.
int RenderTitleDesc(int kind) { return kind < 4 ? 1 + kind : kCellTitleDesc; }

// The XML form's element kinds, in its order: arc, node, polygon, point.
constexpr int kXmlKinds[4] = {1, 0, 2, 3};
// Both name lists run parallel to kXmlKinds: index 0 is the arc name and kXmlKinds[0] is kind 1.
// Reordering one of the three without the others would attach titles or fields to the wrong kind.
constexpr const char16_t* kRenderTitleNames[4] = {u"ArcRenderTitle", u"NodeRenderTitle", u"PolRenderTitle",
                                                  u"PntRenderTitle"};
constexpr const char16_t* kFieldListNames[4] = {u"ArcField", u"NodeField", u"PolField", u"PntField"};

bool Is(const QString& name, QStringView word) { return name.compare(word, Qt::CaseInsensitive) == 0; }

// The element kind whose render title the element names, or -1.
int RenderTitleKind(const QString& name)
{
    // The index found is a place in the XML order, not a kind: NodeRenderTitle is found at 1 and
    // gives kind 0.
    for (int i = 0; i < 4; ++i)
        if (Is(name, kRenderTitleNames[i])) return kXmlKinds[i];
    return -1;
}

const ZuXmlElement* AsElement(const ZuXmlNode* node)
{
    return node && node->GetObjectType() == ZUXML_ELEMENT ? static_cast<const ZuXmlElement*>(node) : nullptr;
}

// Bytes 0 to 3 hold the head size and the name's descriptor starts at 16. Neither is in this
// table; WriteBlock places both by hand.
constexpr QemField kFieldHeadFields[] = {
    QemF<&LayerDispField::Type>("Type", 4),
    QemF<&LayerDispField::Order>("Order", 8),
    QemF<&LayerDispField::DispKeyF>("DispKeyF", 12),
    QemF<&LayerDispField::DispKeyB>("DispKeyB", 13),
    QemF<&LayerDispField::RenderKey>("RenderKey", 14),
    QemF<&LayerDispField::RenderSubKey>("RenderSubKey", 15),
};
constexpr const char* kFieldXmlNames = "DispKeyF DispKeyB RenderKey RenderSubKey Type Order";

constexpr QemField kModeHeadFields[] = {
    QemF<&LayerDispMode::LayerId>("LayerId", 8),
    QemF<&LayerDispMode::Status>("LayerStatus", 16),
    QemF<&LayerDispMode::PolFillLevel>("PolFillLevel", 32),
    QemF<&LayerDispMode::NoAttrInq>("NoAttrInq", 44).As(QemStore::U8),
    QemF<&LayerDispMode::NoTextAlign>("NoTextAlign", 50).As(QemStore::U8),
    QemF<&LayerDispMode::TextInScreen>("TextInScreen", 51).As(QemStore::U8),
    QemF<&LayerDispMode::ScaleCtrl>("ScaleDispControl", 52, kScaleDispControlFile),
};
// The part of the head that the Flags element carries. Its two image attributes come from BkImage
// and are handled apart from this list.
constexpr const char* kFlagsXmlNames = "PolFillLevel NoTextAlign TextInScreen";

}  // namespace

constexpr QemLayout<LayerDispField> kLayerDispFieldHead{"Field", LayerDispField::kHeadSize, kFieldHeadFields};
constexpr QemLayout<LayerDispMode> kLayerDispModeHead{"LayerDispMode", LayerDispMode::kHeadSize,
                                                      kModeHeadFields};

// ---- LayerDispField ----

int LayerDispField::WriteBlock(CFile* file)
{
    // The head is written twice: first to take up its space, so that the name lands behind it,
    // then again once the name's descriptor is known.
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kHeadSize];
    QemWrite(kLayerDispFieldHead, *this, head);
    PutI32(head, kHeadSize);
    file->Write(head, kHeadSize);
    QemSectionDesc16 name;
    WriteStringSection16(file, name, &Name, start, 0);
    if (name.count == 0) return 1;
    // Rewriting the head moves the file back to the start. The caller writes the next field block
    // wherever the file stands, so the position behind the name must be restored.
    const uint64_t end = file->GetPosition();
    name.Store(head + kFieldNameAt);
    SeekTo(file, start);
    file->Write(head, kHeadSize);
    SeekTo(file, end);
    return 1;
}

// The length argument is unused: the head has a fixed size and the name brings its own descriptor.
// A short read or a wrong head size returns 0, while the result of reading the name is not
// checked, so a field with an unreadable name still counts as read.
int LayerDispField::ReadBlock(CFile* file, int64_t)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kHeadSize];
    if (!ReadExact(file, head, kHeadSize) || GetI32(head) != kHeadSize) return 0;
    QemRead(kLayerDispFieldHead, head, *this);
    // The name follows the head, so the next block follows the name.
    ReadStringSection16Ex(file, QemSectionDesc16::Load(head + kFieldNameAt), Name, start, 0);
    return 1;
}

void LayerDispField::WriteXml(ZuXmlWriter* writer, int indent) const
{
    writer->Printf(indent, u"<Field Name=\"%s\"%s />", ZuXml::Escape(Name, true),
                   QemXmlAttributes(kLayerDispFieldHead, *this, kFieldXmlNames));
}

void LayerDispField::ReadXml(const ZuXmlElement* element)
{
    QemReadXml(kLayerDispFieldHead, element, *this, {kFieldXmlNames}, [this](const ZuXmlAttribute* a) {
        if (Is(a->GetName(), u"Name")) Name = ZuXml::AttrString(a);
    });
}

// ---- LayerDispMode ----

void LayerDispMode::SetOlderBlockReader(OlderBlockReader reader) { g_olderBlockReader = reader; }

// A null layer or one with id 0 is refused before anything in the entry changes.
int LayerDispMode::FromLayer(QemLayer* layer)
{
    if (!layer || layer->GetId() == 0) return 0;
    LayerId = layer->GetId();
    LayerTitle = layer->GetTitle();
    Status = layer->IsVisible() ? 1 : 2;
    HasDisps = true;
    for (int k = 0; k < kKinds; ++k) {
        const int type = DbSlotToElmType(k);
        const QString* title = layer->GetRenderTitle(type);
        RenderTitles[size_t(k)] = title ? *title : QString();
        // Records are stored in pairs by kind, at 2 * k + bk: kind 2 with bk 1 is record 5. Where
        // the layer returns no record, the entry keeps the one it had.
        for (int bk = 0; bk < 2; ++bk)
            if (const LayerDisp* d = layer->GetLayerDisp(type, bk)) Disps[size_t(2 * k + bk)] = *d;
    }
    BkImage = layer->GetLayerImage();
    PolFillLevel = layer->PolFillLevel;
    NoTextAlign = layer->NoTextAlign;
    TextInScreen = layer->TextInScreen;
    NoAttrInq = layer->NoAttrInq;
    ScaleCtrl = layer->GetScaleCtrl();
    for (int k = 0; k < kKinds; ++k) {
        std::vector<LayerDispField>& list = Fields[size_t(k)];
        const QemDb* db = layer->GetElmDb(DbSlotToElmType(k));
        const int32_t n = db ? db->GetFieldCount() : 0;
        // Resizing also drops what an earlier capture left; a kind without a database ends up with
        // an empty list.
        list.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const QemDbField* f = db->GetField(i);
            LayerDispField& e = list[size_t(i)];
            e.Name = f->GetName();
            e.DispKeyF = f->DispKeyF;
            e.DispKeyB = f->DispKeyB;
            e.RenderKey = f->RenderKey;
            e.RenderSubKey = f->RenderSubKey;
            e.Type = f->Type;
            // The position is kept because PickField uses it as the last means of telling fields
            // of the same name apart.
            e.Order = i;
        }
    }
    return 1;
}

namespace {

// The field of `db` that entry `e` names: by name, then, among several of
// that name, by type and then by position; -1 when no field has the name.
int32_t PickField(const QemDb* db, const LayerDispField& e, std::vector<int32_t>& candidates)
{
    // The indexes come in ascending order, so the front one is the first field of that name. That
    // is the fallback whenever type or position leaves nothing. Say the name matches fields 2, 5
    // and 7, and 5 and 7 have the entry's type: Order 7 picks 7.
    FindDbFieldsByName(db, e.Name, candidates);
    if (candidates.empty()) return -1;
    int32_t pick = candidates.front();
    // A single match by name is taken even if its type differs from the entry's.
    if (candidates.size() == 1) return pick;
    // Going backwards keeps the indexes still to be visited valid while elements are erased.
    for (size_t i = candidates.size(); i-- > 0;) {
        const QemDbField* f = db->GetField(candidates[i]);
        if (!f || f->Type != e.Type) candidates.erase(candidates.begin() + std::ptrdiff_t(i));
    }
    if (candidates.size() == 1) return candidates.front();
    if (candidates.empty()) return pick;
    for (size_t i = candidates.size(); i-- > 0;)
        if (candidates[i] != e.Order) candidates.erase(candidates.begin() + std::ptrdiff_t(i));
    return candidates.empty() ? pick : candidates.front();
}

}  // namespace

// Returns 0 for a null layer or id 0, otherwise 1, even when some entries find no field. Such
// entries are skipped, and fields that no entry names keep their display keys.
int LayerDispMode::ApplyToLayer(QemLayer* layer) const
{
    if (!layer || layer->GetId() == 0) return 0;
    for (int k = 0; k < kKinds; ++k) {
        const int type = DbSlotToElmType(k);
        layer->SetRenderTitle(type, RenderTitles[size_t(k)]);
        // Without records of its own the entry must not overwrite the layer's with defaults.
        if (HasDisps)
            for (int bk = 0; bk < 2; ++bk) layer->SetLayerDisp(type, bk, Disps[size_t(2 * k + bk)]);
    }
    layer->GetLayerImage() = BkImage;
    layer->PolFillLevel = PolFillLevel;
    layer->SetNoTextAlign(NoTextAlign);
    layer->SetTextInScreen(TextInScreen);
    layer->SetScaleCtrl(ScaleCtrl);
    // Visibility is set only when it has to change. A Status other than 1 or 2 leaves it alone.
    if (Status == 1 && !layer->IsVisible()) layer->SetVisible(1);
    if (Status == 2 && layer->IsVisible()) layer->SetVisible(0);

    std::vector<int32_t> candidates;
    for (int k = 0; k < kKinds; ++k) {
        QemDb* db = layer->GetElmDb(DbSlotToElmType(k));
        if (!db) continue;
        // Index of the last picked field given a nonzero RenderKey. If entries set it on fields 1
        // and 4, field 4 wins and the loop below clears all others, including fields that no entry
        // names. While it stays -1, nothing is cleared.
        int32_t lastRender = -1;
        for (const LayerDispField& e : Fields[size_t(k)]) {
            const int32_t pick = PickField(db, e, candidates);
            QemDbField* f = pick >= 0 ? db->GetField(pick) : nullptr;
            if (!f) continue;
            f->DispKeyF = e.DispKeyF;
            f->DispKeyB = e.DispKeyB;
            f->RenderKey = e.RenderKey;
            f->RenderSubKey = e.RenderSubKey;
            if (f->RenderKey != 0) lastRender = pick;
        }
        // One field renders a database.
        if (lastRender >= 0)
            for (int32_t i = 0; i < db->GetFieldCount(); ++i)
                if (i != lastRender) db->GetField(i)->RenderKey = 0;
    }
    return 1;
}

// Reserves the head with zeros, writes the sections one after another, then returns to fill in the
// head, since the descriptors are known only afterwards. Offsets are relative to start, so the
// block can stand anywhere in a file.
int LayerDispMode::WriteBlock(CFile* file)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kHeadSize] = {};
    file->Write(head, kHeadSize);

    QemSectionDesc16 desc[8];
    WriteStringSection16(file, desc[0], &LayerTitle, start, 0);
    for (int k = 0; k < kKinds; ++k)
        WriteStringSection16(file, desc[RenderTitleDesc(k)], &RenderTitles[size_t(k)], start, 0);
    WriteBlockSection16(file, desc[kBkImageDesc], &BkImage, start, 0);
    // An entry without display records of its own stores none, so that
    // applying it after a reload still keeps the layer's.
    if (HasDisps) {
        const uint64_t dispsAt = file->GetPosition();
        for (LayerDisp& d : Disps) d.WriteBlock(file);
        // The count is the number of kinds, not of records; ReadBlock reads two records for each
        // kind.
        desc[kDispsDesc] = {int32_t(file->GetPosition() - dispsAt), kKinds, int64_t(dispsAt - start)};
    }
    QemSectionDesc16 fieldDesc[kKinds];
    for (int k = 0; k < kKinds; ++k) {
        std::vector<LayerDispField>& list = Fields[size_t(k)];
        // An empty list writes no bytes and leaves its descriptor as constructed.
        if (list.empty()) continue;
        const uint64_t at = file->GetPosition();
        for (LayerDispField& f : list) f.WriteBlock(file);
        fieldDesc[k] = {int32_t(file->GetPosition() - at), int32_t(list.size()), int64_t(at - start)};
    }
    const uint64_t end = file->GetPosition();

    QemWrite(kLayerDispModeHead, *this, head);
    // Size, version and descriptors are not in the layout's field table, so they are placed by
    // hand.
    PutI32(head, kHeadSize);
    PutI32(head + 4, kLayerDispModeVersion);
    for (int i = 0; i < 8; ++i) desc[i].Store(head + kDescriptorsAt + QemSectionDesc16::kSize * i);
    for (int k = 0; k < kKinds; ++k)
        fieldDesc[k].Store(head + kFieldDescriptorsAt + QemSectionDesc16::kSize * k);
    SeekTo(file, start);
    file->Write(head, kHeadSize);
    SeekTo(file, end);
    return 1;
}

// Returns 0 when the head cannot be read in full. A length of 0 or less means unknown, and the
// rest of the file then serves as the limit.
int LayerDispMode::ReadBlock(CFile* file, int64_t length)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kHeadSize];
    if (!ReadExact(file, head, kHeadSize)) return 0;
    if (GetI32(head) != kHeadSize) {
        // The older reader expects the file at the block's first byte, so the head just read is
        // given back.
        SeekTo(file, start);
        return g_olderBlockReader ? g_olderBlockReader(this, file, length) : 0;
    }
    QemRead(kLayerDispModeHead, head, *this);
    // The block's sections lie inside it: with its length known, nothing
    // outside is read, so damaged entries cannot each re-read the file.
    const int64_t extent = length > 0 ? length : int64_t(file->GetLength() - start);
    // The length is compared with what is left behind the offset instead of adding the two, which
    // could overflow on damaged values. With an extent of 1000, offset 900 and length 200 fail, as
    // only 100 bytes are left.
    auto within = [&](const QemSectionDesc16& d) {
        return d.offset >= 0 && d.length >= 0 && d.offset <= extent && d.length <= extent - d.offset;
    };
    auto descAt = [&](int base, int i) {
        return QemSectionDesc16::Load(head + base + QemSectionDesc16::kSize * i);
    };
    // A string takes 4 bytes plus 2 for each UTF-16 unit and must fit the length its descriptor
    // gives. Ten units need 24 bytes, so with a descriptor length of 20 the text is dropped and
    // left empty.
    auto text = [&](int i, QString& out) {
        const QemSectionDesc16 d = descAt(kDescriptorsAt, i);
        out.clear();
        if (within(d) && ReadStringSection16Ex(file, d, out, start, 0) &&
            4 + 2 * int64_t(out.size()) > d.length)
            out.clear();
    };
    text(0, LayerTitle);
    for (int k = 0; k < kKinds; ++k) text(RenderTitleDesc(k), RenderTitles[size_t(k)]);
    if (within(descAt(kDescriptorsAt, kBkImageDesc)))
        ReadBlockSection16(file, descAt(kDescriptorsAt, kBkImageDesc), &BkImage, start, 0);

    const QemSectionDesc16 disps = descAt(kDescriptorsAt, kDispsDesc);
    // The stored count decides how many kinds are read, limited to what the entry has room for. A
    // block with four kinds fills records 0 to 7 and leaves any further ones as they were.
    const int kinds = std::clamp(disps.count, 0, kKinds);
    HasDisps = kinds > 0;
    if (kinds > 0 && disps.offset >= 0 && disps.offset <= extent &&
        SeekTo(file, start + uint64_t(disps.offset)))
        for (int i = 0; i < 2 * kinds; ++i) Disps[size_t(i)].ReadBlock(file, LayerDisp::kBlockSize);
    // Field lists do not depend on the display records: an entry may have
    // the one without the other.
    for (int k = 0; k < (kinds > 0 ? kinds : kKinds); ++k) {
        std::vector<LayerDispField>& list = Fields[size_t(k)];
        list.clear();
        const QemSectionDesc16 d = descAt(kFieldDescriptorsAt, k);
        if (d.count <= 0 || d.offset < 0 || d.offset > extent || !SeekTo(file, start + uint64_t(d.offset)))
            continue;
        // Each field block takes at least its head.
        const int64_t fit = (extent - d.offset) / LayerDispField::kHeadSize;
        // A damaged count could otherwise drive a very long loop. If the bytes left hold three
        // heads, a count of 50 becomes 3.
        const int64_t count = std::min<int64_t>(d.count, fit);
        for (int64_t i = 0; i < count; ++i) {
            LayerDispField f;
            // Blocks are read one behind another from where the last read stopped. One that fails
            // is left out, so the list can be shorter than the count.
            if (f.ReadBlock(file, 0)) list.push_back(std::move(f));
        }
    }
    return 1;
}

// Writes only the four kinds in kXmlKinds, and the display records only when the entry has its
// own. Field list elements are written even when they are empty.
void LayerDispMode::WriteXml(ZuXmlWriter* writer, int m) const
{
    writer->Printf(m, u"<LayerDispMode>");
    writer->Printf(m + 1, u"<LayerTitle>%s</LayerTitle>", ZuXml::Escape(LayerTitle, true));
    writer->Printf(m + 1, u"<LayerStatus>%d</LayerStatus>", Status);
    for (int i = 0; i < 4; ++i)
        writer->Printf(m + 1, u"<%s>%s</%s>", kRenderTitleNames[i],
                       ZuXml::Escape(RenderTitles[size_t(kXmlKinds[i])], true), kRenderTitleNames[i]);
    if (HasDisps) {
        LayerDispFields records[8];
        for (int i = 0; i < 8; ++i) records[i] = Disps[size_t(i)].Fields();
        WriteLayerDispsXml(writer, m + 1, records);
    }
    writer->Printf(m + 1, u"<Flags ImageDisp=\"%d\" ImageDispLevel=\"%d\"%s />", int(BkImage.Disp),
                   int(BkImage.Level), QemXmlAttributes(kLayerDispModeHead, *this, kFlagsXmlNames));
    WriteScaleDispControlXml(writer, m + 1, ScaleCtrl);
    for (int i = 0; i < 4; ++i) {
        writer->Printf(m + 1, u"<%s>", kFieldListNames[i]);
        for (const LayerDispField& f : Fields[size_t(kXmlKinds[i])]) f.WriteXml(writer, m + 2);
        writer->Printf(m + 1, u"</%s>", kFieldListNames[i]);
    }
    writer->Printf(m, u"</LayerDispMode>");
}

// Child elements may come in any order, and unknown ones are ignored. A missing element leaves its
// member unchanged, and fields are appended to the lists, so the entry should be a fresh one.
void LayerDispMode::ReadXml(const ZuXmlElement* element, QemBaseParser* parser)
{
    // An entry written without display records keeps the layers' own.
    HasDisps = false;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlElement* child = AsElement(element->GetChild(i));
        if (!child) continue;
        const QString& name = child->GetName();
        if (Is(name, u"LayerTitle")) {
            LayerTitle = ZuXml::ElementString(child);
        } else if (Is(name, u"LayerStatus")) {
            Status = ZuXml::ElementInt(child);
        } else if (const int k = RenderTitleKind(name); k >= 0) {
            RenderTitles[size_t(k)] = ZuXml::ElementString(child);
        } else if (Is(name, u"LayerDisp")) {
            // Into the plain images of the eight records the XML form has.
            LayerDispFields records[8];
            // The records start from the current values, so whatever the parser leaves untouched
            // survives the copy back. Only a successful read stores them and sets HasDisps.
            for (int r = 0; r < 8; ++r) records[r] = Disps[size_t(r)].Fields();
            if (parser && parser->ReadLayerDisp(child, records)) {
                for (int r = 0; r < 8; ++r) Disps[size_t(r)].SetFields(records[r]);
                HasDisps = true;
            }
        } else if (Is(name, u"Flags")) {
            // ImageDisp and ImageDispLevel belong to BkImage, which the head layout does not
            // describe, so the callback picks them up by name.
            QemReadXml(kLayerDispModeHead, child, *this, {kFlagsXmlNames}, [this](const ZuXmlAttribute* a) {
                if (Is(a->GetName(), u"ImageDisp"))
                    BkImage.Disp = uint8_t(ZuXml::AttrInt(a));
                else if (Is(a->GetName(), u"ImageDispLevel"))
                    BkImage.Level = uint8_t(ZuXml::AttrInt(a));
            });
        } else if (Is(name, u"ScaleDispControl")) {
            ReadScaleDispControlXml(child, &ScaleCtrl);
        } else {
            for (int k = 0; k < 4; ++k) {
                if (!Is(name, kFieldListNames[k])) continue;
                for (int j = 0; j < child->GetChildCount(); ++j) {
                    const ZuXmlElement* field = AsElement(child->GetChild(j));
                    if (!field || !Is(field->GetName(), u"Field")) continue;
                    LayerDispField f;
                    f.ReadXml(field);
                    Fields[size_t(kXmlKinds[k])].push_back(std::move(f));
                }
            }
        }
    }
}

// Fills indexes with the matching positions in ascending order, ignoring case. The return value is
// the database's field count, not the number of matches; a caller has to look at indexes for
// those. A null database gives 0 and an empty list.
int FindDbFieldsByName(const QemDb* db, const QString& name, std::vector<int32_t>& indexes)
{
    indexes.clear();
    if (!db) return 0;
    const int32_t n = db->GetFieldCount();
    for (int32_t i = 0; i < n; ++i) {
        const QemDbField* f = db->GetField(i);
        if (f && f->GetName().compare(name, Qt::CaseInsensitive) == 0) indexes.push_back(i);
    }
    return n;
}
