// The elevation project's files: the current binary form (header type 5,
// the 656-byte block, a mesh table and its sections, offsets from where the
// form starts) and the <QemHMeshProject> element.
//
// Every count read from a file is checked against the bytes it needs
// before anything is allocated; a colour-scale or view entry for a slot
// outside 0..255 is read and set aside, so the entries after it are read
// from their own place.

#include <algorithm>
#include <ctime>
#include <new>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

struct ProjectBlock {
    int32_t Size = 656;
    int32_t MeshCount = 0;
    int32_t Compression = 1;
    uint8_t Display = 1;
    uint8_t DisplayValid = 1;
    uint8_t Transparency = 0;
    int32_t Alpha = 0;
    uint32_t TransparentColor = 0xFFFFFF;
    uint8_t Translucency = 0;
    uint8_t TranslucencyValid = 1;

    static constexpr int kSize = 656;
    static constexpr int kDescAt = 272;
};
constexpr QemField kProjectBlockFields[] = {
    QemF<&ProjectBlock::Size>("Size", 0),
    QemF<&ProjectBlock::MeshCount>("MeshCount", 4),
    QemF<&ProjectBlock::Compression>("Compression", 8),
    QemF<&ProjectBlock::Display>("Display", 12),
    QemF<&ProjectBlock::DisplayValid>("DisplayValid", 13),
    QemF<&ProjectBlock::Transparency>("Transparency", 14),
    QemF<&ProjectBlock::Alpha>("Alpha", 16),
    QemF<&ProjectBlock::TransparentColor>("TransparentColor", 20),
    QemF<&ProjectBlock::Translucency>("Translucency", 24),
    QemF<&ProjectBlock::TranslucencyValid>("TranslucencyValid", 25),
};
constexpr QemLayout<ProjectBlock> kProjectBlockLayout{"HMeshProjectBlock", ProjectBlock::kSize,
                                                      kProjectBlockFields};

enum : int { kTitle = 0, kScales = 2, kViews = 3, kFrame = 4, kMerged = 5, kTiledPaths = 6, kDescCount = 16 };

int Fail(int* code, int value)
{
    QemSetCode(code, value);
    return 0;
}

bool Is(QStringView name, const char* what)
{
    return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// The section's bytes lie inside the file.
bool Inside(CFile* file, uint64_t start, const QemSectionDesc& d)
{
    const uint64_t length = file->GetLength();
    return d.offset >= 0 && d.length >= 0 && start <= length &&
           static_cast<uint64_t>(d.offset) <= length - start &&
           static_cast<uint64_t>(d.length) <= length - start - static_cast<uint64_t>(d.offset);
}

}  // namespace

// ---- writing -------------------------------------------------------------------------

int QemHMeshMgr::WriteBinary(CFile* file, int* code, ZuProgress* progress)
{
    return WriteBinaryEx(file, code, progress, 0);
}

int QemHMeshMgr::WriteBinaryEx(CFile* file, int* code, ZuProgress* progress, int raw)
{
    QemSetCode(code, 0);
    if (!file) return Fail(code, kQemIoWriteError);
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader header(kQemFileMeshProject);
        const QString password = GetPassword();
        header.SetString4(&password);
        if (!header.Write(file)) throw CFileException(CFileException::genericException, -1);
        const uint64_t blockAt = file->GetPosition();
        const int32_t n = GetMeshCount();
        std::vector<uint8_t> block(ProjectBlock::kSize),
            table(static_cast<size_t>(n) * QemSectionDesc::kSize);
        file->Write(block.data(), ProjectBlock::kSize);
        if (n > 0) WriteFileBytes(file, table.data(), static_cast<int64_t>(table.size()));

        QemSectionDesc d[kDescCount];
        const auto begin = [&](QemSectionDesc& s, int32_t count) {
            s.count = count;
            s.offset = static_cast<int64_t>(file->GetPosition() - start);
        };
        const auto end = [&](QemSectionDesc& s) {
            s.length = static_cast<int64_t>(file->GetPosition() - start) - s.offset;
        };
        const QString title = GetTitle();
        WriteStringSection(file, d[kTitle], &title, start, 0);

        const auto filled = [](const auto& slotTable) {
            return static_cast<int32_t>(
                std::count_if(slotTable.begin(), slotTable.end(), [](const auto& s) { return !!s; }));
        };
        uint8_t slot[4];
        begin(d[kScales], filled(scales_));
        for (int i = 0; i < kSlots; ++i) {
            if (!scales_[static_cast<size_t>(i)]) continue;
            QemBytes::PutI32(slot, i);
            file->Write(slot, 4);
            if (!scales_[static_cast<size_t>(i)]->Write(file))
                throw CFileException(CFileException::genericException, -1);
        }
        end(d[kScales]);
        begin(d[kViews], filled(views_));
        for (int i = 0; i < kSlots; ++i) {
            if (!views_[static_cast<size_t>(i)]) continue;
            QemBytes::PutI32(slot, i);
            file->Write(slot, 4);
            if (!views_[static_cast<size_t>(i)]->WriteBlock(file))
                throw CFileException(CFileException::genericException, -1);
        }
        end(d[kViews]);
        uint8_t frame[CoordInfoRecord::kSize];
        Rec().Store(frame);
        begin(d[kFrame], 1);
        file->Write(frame, CoordInfoRecord::kSize);
        end(d[kFrame]);
        if (mergedMesh_) {
            begin(d[kMerged], 1);
            if (!mergedMesh_->WriteBinary(file, 0)) d[kMerged].count = 0;
            end(d[kMerged]);
        }
        if (!tiled_.empty()) {
            const auto count = static_cast<int32_t>(tiled_.size());
            begin(d[kTiledPaths], count);
            const uint64_t pathTableAt = file->GetPosition();
            std::vector<uint8_t> paths(static_cast<size_t>(count) * QemSectionDesc::kSize);
            WriteFileBytes(file, paths.data(), static_cast<int64_t>(paths.size()));
            for (int32_t i = 0; i < count; ++i) {
                QemSectionDesc p;
                const QString path = tiled_[static_cast<size_t>(i)]->QemBase::GetPathName();
                WriteStringSection(file, p, &path, start, 0);
                p.Store(paths.data() + static_cast<size_t>(i) * QemSectionDesc::kSize);
            }
            WriteBack(file, pathTableAt, paths.data(), static_cast<unsigned>(paths.size()));
            end(d[kTiledPaths]);
        }
        const bool store = raw || Compression == 0;
        for (int32_t i = 0; i < n; ++i) {
            QemSectionDesc entry;
            begin(entry, 1);
            if (!meshes_[static_cast<size_t>(i)]->WriteBinary(file, store ? 1 : 0)) entry.count = 0;
            end(entry);
            entry.Store(table.data() + static_cast<size_t>(i) * QemSectionDesc::kSize);
            if (progress) progress->SetPos(i + 1, n);
        }

        ProjectBlock b;
        b.MeshCount = n;
        b.Compression = Compression;
        b.Display = static_cast<uint8_t>(Display);
        b.Transparency = static_cast<uint8_t>(TransparencySwitch);
        b.Alpha = Alpha;
        b.TransparentColor = TransparentColor;
        b.Translucency = static_cast<uint8_t>(TranslucencyMode);
        QemWrite(kProjectBlockLayout, b, block.data());
        for (int k = 0; k < kDescCount; ++k)
            d[k].Store(block.data() + ProjectBlock::kDescAt + k * QemSectionDesc::kSize);
        block.insert(block.end(), table.begin(), table.end());
        WriteBack(file, blockAt, block.data(), static_cast<unsigned>(block.size()));
    } catch (...) {
        return QemWriteFailure(code);
    }
    SetModified(false);
    return 1;
}

// ---- reading -------------------------------------------------------------------------

int QemHMeshMgr::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    ProgressLevelScope quiet(0);
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader header;
        if (!header.Read(file, nullptr) || header.type != kQemFileMeshProject || header.version < 0x600)
            return Fail(code, kQemIoBadVersion);
        uint8_t bytes[ProjectBlock::kSize];
        if (ReadFileBytes(file, bytes, ProjectBlock::kSize) != ProjectBlock::kSize)
            return Fail(code, kQemIoReadError);
        if (QemBytes::GetI32(bytes) != ProjectBlock::kSize) return Fail(code, kQemIoDamaged);
        ProjectBlock b;
        QemRead(kProjectBlockLayout, bytes, b);
        // The table must fit in what follows the block.
        const uint64_t length = file->GetLength(), here = file->GetPosition();
        if (b.MeshCount < 0 || here > length ||
            static_cast<uint64_t>(b.MeshCount) * QemSectionDesc::kSize > length - here)
            return Fail(code, b.MeshCount < 0 ? kQemIoDamaged : kQemIoReadError);
        std::vector<uint8_t> table(static_cast<size_t>(b.MeshCount) * QemSectionDesc::kSize);
        if (ReadFileBytes(file, table.data(), static_cast<int64_t>(table.size())) !=
            static_cast<int64_t>(table.size()))
            return Fail(code, kQemIoReadError);
        QemSectionDesc d[kDescCount];
        for (int k = 0; k < kDescCount; ++k)
            d[k] = QemSectionDesc::Load(bytes + ProjectBlock::kDescAt + k * QemSectionDesc::kSize);

        QString title;
        ReadStringSection(file, d[kTitle], title, start, 0);
        SetTitle(title);
        const auto readSlots = [&](const QemSectionDesc& s, auto read) {
            if (s.count <= 0 || !Inside(file, start, s)) return;
            file->Seek(static_cast<int64_t>(start) + s.offset, CFile::begin);
            uint8_t slot[4];
            for (int32_t k = 0; k < s.count; ++k) {
                if (ReadFileBytes(file, slot, 4) != 4) return;
                if (!read(QemBytes::GetI32(slot))) return;
            }
        };
        readSlots(d[kScales], [&](int32_t i) {
            auto scale = std::make_unique<HMeshColorScale>();
            if (!scale->Read(file)) return false;
            if (i >= 0 && i < kSlots) SetColorScale(i, std::move(scale));
            return true;
        });
        readSlots(d[kViews], [&](int32_t i) {
            auto view = std::make_unique<H3DParams>();
            if (!view->ReadBlock(file, 0)) return false;
            if (i >= 0 && i < kSlots) SetViewParams(i, std::move(view));
            return true;
        });
        if (d[kFrame].length == CoordInfoRecord::kSize && Inside(file, start, d[kFrame])) {
            uint8_t frame[CoordInfoRecord::kSize];
            file->Seek(static_cast<int64_t>(start) + d[kFrame].offset, CFile::begin);
            if (ReadFileBytes(file, frame, CoordInfoRecord::kSize) == CoordInfoRecord::kSize)
                Rec().Load(frame);
        }
        std::unique_ptr<QemHMesh> merged;
        if (d[kMerged].count == 1 && Inside(file, start, d[kMerged])) {
            file->Seek(static_cast<int64_t>(start) + d[kMerged].offset, CFile::begin);
            auto mesh = std::make_unique<QemHMesh>();
            if (mesh->ReadBinary(file, 1)) merged = std::move(mesh);
        }
        if (d[kTiledPaths].count > 0 && Inside(file, start, d[kTiledPaths]) &&
            int64_t{d[kTiledPaths].count} * QemSectionDesc::kSize <= d[kTiledPaths].length) {
            tiled_.clear();
            std::vector<uint8_t> paths(static_cast<size_t>(d[kTiledPaths].count) * QemSectionDesc::kSize);
            file->Seek(static_cast<int64_t>(start) + d[kTiledPaths].offset, CFile::begin);
            if (ReadFileBytes(file, paths.data(), static_cast<int64_t>(paths.size())) ==
                static_cast<int64_t>(paths.size())) {
                const QString base = file->GetFilePath();
                for (int32_t i = 0; i < d[kTiledPaths].count; ++i) {
                    QString path;
                    ReadStringSection(file,
                                      QemSectionDesc::Load(paths.data() + size_t(i) * QemSectionDesc::kSize),
                                      path, start, 0);
                    if (path.isEmpty()) continue;
                    auto tiled = std::make_unique<QemHWMesh>();
                    if (tiled->Open(ZuPath::LocateFile(path, base))) tiled_.push_back(std::move(tiled));
                }
            }
        }
        for (int32_t i = 0; i < b.MeshCount; ++i) {
            const QemSectionDesc entry =
                QemSectionDesc::Load(table.data() + size_t(i) * QemSectionDesc::kSize);
            if (entry.count != 0 && Inside(file, start, entry)) {
                file->Seek(static_cast<int64_t>(start) + entry.offset, CFile::begin);
                auto mesh = std::make_unique<QemHMesh>();
                // Meshes of another frame type than the first are left out,
                // as the other readers do.
                if (mesh->ReadBinary(file, 1)) AddMesh(mesh);
            }
            if (progress) progress->SetPos(i + 1, b.MeshCount);
        }
        mergedMesh_ = std::move(merged);
        SetModified(false);
        if (!HasMeshes()) return Fail(code, kQemIoDamaged);
        Compression = b.Compression;
        Alpha = b.Alpha;
        TranslucencyMode = b.Translucency;
        if (b.TranslucencyValid == 0 && b.Alpha > 0) TranslucencyMode = 1;
        TransparencySwitch = b.Transparency;
        TransparentColor = b.TransparentColor;
        if (b.DisplayValid == 1) Display = b.Display;
        UpdateFrame();
        SetModified(false);
    } catch (const CFileException&) {
        return Fail(code, kQemIoReadError);
    } catch (const std::bad_alloc&) {
        return Fail(code, kQemIoDamaged);
    }
    QemSetCode(code, 0);
    SetLoadedTime(static_cast<int64_t>(std::time(nullptr)));
    return 1;
}

// ---- XML -----------------------------------------------------------------------------

int QemHMeshMgr::WriteXml(ZuXmlWriter* writer, int level, ZuProgress* /*progress*/)
{
    if (!writer) return 1;
    const int l = level + 1;
    writer->Printf(level, u"<QemHMeshProject>");
    writer->WriteVersionTag(l);
    writer->Printf(l, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    CoordInfo::WriteXml(*writer, l);
    for (const auto& mesh : meshes_) mesh->WriteXml(writer, l);
    writer->Printf(level, u"</QemHMeshProject>\r\n");
    return 1;
}

int QemHMeshMgr::ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QStringView name = element->GetNameView();
    if (Is(name, "QemHMeshProject")) {
        OnXmlLoaded(parser);
        return 1;
    }
    if (!parser || !parser->IsInsideElement(u"QemHMeshProject", 1)) return 0;
    if (Is(name, "Title")) {
        const bool wasModified = IsModified();
        SetTitle(ZuXml::ElementString(element));
        SetModified(wasModified);
        return 1;
    }
    if (Is(name, "CoordInfo")) {
        CoordInfo::ReadXml(element);
        Recalc();
        return 1;
    }
    if (Is(name, "QemHMesh")) {
        auto mesh = std::make_unique<QemHMesh>();
        if (mesh->ReadXml(element, parser)) AddMesh(mesh);
        return 1;
    }
    return 0;
}

void QemHMeshMgr::OnXmlChildBegin(ZuXmlElement*, QemBaseParser*) {}

void QemHMeshMgr::OnXmlChildEnd(ZuXmlElement*, QemBaseParser*) {}

void QemHMeshMgr::OnXmlLoaded(QemBaseParser*)
{
    SetModified(false);
    UpdateFrame();
}
