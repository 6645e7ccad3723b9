// The project's XML form (".qemex", ".pseax", ".fgdex"): the <QemProject>
// frame around the elements its children write and read themselves, the
// folder trees, the current display mode, the encoded script, print layouts
// and background projects.
#include <deque>
#include <memory>

#include <QtCore/QLoggingCategory>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bookmark.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_binary_codec.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

Q_LOGGING_CATEGORY(lcProjectXml, "kiv.project.xml")

namespace {

constexpr int kAll = QemFolder<QemBase>::kWholeTree;
constexpr int kThumbnail = 18;
constexpr int kHMesh = 15;
constexpr int kTin = 17;

bool Is(QStringView name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The option's value, restored when the block ends.
class OptionScope {
public:
    OptionScope(ZuXmlWriter* writer, const QString& name, uint32_t value)
        : writer_(writer), name_(name), was_(writer->FindNameId(name))
    {
        writer_->SetNameId(name_, value);
    }
    ~OptionScope() { writer_->SetNameId(name_, was_); }
    OptionScope(const OptionScope&) = delete;
    OptionScope& operator=(const OptionScope&) = delete;

private:
    ZuXmlWriter* writer_;
    QString name_;
    uint32_t was_;
};

class DepthScope {
public:
    explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
    ~DepthScope() { --depth_; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int& depth_;
};

QString Setting(const char* key, const char* fallback)
{
    const QString value =
        ZuProfile::GetString(QStringLiteral("ProjectXml"), QLatin1String(key), QLatin1String(fallback));
    return value.isEmpty() ? QLatin1String(fallback) : value;
}

QByteArray Utf16Bytes(const QString& text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        out[i * 2] = static_cast<char>(u & 0xFF);
        out[i * 2 + 1] = static_cast<char>(u >> 8);
    }
    return out;
}

QString FromUtf16Bytes(const QByteArray& bytes)
{
    QString out(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i * 2]) |
                                             (static_cast<uint8_t>(bytes[i * 2 + 1]) << 8)));
    return out;
}

QString DecodeCredential(const QString& text, int times)
{
    if (text.isEmpty()) return {};
    ZuBinaryCodec codec;
    codec.SetKey(QemProjectIo::XmlLoginKey10());
    QByteArray bytes = codec.Decode(text);
    if (times == 2) {
        ZuBinaryCodec inner;
        inner.SetKey(QemProjectIo::XmlLoginKey5());
        bytes = inner.Decode(FromUtf16Bytes(bytes));
    }
    return FromUtf16Bytes(bytes);
}

const ZuXmlElement* ChildElement(const ZuXmlElement* e, int i)
{
    const ZuXmlNode* node = e->GetChild(i);
    return node && node->GetObjectType() == ZUXML_ELEMENT ? static_cast<const ZuXmlElement*>(node) : nullptr;
}

template <class T>
void WriteFolderTreeXml(ZuXmlWriter* writer, int level, QemFolder<T>* folder, const QString& rootName,
                        const QString& subName, const QString& itemName)
{
    const QString& name = folder->GetParent() ? subName : rootName;
    writer->Printf(level, u"<%s Title=\"%s\" Items=\"%d\" Childs=\"%d\">", name,
                   ZuXml::Escape(folder->GetTitle(), true), static_cast<int>(folder->Items().size()),
                   folder->GetChildCount());
    for (int i = 0; i < folder->GetChildCount(); ++i)
        WriteFolderTreeXml(writer, level + 1, folder->GetChildFolder(i, 1), rootName, subName, itemName);
    int index = 0;
    for (T* item : folder->Items())
        writer->Printf(level + 1, u"<%s Index=\"%d\">%s</%s>", itemName, index++,
                       ZuXml::Escape(item->GetTitle(), true), itemName);
    writer->Printf(level, u"</%s>", name);
}

// Items are handed out by count in depth-first order, the writer's order.
template <class T>
void ReadFolderTreeXml(const ZuXmlElement* element, QemFolder<T>* folder, std::deque<T*>& list,
                       const char* subName, int depth)
{
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = element->GetAttribute(i);
        if (Is(a->GetName(), "Title")) {
            folder->SetTitle(ZuXml::AttrString(a));
        } else if (Is(a->GetName(), "Items")) {
            for (int n = ZuXml::AttrInt(a); n > 0 && !list.empty(); --n) {
                T* item = list.front();
                list.pop_front();
                if (!folder->Add(item)) delete item;
            }
        }
    }
    if (depth >= QemFolder<T>::kMaxTreeDepth) return;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlElement* child = ChildElement(element, i);
        if (!child || !Is(child->GetName(), subName)) continue;
        auto* sub = new QemFolder<T>(0);
        folder->AddFolder(sub);
        ReadFolderTreeXml(child, sub, list, subName, depth + 1);
    }
}

template <class T>
void RebuildFolderTree(const ZuXmlElement* element, QemFolder<T>* root, const char* subName)
{
    std::vector<T*> read;
    root->CollectItems(read);
    for (T* item : read) root->RemoveById(item->GetId(), 0);
    std::deque<T*> list(read.begin(), read.end());
    ReadFolderTreeXml(element, root, list, subName, 0);
    // What the counts leave over stays in the project, in the root folder.
    for (T* item : list)
        if (!root->Add(item)) delete item;
    root->SetModified(0, 1, kAll);
}

// A text the writer stored with WriteCData, without the line break and
// indentation before its closing line that the reader hands back.
QString LongText(const ZuXmlElement* element)
{
    QString text;
    ZuXml::ElementLongText(element, text);
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    if (end > 0 && text[end - 1] == u'\n') {
        --end;
        if (end > 0 && text[end - 1] == u'\r') --end;
        text.truncate(end);
    }
    return text;
}

// The scales the project shows its elevation project or network at, which
// the classic form leaves out: one empty element, written when set.
void WriteScaleCtrlXml(ZuXmlWriter* writer, int level, const char16_t* name, const QemScaleCtrl& scale)
{
    if (scale.Ctrl == 0 && scale.MinDenomi == 0 && scale.MaxDenomi == 0) return;
    writer->Printf(level, u"<%s Ctrl=\"%d\" MinDenomi=\"%d\" MaxDenomi=\"%d\"/>", QString::fromUtf16(name),
                   scale.Ctrl, scale.MinDenomi, scale.MaxDenomi);
}

void ReadScaleCtrlXml(const ZuXmlElement* element, QemScaleCtrl& scale)
{
    scale = {};
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = element->GetAttribute(i);
        if (Is(a->GetName(), "Ctrl")) scale.Ctrl = ZuXml::AttrInt(a);
        if (Is(a->GetName(), "MinDenomi")) scale.MinDenomi = ZuXml::AttrInt(a);
        if (Is(a->GetName(), "MaxDenomi")) scale.MaxDenomi = ZuXml::AttrInt(a);
    }
}

// The image of a carried section through the image class; null without it.
std::unique_ptr<QemBase> ImageFromRaw(const QemRawSection& raw)
{
    std::unique_ptr<QemBase> image = QemClassRegistry::Create(QStringLiteral("QemImage"));
    if (!image) return nullptr;
    QByteArray bytes = raw.Data;
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    int code = 0;
    if (!image->ReadBinary(&file, &code, nullptr)) return nullptr;
    return image;
}

}  // namespace

int& QemProjectIo::XmlPictureWriteDepth()
{
    static int depth = 0;
    return depth;
}

QString QemProjectIo::XmlScriptKey() { return Setting("ScriptKey", "QemScript"); }
QString QemProjectIo::XmlLoginKey5() { return Setting("LoginKey5", "QemBk"); }
QString QemProjectIo::XmlLoginKey10() { return Setting("LoginKey10", "QemConnect"); }

QStringList QemMgr::GetXmlLeftOut() const
{
    QStringList out;
    const auto raw = [this](int index) { return rawSections_.count(index) != 0; };
    if (eshape_ || raw(38)) out << QStringLiteral("drawing overlay");
    if (raw(45)) out << QStringLiteral("KML drawing layers");
    if (raw(47)) out << QStringLiteral("GeoJSON drawing layers");
    if (!wmsClients_.empty() || raw(39)) out << QStringLiteral("WMS layers");
    if (!wmtsClients_.empty() || raw(43)) out << QStringLiteral("WMTS layers");
    if (cjbk_ || raw(44)) out << QStringLiteral("tile base map");
    if (bookmarks_ && bookmarks_->GetCount(true) > 0) out << QStringLiteral("bookmarks");
    if (netConnect_) out << QStringLiteral("connection parameters");
    if (!screenOverlays_.empty() || raw(46)) out << QStringLiteral("screen overlays");
    if (indexImage_ == nullptr && raw(11)) out << QStringLiteral("index map (no image class)");
    if (raw(kThumbnail) && !QemClassRegistry::IsRegistered(QStringLiteral("QemImage")))
        out << QStringLiteral("thumbnail (no image class)");
    return out;
}

int QemMgr::SaveXmlFile(const QString& path, int* code, ZuProgress* progress, int flags)
{
    // Saving without them would lose them unseen: the binary form keeps them.
    if (rawSections_.count(kHMesh) || rawSections_.count(kTin)) {
        qCWarning(lcProjectXml,
                  "%s: an elevation project or a network that is not loaded cannot be saved as XML",
                  qUtf8Printable(path));
        if (code) *code = 103;
        return 0;
    }
    for (const QString& part : GetXmlLeftOut())
        qCWarning(lcProjectXml, "%s: the XML form leaves out the %s", qUtf8Printable(path),
                  qUtf8Printable(part));
    return QemBase::SaveXmlFile(path, code, progress, flags);
}

int QemMgr::WriteXml(ZuXmlWriter* writer, int d, ZuProgress* progress)
{
    if (!writer) return 0;
    writer->Printf(d, u"<QemProject>");
    writer->WriteVersionTag(d + 1);
    writer->Printf(d + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    WriteMemoXml(writer, d + 1, GetMemo());

    std::vector<QemLayer*> layers;
    layers_->CollectItems(layers);
    writer->Printf(d + 1, u"<QemLayers CurLayerPos=\"%d\">", GetCurLayerPos());
    for (size_t i = 0; i < layers.size(); ++i) {
        if (progress) progress->SetPos(static_cast<int>(i), static_cast<int>(layers.size()));
        layers[i]->WriteXml(writer, d + 2, nullptr);
    }
    writer->Printf(d + 1, u"</QemLayers>\r\n");
    WriteFolderTreeXml(writer, d + 1, layers_.get(), QStringLiteral("RootLayerFolder"),
                       QStringLiteral("LayerFolder"), QStringLiteral("LayerItem"));

    std::vector<QemDb*> dbs;
    dbs_->CollectItems(dbs);
    writer->Printf(d + 1, u"<QemDbs>");
    for (size_t i = 0; i < dbs.size(); ++i) {
        if (progress) progress->SetPos(static_cast<int>(i), static_cast<int>(dbs.size()));
        dbs[i]->WriteXml(writer, d + 2, nullptr);
    }
    writer->Printf(d + 1, u"</QemDbs>\r\n");
    WriteFolderTreeXml(writer, d + 1, dbs_.get(), QStringLiteral("RootDbFolder"), QStringLiteral("DbFolder"),
                       QStringLiteral("DbItem"));

    if (!writer->FindNameId(QStringLiteral("NoRenderParams"))) {
        const OptionScope picture(writer, QStringLiteral("Picture"), 0);
        writer->Printf(d + 1, u"<QemRenderParams>");
        std::vector<RenderParams*> params;
        renderParams_->CollectItems(params);
        for (RenderParams* p : params) p->WriteXml(writer, d + 2, nullptr);
        writer->Printf(d + 1, u"</QemRenderParams>\r\n");
    }
    if (!writer->FindNameId(QStringLiteral("NoDispMode"))) {
        writer->Printf(d + 1, u"<QemDispModes>");
        if (dispMode_) {
            dispMode_->InitFromProject(this, 0);
            dispMode_->WriteXml(writer, d + 2, nullptr);
        }
        std::vector<QemDispMode*> modes;
        dispModes_->CollectItems(modes);
        for (QemDispMode* m : modes) m->WriteXml(writer, d + 2, nullptr);
        writer->Printf(d + 1, u"</QemDispModes>\r\n");
    }
    if (!writer->FindNameId(QStringLiteral("NoSysPal"))) {
        if (RenderParams* palette = GetSystemPalette()) {
            writer->Printf(d + 1, u"<SystemPalette>");
            writer->SetNameId(QStringLiteral("SysPal"), 1);
            palette->WriteXml(writer, d + 2, nullptr);
            writer->SetNameId(QStringLiteral("SysPal"), 0);
            writer->Printf(d + 1, u"</SystemPalette>\r\n");
        }
    }
    if (sysEnv_) sysEnv_->WriteXml(writer, d + 1);
    if (indexImage_) {
        writer->Printf(d + 1, u"<IndexMap>");
        indexImage_->WriteXml(writer, d + 2, nullptr);
        writer->Printf(d + 1, u"</IndexMap>\r\n");
    }
    if (wai_) wai_->WriteXml(writer, d + 1, nullptr);
    if (waLine_) waLine_->WriteXml(writer, d + 1, nullptr);
    if (hmesh_) {
        hmesh_->WriteXml(writer, d + 1, nullptr);
        WriteScaleCtrlXml(writer, d + 1, u"HMeshScaleCtrl", hmeshScale_);
    }

    int& pictureDepth = QemProjectIo::XmlPictureWriteDepth();
    if (GetPictureCount() > 0 && pictureDepth < 5) {
        const DepthScope open(pictureDepth);
        const OptionScope picture(writer, QStringLiteral("Picture"), 1);
        writer->Printf(d + 1, u"<QemPictures>");
        for (int i = 0; i < GetPictureCount(); ++i)
            if (QemPicture* p = GetPicture(i, 1)) p->WriteXml(writer, d + 2, nullptr);
        writer->Printf(d + 1, u"</QemPictures>\r\n");
    }
    if (tin_) {
        tin_->WriteXml(writer, d + 1, nullptr);
        WriteScaleCtrlXml(writer, d + 1, u"TinScaleCtrl", tinScale_);
    }
    if (auto it = rawSections_.find(kThumbnail); it != rawSections_.end()) {
        if (std::unique_ptr<QemBase> thumbnail = ImageFromRaw(it->second)) {
            writer->Printf(d + 1, u"<ThumbnailImage>");
            thumbnail->WriteXml(writer, d + 2, nullptr);
            writer->Printf(d + 1, u"</ThumbnailImage>\r\n");
        }
    }
    if (printInfos_ && printInfos_->GetCount(kAll) > 0) {
        writer->Printf(d + 1, u"<QemPrintInfos>");
        std::vector<QemPrintLayout*> list;
        printInfos_->CollectItems(list);
        for (QemPrintLayout* layout : list) layout->WriteXml(writer, d + 1, nullptr);
        writer->Printf(d + 1, u"</QemPrintInfos>\r\n");
    }
    const QString script = GetScript();
    if (!script.isEmpty()) {
        const int encode = GetScriptScrambled();
        writer->Printf(d + 1, u"<ProjectScript>");
        writer->Printf(d + 2, u"<Script Encode=\"%d\">", encode);
        writer->Printf(d, u"<!--  ***************** ProjectScript Data ******************* -->");
        if (encode) {
            const QByteArray bytes = Utf16Bytes(script);
            writer->WriteBinary(bytes.constData(), static_cast<int>(bytes.size()), 1,
                                QemProjectIo::XmlScriptKey(), 40);
        } else {
            writer->WriteCData(d + 3, script);
        }
        writer->Printf(d, u"<!--  ***************** ProjectScript Data ******************* -->");
        writer->Printf(d + 2, u"</Script>");
        writer->Printf(d + 1, u"</ProjectScript>\r\n");
    }
    int& areaDepth = QemProjectIo::AreaMapWriteDepth();
    if (areaMap_ && areaDepth < QemProjectIo::kMaxAreaMapDepth) {
        const DepthScope open(areaDepth);
        writer->Printf(d + 1, u"<AreaMap>");
        areaMap_->WriteXml(writer, d + 2, nullptr);
        writer->Printf(d + 1, u"</AreaMap>\r\n");
    }
    if (qshape_ && qshape_->GetCount() > 0) qshape_->WriteXml(writer, d + 1, nullptr);
    if (GetBkProjectCount() > 0) {
        writer->Printf(d + 1, u"<BkProjects>");
        for (int i = 0; i < GetBkProjectCount(); ++i) {
            QemMgr* bk = GetBkProject(i);
            if (!bk) continue;
            writer->Printf(d + 2, u"<BkProject>");
            writer->Printf(d + 3, u"<Status>%d</Status>", bk->IsVisible() ? 1 : 0);
            if (bk->HasNetSource()) {
                // No user name or password goes into the file: the connection
                // asks for them.
                const NetConnectParams* source = bk->netConnect_.get();
                writer->Printf(
                    d + 3, u"<HttpConnect Url=\"%s\" UserName=\"\" Password=\"\" HttpOrgPath=\"%s\" />",
                    ZuXml::Escape(source->serviceAddress, true), ZuXml::Escape(source->referencePath, true));
            } else {
                writer->Printf(d + 3, u"<FilePath>%s</FilePath>", ZuXml::Escape(bk->GetPathName(), true));
            }
            writer->Printf(d + 3, u"<BkProjectDispModes>");
            if (bk->dispMode_) {
                bk->dispMode_->InitFromProject(bk, 0);
                bk->dispMode_->WriteXml(writer, d + 4, nullptr);
            }
            std::vector<QemDispMode*> modes;
            bk->dispModes_->CollectItems(modes);
            for (QemDispMode* m : modes) m->WriteXml(writer, d + 5, nullptr);
            writer->Printf(d + 3, u"</BkProjectDispModes>\r\n");
            writer->Printf(d + 2, u"</BkProject>\r\n");
        }
        writer->Printf(d + 1, u"</BkProjects>\r\n");
    }
    writer->Printf(d, u"</QemProject>\r\n");
    return 1;
}

void QemMgr::OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || !parser) return;
    const QString name = element->GetName();
    QemBase* target = nullptr;
    // An element whose class is not here is read by nothing, so that its
    // content is never taken for the project's own.
    const auto sink = [this](const QString& what) {
        qCInfo(lcProjectXml, "%s is not read: its class is not installed", qUtf8Printable(what));
        xmlSink_ = QemBase::CreateObject();
        return xmlSink_.get();
    };
    if (Is(name, "QemLayer")) {
        auto* layer = new QemLayer;
        if (layers_->Add(layer))
            target = layer;
        else
            delete layer;
    } else if (Is(name, "QemDb")) {
        auto* db = new QemDb;
        if (dbs_->Add(db))
            target = db;
        else
            delete db;
    } else if (Is(name, "RenderParams")) {
        auto* params = new RenderParams;
        if (AddRenderParams(params))
            target = params;
        else
            delete params;
    } else if (Is(name, "QemDispMode")) {
        if (parser->IsInsideElement(u"BkProjectDispModes", 1) && xmlBk_) {
            xmlBkModes_.push_back(std::make_unique<QemDispMode>());
            target = xmlBkModes_.back().get();
        } else if (parser->IsInsideElement(u"QemProject", 2)) {
            auto* mode = new QemDispMode;
            if (AddDispMode(mode, 0))
                target = mode;
            else
                delete mode;
        }
    } else if (Is(name, "SystemPalette")) {
        auto* palette = new RenderParams;
        SetSystemPaletteObject(palette);
        target = palette;
    } else if (Is(name, "IndexMap")) {
        if (std::unique_ptr<QemBase> image = QemClassRegistry::Create(QStringLiteral("QemImage"))) {
            target = image.get();
            image->SetProject(this);
            SetIndexImage(std::move(image));
        } else {
            target = sink(name);
        }
    } else if (Is(name, "ThumbnailImage")) {
        xmlThumb_ = QemClassRegistry::Create(QStringLiteral("QemImage"));
        target = xmlThumb_ ? xmlThumb_.get() : sink(name);
    } else if (Is(name, "QemQShape")) {
        auto* shapes = new QemQShape;
        SetQShape(shapes);
        target = shapes;
    } else if (Is(name, "QemPicture")) {
        auto* picture = new QemPicture;
        picture->SetProject(this);
        if (AddPicture(picture))
            target = picture;
        else
            delete picture;
    } else if (Is(name, "AreaMap")) {
        auto* area = new QemMgr(1);
        SetAreaMap(area);
        area->SetProject(this);
        target = area;
    } else if (Is(name, "QemHMeshProject") || Is(name, "QemTin")) {
        const bool mesh = Is(name, "QemHMeshProject");
        std::unique_ptr<QemBase> object =
            QemClassRegistry::Create(mesh ? QStringLiteral("QemHMeshMgr") : QStringLiteral("QemTin"));
        if (object) {
            target = object.get();
            if (mesh)
                SetHMeshMgr(std::move(object));
            else
                SetTin(std::move(object));
        } else {
            target = sink(name);
        }
    } else if (Is(name, "QemWaLine")) {
        target = waLine_.get();
    } else if (Is(name, "QemWai")) {
        target = wai_.get();
    } else if (Is(name, "QemPrintInfo") && parser->IsInsideElement(u"QemPrintInfos", 1)) {
        std::unique_ptr<QemPrintLayout> layout = MakePrintLayout();
        if (layout && printInfos_ && printInfos_->Add(layout.get()))
            target = layout.release();
        else
            target = sink(name);
    } else if (Is(name, "BkProject") && parser->IsInsideElement(u"BkProjects", 1)) {
        xmlBk_ = std::make_unique<QemMgr>(1);
        xmlBkModes_.clear();
    }
    if (target) parser->PushObject(target);
}

int QemMgr::ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QString name = element->GetName();
    const auto inside = [parser](const char16_t* parent) {
        return !parser || parser->IsInsideElement(parent, 1);
    };
    const auto attr = [element](const char* key) {
        return element->FindAttribute(QString::fromLatin1(key), Qt::CaseInsensitive);
    };
    if (Is(name, "QemProject")) {
        OnXmlLoaded(parser);
        return 1;
    }
    if (Is(name, "Title") && inside(u"QemProject")) {
        const QString title = ZuXml::ElementString(element);
        QemBase::SetTitle(&title);
        return 1;
    }
    if (Is(name, "Memo") && inside(u"QemProject")) {
        SetMemo(LongText(element));
        return 1;
    }
    if (Is(name, "QemLayers")) {
        if (const ZuXmlAttribute* a = attr("CurLayerPos")) SetCurLayer(ZuXml::AttrInt(a), 1);
        return 1;
    }
    if (Is(name, "RootLayerFolder")) {
        RebuildFolderTree(element, layers_.get(), "LayerFolder");
        return 1;
    }
    if (Is(name, "RootDbFolder")) {
        RebuildFolderTree(element, dbs_.get(), "DbFolder");
        return 1;
    }
    if (Is(name, "QemRenderParams")) {
        renderParams_->SetModified(0, 0, kAll);
        return 1;
    }
    if (Is(name, "QemDispModes")) {
        if (QemDispMode* first = dispModes_->GetFirst()) {
            RemoveDispMode(first->GetId(), 0, 0);
            CopyDispMode(first);
            delete first;
        }
        dispModes_->SetModified(0, 0, kAll);
        return 1;
    }
    if (Is(name, "HMeshScaleCtrl") && inside(u"QemProject")) {
        ReadScaleCtrlXml(element, hmeshScale_);
        return 1;
    }
    if (Is(name, "TinScaleCtrl") && inside(u"QemProject")) {
        ReadScaleCtrlXml(element, tinScale_);
        return 1;
    }
    if (Is(name, "SystemEnvParams")) {
        if (sysEnv_) sysEnv_->ReadXml(element);
        return 1;
    }
    if (Is(name, "ProjectScript")) {
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const ZuXmlElement* child = ChildElement(element, i);
            if (!child || !Is(child->GetName(), "Script")) continue;
            const ZuXmlAttribute* encode = child->FindAttribute(u"Encode", Qt::CaseInsensitive);
            QString text;
            if (encode && ZuXml::AttrInt(encode) != 0) {
                ZuBinaryCodec codec;
                codec.compress = 1;
                codec.SetKey(QemProjectIo::XmlScriptKey());
                text = FromUtf16Bytes(codec.Decode(ZuXml::ElementString(child)));
            } else {
                text = LongText(child);
            }
            SetScript(&text, GetScriptScrambled());
        }
        return 1;
    }
    if (Is(name, "ThumbnailImage")) {
        if (xmlThumb_) {
            ZuMemFile file;
            if (xmlThumb_->WriteBinary(&file, nullptr, nullptr)) {
                QemRawSection raw;
                raw.Count = 1;
                raw.Data = QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                                      static_cast<qsizetype>(file.GetLength()));
                rawSections_[kThumbnail] = std::move(raw);
            }
            xmlThumb_.reset();
        }
        return 1;
    }
    if (Is(name, "BkProject") && inside(u"BkProjects")) {
        if (xmlBk_) AdoptXmlBkProject(element, parser);
        return 1;
    }
    if (Is(name, "SystemPalette") || Is(name, "QemPictures") || Is(name, "BkProjects") ||
        Is(name, "QemPrintInfos") || Is(name, "IndexMap") || Is(name, "AreaMap"))
        return 1;
    // The objects made for these elements have read them.
    if (Is(name, "QemLayer") || Is(name, "QemDb") || Is(name, "RenderParams") || Is(name, "QemDispMode") ||
        Is(name, "QemPicture") || Is(name, "QemQShape") || Is(name, "QemTin") ||
        Is(name, "QemHMeshProject") || Is(name, "QemWai") || Is(name, "QemWaLine"))
        return 1;
    return 0;
}

void QemMgr::AdoptXmlBkProject(const ZuXmlElement* element, QemBaseParser* parser)
{
    std::unique_ptr<QemMgr> bk = std::move(xmlBk_);
    std::vector<std::unique_ptr<QemDispMode>> modes = std::move(xmlBkModes_);
    xmlBkModes_.clear();
    int status = 1;
    QString path;
    std::unique_ptr<NetConnectParams> source;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlElement* child = ChildElement(element, i);
        if (!child) continue;
        const QString name = child->GetName();
        if (Is(name, "Status")) {
            status = ZuXml::ElementInt(child);
        } else if (Is(name, "FilePath")) {
            path = ZuXml::ElementString(child).trimmed();
        } else if (Is(name, "HttpConnect")) {
            source = std::make_unique<NetConnectParams>();
            const auto value = [child](const char* key) {
                const ZuXmlAttribute* a = child->FindAttribute(QString::fromLatin1(key), Qt::CaseInsensitive);
                return a ? ZuXml::AttrString(a) : QString();
            };
            source->serviceAddress = value("Url");
            // Older files carry these encoded; they serve the connection only
            // and are never written back.
            source->user = DecodeCredential(value("UserName"), 1);
            source->password = DecodeCredential(value("Password"), 2);
            source->referencePath = value("HttpOrgPath");
        }
    }
    // No background project reads background projects of its own.
    int& flag = QemProjectIo::BkListFlag();
    if (flag == 0) {
        ++flag;
        if (source && source->HasSource()) {
            // The source asks the user before it contacts the address.
            if (std::unique_ptr<CFile> in = source->OpenFile(nullptr, 0, nullptr)) {
                int code = 0;
                bk->_Read(in.get(), &code, nullptr, 0xFF7FFFFF);
            }
            *bk->GetNetConnectParams(1) = *source;
        } else if (!path.isEmpty()) {
            const QString xmlPath = parser ? parser->GetFilePath() : QString();
            const QString resolved = ZuPath::LocateFile(path, xmlPath);
            int why = 0;
            int code = 0;
            const bool ok =
                QemProjectIo::LinkedFileLoadable(resolved, why) && bk->Load(resolved, &code, nullptr);
            bk->SetPathName(&resolved);
            if (!ok) bk->SetSuppressModified(1);
        }
        --flag;
    }
    if (!modes.empty()) {
        bk->RemoveAllDispModes(1);
        for (size_t i = 0; i < modes.size(); ++i) {
            if (i == 0) {
                modes[0]->ApplyToProject(bk.get(), 0);
                bk->CopyDispMode(modes[0].get());
            } else if (bk->AddDispMode(modes[i].get(), 0)) {
                (void)modes[i].release();
            }
        }
        bk->GetDispModeFolder()->SetModified(0, 0, kAll);
        bk->GetDispMode()->SetModified(false);
    }
    bk->SetProject(this);
    bk->GetDbFolder()->SetOwnsItems(1, kAll);
    bk->SetVisible(status != 0);
    bk->SetModified(false);
    if (AddBkProject(bk.get())) (void)bk.release();
}

void QemMgr::OnXmlLoaded(QemBaseParser*)
{
    RebuildLayerIdList();
    if (sysPalette_) sysPalette_->SetModified(false);
    xmlSink_.reset();
    xmlThumb_.reset();
    xmlBk_.reset();
    xmlBkModes_.clear();
    // The folders the form carries no tree of are titled after the project,
    // as the binary form's readers leave them.
    const QString title = GetTitle();
    renderParams_->SetTitle(title);
    dispModes_->SetTitle(title);
    pictures_->SetTitle(title);
    if (printInfos_) printInfos_->SetTitle(title);
    bkProjects_->SetTitle(title);
    // Everything read is as the file has it.
    ClearModified();
}
