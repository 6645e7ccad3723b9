/*
 * Keeps an overlay's drawing elements and layers, and turns them to and from one XML document. On
 * reading, ReadXmlElement gets one XML element per call: it merges layers by title, notes in
 * readLayerIds_ how their ids changed, and files drawing elements through AddElement under the
 * next number. A layer must therefore stand before the elements that name it, and members before
 * their group, an order WriteXml keeps. ReadBinary and FromXml empty readLayerIds_ around a read,
 * so one document's ids cannot reach the next. Joining a project moves the points into its current
 * layer's frame.
 */
#include "engine/overlay/qem_eshape.h"

#include <algorithm>
#include <new>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_id_registry.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

QemIdRegistry<QemEShape>& Registry()
{
    // Built at the first call, so an overlay made during static initialisation already finds its
    // registry.
    static QemIdRegistry<QemEShape> registry;
    return registry;
}

bool Is(QStringView a, QStringView b) { return EShapeIs(a, b); }

// The kind an element tag names, made for reading; null for other tags.
std::unique_ptr<QemEShapeElm> MakeForReading(QStringView tag, int32_t ownerId)
{
    if (Is(tag, u"Polyline")) return std::make_unique<QemEShapeElmLine>(false, true);
    if (Is(tag, u"Polygon")) return std::make_unique<QemEShapeElmArea>(true);
    if (Is(tag, u"Spline")) return std::make_unique<QemEShapeSpline>(true);
    if (Is(tag, u"CirCR")) return std::make_unique<QemEShapeCirCR>(true);
    if (Is(tag, u"CirP3")) return std::make_unique<QemEShapeCirP3>(true);
    if (Is(tag, u"ArcP3")) return std::make_unique<QemEShapeArcP3>(true);
    if (Is(tag, u"FanP3")) return std::make_unique<QemEShapeFan>(true);
    if (Is(tag, u"Ellipse")) return std::make_unique<QemEShapeEllipse>(true);
    if (Is(tag, u"EllipseArc")) return std::make_unique<QemEShapeEllipseArc>(true);
    if (Is(tag, u"Text")) return std::make_unique<QemEShapeText>(true);
    if (Is(tag, u"Point")) return std::make_unique<QemEShapePoint>(true);
    if (Is(tag, u"Group")) return std::make_unique<QemEShapeGroup>(ownerId);
    return nullptr;
}

// The renderer picks an element's layout by its Type: a Type attribute that
// names another kind than the tag gives way to the tag's.
void SettleType(QemEShapeElm& e, int32_t constructed)
{
    // Two kinds share the Polyline tag, so either Type survives here and any other becomes
    // kEShapePolyline. Under a Polygon tag, Type 1 gives way to the Type its constructor set.
    if (constructed == kEShapePolyline) {
        if (e.Type != kEShapePolyline && e.Type != kEShapeArrowLine) e.Type = kEShapePolyline;
    } else if (constructed == kEShapeNone) {
        // A group: absent without a Type, a group with any other.
        if (e.Type != kEShapeNone) e.Type = kEShapeGroup;
    } else {
        e.Type = constructed;
    }
}

}  // namespace

// ---- layers ----

void EShapeLayer::WriteXml(ZuXmlWriter& w, int indent) const
{
    w.Printf(indent, u"<EShapeLayer id=\"%u\" title=\"%s\" refscale=\"%s\" status=\"%d\">", id,
             ZuXml::Escape(title, true), EShapeNumber(refscale, 1), status);
    linepack.WriteXml(w, indent + 1);
    fillpack.WriteXml(w, indent + 1);
    textpack.WriteXml(w, indent + 1);
    pointpack.WriteXml(w, indent + 1);
    // Keys go out with name and value but without flags, so a layer written and read again has
    // keys with flags 0.
    for (const _EShapePair& k : keys)
        w.Printf(indent + 1, u"<Keys Name=\"%s\">%s</Keys>", ZuXml::Escape(k.Name, true),
                 ZuXml::Escape(k.value, true));
    w.Printf(indent, u"</EShapeLayer>");
}

// A field whose attribute or child is absent keeps its value, and unknown names are passed over.
// The answer is true whatever was found.
bool EShapeLayer::ReadXml(const ZuXmlElement* element)
{
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = element->GetAttribute(i);
        const QStringView n = a->GetNameView();
        if (Is(n, u"id"))
            id = uint32_t(ZuXml::AttrIntText(a));
        else if (Is(n, u"title"))
            title = ZuXml::AttrString(a);
        else if (Is(n, u"refscale"))
            refscale = ZuXml::AttrDouble(a);
        else if (Is(n, u"status"))
            status = ZuXml::AttrInt(a);
    }
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        if (!node || node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* child = static_cast<const ZuXmlElement*>(node);
        const QStringView n = child->GetNameView();
        if (Is(n, u"linepack")) {
            linepack.ReadXml(child);
        } else if (Is(n, u"fillpack")) {
            fillpack.ReadXml(child);
        } else if (Is(n, u"textpack")) {
            textpack.ReadXml(child);
        } else if (Is(n, u"pointpack")) {
            pointpack.ReadXml(child);
        } else if (Is(n, u"Keys")) {
            _EShapePair k;
            int32_t flags = 0;
            for (int j = 0; j < child->GetAttributeCount(); ++j) {
                const ZuXmlAttribute* a = child->GetAttribute(j);
                if (Is(a->GetNameView(), u"Name"))
                    k.Name = ZuXml::AttrString(a);
                else if (Is(a->GetNameView(), u"flags"))
                    flags = ZuXml::AttrInt(a);
            }
            k.flags = flags;
            k.value = ZuXml::ElementString(child);
            // A key without a name is dropped. Repeated names are not looked for, so both entries
            // stay.
            if (!k.Name.isEmpty()) keys.push_back(std::move(k));
        }
    }
    return true;
}

// ---- the overlay ----

QemEShape::QemEShape()
{
    SetCoordType(kPlane);
    SetJgd(1);
    Recalc();
    // The id must exist before the title, which is built from it, as in EShape-12.
    SetId(Registry().Add(this));
    const QString title = TextFormat(u"EShape-%d", GetId());
    SetTitle(&title);
    // Slot 0 holds a null, so that an element's number is also its index.
    table_.resize(1);
    const QString name = QStringLiteral("default");
    CreateLayer(0, &name);
    constructed_ = true;
    // CreateLayer has just marked the overlay modified; a new one must not count as changed.
    SetModified(false);
}

QemEShape::~QemEShape() { Registry().RemoveObject(GetId(), this); }

QemEShape* QemEShape::Find(int32_t id) { return Registry().Find(id); }

QemEShape* GetProjectEShape(const QemMgr* project)
{
    return project ? dynamic_cast<QemEShape*>(project->GetEShape()) : nullptr;
}

void QemEShape::SetProject(QemBase* project)
{
    // The base call comes first, because FitToProjectFrame finds the project through GetProject. A
    // null project leaves the coordinates in the frame they have.
    QemBase::SetProject(project);
    if (project) FitToProjectFrame();
}

void QemEShape::SetModified(bool flag) { QemBase::SetModified(flag); }

QemEShapeElm* QemEShape::GetElement(int number) const
{
    if (number < 1 || number > count_) return nullptr;
    QemEShapeElm* e = table_[size_t(number)].get();
    return e && e->Type != kEShapeNone ? e : nullptr;
}

// Looks in the table itself and not through GetElement, so it can answer the number of an element
// of Type 0, for which GetElement gives null. When a uid occurs twice the lowest number wins; 0
// means none.
int QemEShape::FindElementByUid(int64_t uid) const
{
    for (int i = 1; i <= count_; ++i)
        if (table_[size_t(i)] && table_[size_t(i)]->uID == uid) return i;
    return 0;
}

// 0 stands for a missing element as well as for one that has no rectangle to give.
int QemEShape::GetElementBounds(int number, FRect* out) const
{
    QemEShapeElm* e = GetElement(number);
    return e ? e->GetBounds(out) : 0;
}

// Makes room for n more elements and slot 0; count_ does not change. The capacity roughly doubles:
// with 258 elements and a capacity of 259, one more needs 260 slots and 775 are reserved, so
// repeated adding seldom moves the table.
bool QemEShape::GrowElementTable(int n)
{
    const size_t need = size_t(count_) + size_t(n) + 1;
    if (need <= table_.capacity()) return true;
    try {
        table_.reserve(need + table_.capacity() + 256);
    } catch (const std::bad_alloc&) {
        // A failed reserve leaves the table as it was, so a request with just 4 spare slots can
        // still be tried.
        try {
            table_.reserve(need + 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

int QemEShape::AddElement(std::unique_ptr<QemEShapeElm> element)
{
    if (!element || !GrowElementTable(1)) return 0;
    // The answer is not looked at: an element without geometry, such as a circle through three
    // collinear points, still takes a number.
    element->Recompute();
    // The room is already reserved, so neither call reallocates. The resize ends the table right
    // before slot count_ + 1, where the element must land to match the number returned.
    table_.resize(size_t(count_) + 1);
    table_.push_back(std::move(element));
    return ++count_;
}

EShapeLayer* QemEShape::GetLayer(int index) const
{
    return index >= 0 && index < GetLayerCount() ? layers_[size_t(index)].get() : nullptr;
}

// The first layer with the id wins; CreateLayer does not check for duplicates.
EShapeLayer* QemEShape::FindLayerById(uint32_t id) const
{
    for (const auto& layer : layers_)
        if (layer->id == id) return layer.get();
    return nullptr;
}

EShapeLayer* QemEShape::LayerOf(const QemEShapeElm& element) const
{
    EShapeLayer* layer = FindLayerById(element.Layer);
    return layer ? layer : GetLayer(0);
}

// The overlay owns the layer. The pointer returned stays good while layers_ grows, since the
// vector holds pointers and not the layers.
EShapeLayer* QemEShape::CreateLayer(uint32_t id, const QString* title)
{
    if (!title) return nullptr;
    auto layer = std::make_unique<EShapeLayer>();
    layer->id = id;
    layer->title = *title;
    layers_.push_back(std::move(layer));
    SetModified(true);
    return layers_.back().get();
}

// The title decides, not the id. A layer of that title keeps its own id but takes over the
// settings whole, keys included, so an attribute missing in the file arrives as the default, such
// as refscale 1000. A new title gets the largest id plus one: beside "default" with id 0, a
// "Roads" stored as 9 becomes 1.
EShapeLayer* QemEShape::MergeLayer(const EShapeLayer& read)
{
    EShapeLayer* target = nullptr;
    uint32_t largest = 0;
    for (const auto& layer : layers_) {
        if (!target && layer->title == read.title) {
            target = layer.get();
            continue;
        }
        if (layer->title != read.title) largest = std::max(largest, layer->id);
    }
    if (!target) target = CreateLayer(largest + 1, &read.title);
    target->linepack = read.linepack;
    target->fillpack = read.fillpack;
    target->textpack = read.textpack;
    target->pointpack = read.pointpack;
    target->refscale = read.refscale;
    target->status = read.status;
    target->keys = read.keys;
    return target;
}

// Both titles are tried in the overlay's own project before the system project is asked, so even
// the fallback there wins over an exact title in the system project.
RenderParams* QemEShape::FindRenderParams() const
{
    const QString title = GetTitle();
    const QString fallback = QStringLiteral("EShape");
    for (QemMgr* project : {GetProject(), QemMgr::GetSystemProject()}) {
        if (!project) continue;
        if (RenderParams* p = project->FindRenderParamsByTitle(title)) return p;
        if (RenderParams* p = project->FindRenderParamsByTitle(fallback)) return p;
    }
    return nullptr;
}

QemLayer* QemEShape::GetProjectCurLayer() const
{
    QemMgr* project = GetProject();
    return project ? project->GetCurLayer() : nullptr;
}

// Points are converted through degrees with the overlay's old record, so SetRecord must wait until
// they have moved. Without a current layer the frame stays, but geometry is still recomputed and
// groups are still settled.
void QemEShape::FitToProjectFrame()
{
    QemLayer* target = GetProjectCurLayer();
    if (target && !IsSameFrame(target->Rec(), kSameDatum)) {
        // Every kind's defining points move, then their geometry follows
        // (keeping circles, arcs and splines in the old frame would draw
        // them in the wrong place).
        int32_t zone = 0;
        auto move = [&](_FPOINT& p) {
            _FPOINT deg, out;
            // A point that fails either conversion keeps its old coordinates.
            if (DataToDeg(p, deg) && target->DegToData(deg, out, zone)) p = out;
        };
        for (int i = 1; i <= count_; ++i) {
            QemEShapeElm* e = GetElement(i);
            if (!e) continue;
            if (auto* shape = dynamic_cast<QemEShapeShape*>(e)) {
                int n = 0;
                _FPOINT* p = shape->DefiningPoints(&n);
                for (int k = 0; k < n; ++k) move(p[k]);
            } else if (auto* text = dynamic_cast<QemEShapeText*>(e)) {
                move(text->pos);
            } else if (auto* point = dynamic_cast<QemEShapePoint*>(e)) {
                move(point->pos);
            }
        }
    }
    if (target) SetRecord(target->Rec());
    for (int i = 1; i <= count_; ++i) {
        QemEShapeElm* e = GetElement(i);
        if (!e) continue;
        e->Recompute();
        if (auto* group = dynamic_cast<QemEShapeGroup*>(e)) {
            // Runs backwards so that RemoveAt does not shift entries still to be checked. A group
            // listing its own number would lead back to itself when its members are followed.
            for (int k = group->members.GetSize() - 1; k >= 0; --k)
                if (group->members[k] == i) group->members.RemoveAt(k);
            group->ownerId = GetId();
        }
    }
}

// ---- XML ----

int QemEShape::WriteXml(ZuXmlWriter* writer, int a, ZuProgress* progress)
{
    if (!writer) return 0;
    ZuXmlWriter& w = *writer;
    w.Printf(a, u"<QemEShape>");
    w.Printf(a + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    CoordInfo::WriteXml(w, a + 1);
    for (const auto& layer : layers_) layer->WriteXml(w, a + 1);
    bool cancelled = false;
    const unsigned mask = progress ? progress->GetUpdateMask(unsigned(count_)) : 0;
    for (int i = 1; i <= count_; ++i) {
        if (progress && ZuProgress::IsReportRow(unsigned(i), mask) && progress->SetPos(i, count_)) {
            // Ends the element loop, yet the groups, the key list and the closing tag still go
            // out. The 0 returned tells the caller that the document is incomplete.
            cancelled = true;
            break;
        }
        const QemEShapeElm* e = GetElement(i);
        if (e && e->Type != kEShapeGroup) e->WriteXml(w, a + 1);
    }
    // Groups follow because their members are looked up among elements already read. Both loops
    // skip Type 0, so an overlay read back may number its elements differently.
    for (int i = 1; i <= count_; ++i) {
        const QemEShapeElm* e = GetElement(i);
        if (e && e->Type == kEShapeGroup) e->WriteXml(w, a + 1);
    }
    WriteKeyListXml(&w, a + 1);
    w.Printf(a, u"</QemEShape>");
    if (cancelled || (progress && progress->GetCancelled())) return 0;
    return 1;
}

// Answers 1 for a known tag, even when the element is then rejected and dropped, and 0 for an
// unknown one. Elements are added to those already held; nothing is cleared first.
int QemEShape::ReadXmlElement(ZuXmlElement* element, QemBaseParser*)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QStringView name = element->GetNameView();
    if (name.isEmpty()) return 0;
    if (Is(name, u"QemEShape")) {
        SetModified(false);
        return 1;
    }
    if (Is(name, u"Title")) {
        const QString title = ZuXml::ElementString(element);
        SetTitle(&title);
        return 1;
    }
    if (Is(name, u"CoordInfo")) {
        CoordInfo::ReadXml(element);
        return 1;
    }
    if (Is(name, u"EShapeLayer")) {
        EShapeLayer read;
        read.ReadXml(element);
        const EShapeLayer* target = MergeLayer(read);
        readLayerIds_.emplace_back(read.id, target->id);
        return 1;
    }
    if (Is(name, u"QemKeyList")) {
        ReadKeyListXml(element);
        return 1;
    }
    std::unique_ptr<QemEShapeElm> e = MakeForReading(name, GetId());
    if (!e) return 0;
    // Kept before ReadXml, which may overwrite Type from the attribute.
    const int32_t constructed = e->Type;
    if (e->ReadXml(element)) {
        SettleType(*e, constructed);
        // Layers were renumbered as they merged: the element follows its
        // layer to its new id (the first layer of that file id).
        for (const auto& [from, to] : readLayerIds_)
            if (from == e->Layer) {
                e->Layer = to;
                break;
            }
        AddElement(std::move(e));
    }
    return 1;
}

void QemEShape::OnXmlLoaded(QemBaseParser*) { SetModified(false); }

int QemEShape::ReadBinary(CFile* file, int*, ZuProgress* progress)
{
    if (!file) return 0;
    const uint64_t pos = file->GetPosition();
    const uint64_t end = file->GetLength();
    readLayerIds_.clear();
    // The lengths are unsigned: a position past the end must give 0, not a huge difference.
    const int result = LoadXml(file, static_cast<int64_t>(end > pos ? end - pos : 0), progress, nullptr);
    readLayerIds_.clear();
    SetModified(false);
    return result;
}

int QemEShape::WriteBinary(CFile* file, int*, ZuProgress* progress)
{
    if (!file) return 0;
    ZuXmlWriter writer;
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    writer.SetFileName(file->GetFilePath());
    writer.SetFile(file);
    writer.WriteDeclaration();
    const int written = WriteXml(&writer, 0, progress);
    writer.WriteGeneratedComment();
    writer.Flush();
    // Asked after Flush, since buffered text can fail as late as when it reaches the file.
    const bool failed = writer.HasWriteError();
    // The file is the caller's, so the writer lets go of it before it is destroyed.
    writer.SetFile(static_cast<QIODevice*>(nullptr));
    // A cancelled or failed write is not the overlay: it stays modified,
    // and the caller must not keep what was written.
    if (!written || failed) return 0;
    SetModified(false);
    return 1;
}

QByteArray QemEShape::ToXml(ZuProgress* progress)
{
    ZuMemFile memory(nullptr, 0, 4096, true);
    // Goes through WriteBinary, so a successful call also clears the modified flag.
    if (!WriteBinary(&memory, nullptr, progress)) return {};
    // Copies the bytes, since the memory file ends with this function.
    return QByteArray(reinterpret_cast<const char*>(memory.GetBuffer()), qsizetype(memory.GetLength()));
}

int QemEShape::FromXml(const QByteArray& xml)
{
    // Parsed where one copy of the document lies (a read through a file
    // would copy it twice), as ReadBinary reads it.
    QByteArray bytes = xml;
    readLayerIds_.clear();
    QemBaseParser parser(1);
    parser.PushObject(this);
    const int result = parser.ParseBuffer(bytes);
    readLayerIds_.clear();
    SetModified(false);
    return result;
}
