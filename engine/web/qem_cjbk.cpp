/*
 * Holds a web map layer's settings and lists, saves and loads them as one binary block, and queues
 * its tile downloads. WriteBinary reserves a zeroed head, appends the sections while noting their
 * offsets, and writes the finished head back last. ReadBinary takes the head first, then follows
 * its descriptors with each read checked against the file length, and keeps track of the furthest
 * byte used, because the local folder text has no descriptor and is looked for there. The fetch
 * trouble methods share a small state that spaces out retries and lets each trouble be told once.
 */
#include "engine/web/qem_cjbk.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "platform/core/win_path.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"

using namespace QemBytes;

namespace {

// The fixed fields of the 684-byte head.
struct CjbkHead {
    // WriteBinary sets neither size nor version, so these defaults are what it stores. ReadBinary
    // refuses a block whose size differs.
    int32_t size = QemCJBK::kHeaderSize;
    int32_t version = QemCJBK::kFormatVersion;
    int32_t mapKind = 0;
    int32_t option7 = 1;
    int32_t option8 = 1;
    int32_t vectorBits = 0;
    ScaleDispControl scale;
    int32_t meshSelection = 0;
    int32_t xyz0 = 0;
    int32_t mapNumber = 0;
    int32_t saboNumber = 0;
    int32_t xyz1 = 0;
    int32_t options[4] = {};
    int32_t localMode = 0;
    int32_t option5 = 0;
    int32_t xyz2[2] = {};
    int32_t selector = 0;
    int32_t band = 0;
    int32_t option6 = 0;
};

// The numbers are byte positions in the stored head, so moving one changes the format. The
// descriptors fill the gap after scale: 44 + 16 * 24 = 428, where meshSelection begins. Bytes 8 to
// 15 and those from 492 on have no field here.
constexpr QemField kCjbkHeadFields[] = {
    QemF<&CjbkHead::size>("size", 0),
    QemF<&CjbkHead::version>("version", 4),
    QemF<&CjbkHead::mapKind>("mapKind", 16),
    QemF<&CjbkHead::option7>("option7", 20),
    QemF<&CjbkHead::option8>("option8", 24),
    QemF<&CjbkHead::vectorBits>("vectorBits", 28),
    QemF<&CjbkHead::scale>("scale", 32, kScaleDispControlFile),
    // 44: sixteen 24-byte section descriptors, written beside the call.
    QemF<&CjbkHead::meshSelection>("meshSelection", 428),
    QemF<&CjbkHead::xyz0>("xyz0", 432),
    QemF<&CjbkHead::mapNumber>("mapNumber", 436),
    QemF<&CjbkHead::saboNumber>("saboNumber", 440),
    QemF<&CjbkHead::xyz1>("xyz1", 444),
    QemF<&CjbkHead::options>("options", 448),
    QemF<&CjbkHead::localMode>("localMode", 464),
    QemF<&CjbkHead::option5>("option5", 468),
    QemF<&CjbkHead::xyz2>("xyz2", 472),
    QemF<&CjbkHead::selector>("selector", 480),
    QemF<&CjbkHead::band>("band", 484),
    QemF<&CjbkHead::option6>("option6", 488),
};
constexpr QemLayout<CjbkHead> kCjbkHead{"QemCJBK", QemCJBK::kHeaderSize, kCjbkHeadFields};

constexpr int kDescAt = 44;
constexpr int kSections = 16;
// A layer set's head is 16 bytes followed by 32 descriptors of 16 bytes: 16 + 32 * 16 = 528.
constexpr int kLayerSetHead = 528;
constexpr int kLayerSetDescs = 32;
// A bit of the stored localMode that exists for the file only: it says that the folder text
// follows the sections. The writer sets it and the reader takes it off again.
constexpr int kLocalFolderFollows = 2;

// ---- writing ----

void PutInt(CFile* f, int32_t v)
{
    uint8_t b[4];
    PutI32(b, v);
    f->Write(b, 4);
}

void PutLong(CFile* f, int64_t v)
{
    uint8_t b[8];
    PutI64(b, v);
    f->Write(b, 8);
}

// The bit pattern is stored as an integer, so the value comes back exactly through In::Double.
void PutDouble(CFile* f, double v) { PutLong(f, std::bit_cast<int64_t>(v)); }

void PutText(CFile* f, const QString& text) { WriteStringData(f, text, 0); }

// High byte first: {1, 2} gives 1 * 256 + 2 = 258. ReadWebSource splits the value again in the
// same order.
int32_t Pair(const uint8_t p[2]) { return int32_t{p[0]} * 256 + p[1]; }

// ---- reading (every read checked against the file) ----

struct In {
    // The file is borrowed and must outlive this reader. `length` is the limit for the checks
    // below, so it has to be set before any Seek or Text.
    CFile* f;
    uint64_t length;

    uint64_t Pos() const { return f->GetPosition(); }
    // A position equal to the length is allowed, since a block may end exactly at the end of the
    // file. An exception from the file becomes a plain false, so callers need no try of their own.
    bool Seek(uint64_t at)
    {
        if (at > length) return false;
        try {
            f->Seek(static_cast<int64_t>(at), CFile::begin);
        } catch (...) {
            return false;
        }
        return true;
    }
    // A short read counts as failure, though the position may have moved by then; callers either
    // stop or seek again.
    bool Bytes(void* out, int64_t n) { return n >= 0 && ReadFileBytes(f, out, n) == n; }
    bool Int(int32_t& v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        v = GetI32(b);
        return true;
    }
    bool Long(int64_t& v)
    {
        uint8_t b[8];
        if (!Bytes(b, 8)) return false;
        v = static_cast<int64_t>(GetU64(b));
        return true;
    }
    bool Double(double& v)
    {
        int64_t bits = 0;
        if (!Long(bits)) return false;
        v = std::bit_cast<double>(bits);
        return true;
    }
    // An int32 count then UTF-16 units. Texts longer than the limit are
    // passed over and left empty; a count that leaves the file is damage.
    bool Text(QString& out)
    {
        out.clear();
        int32_t n = 0;
        if (!Int(n) || n < 0) return false;
        if (n == 0) return true;
        const uint64_t at = Pos();
        // The min keeps the unsigned subtraction from wrapping when the position lies past the
        // length. With 10 bytes left, a count of 6 needs 12 and is refused before any memory is
        // reserved.
        if (uint64_t(n) * 2 > length - std::min(length, at)) return false;
        // Seeking over the units leaves the position at the next field, so the rest of the record
        // still reads correctly. This counts as success, with `out` empty.
        if (n > QemCJBK::kMaxText) return Seek(at + uint64_t(n) * 2);
        QString s;
        s.resize(n);
        if (!Bytes(s.data(), int64_t{n} * 2)) return false;
        out = std::move(s);
        return true;
    }
};

// A string section (16-byte descriptor, offset from `base`) of at most the
// text limit; empty when absent or damaged.
QString SectionText(In& in, const QemSectionDesc16& d, uint64_t base)
{
    // The descriptor's count only screens the section; Text then reads the count stored with the
    // string itself and checks that too.
    if (d.count <= 0 || d.count > QemCJBK::kMaxText || d.offset <= 0 || !in.Seek(base + uint64_t(d.offset)))
        return QString();
    QString text;
    return in.Text(text) ? text : QString();
}

}  // namespace

// ---- life ----

QemCJBK::QemCJBK()
{
    created_ = QDateTime::currentDateTime();
    cacheDays_ = ZuProfile::GetInt(QStringLiteral("CJBK"), QStringLiteral("CacheDays"), 30);
    // The tile memory cache is shared by all objects, so only the first one constructed sets its
    // limit; later ones skip it.
    static bool first = true;
    if (first) {
        first = false;
        TileMemCache::Get().SetLimit(
            ZuProfile::GetInt(QStringLiteral("CJBK"), QStringLiteral("MemCache"), 4000));
    }
    XyzCatalogue::Get().Build();
    const QString proxy = QStringLiteral("Proxy");
    proxyName_ = ZuProfile::GetString(proxy, QStringLiteral("Name"), QString());
    proxyUser_ = ZuProfile::GetText(proxy, QStringLiteral("UserE"), true,
                                    ZuProfile::GetString(proxy, QStringLiteral("User"), QString()));
    // The password from the desktop's keyring where one runs.
    proxyPassword_ =
        ZuProfile::GetSecret(proxy, QStringLiteral("PasswdE"), true,
                             ZuProfile::GetSecret(proxy, QStringLiteral("Passwd"), false, QString()));
}

QemCJBK::~QemCJBK() { queue_.Flush(); }

// An item counts only when its enabled value is above zero, so a list of items that are all
// switched off gives false.
bool QemCJBK::HasDataSets() const
{
    return std::any_of(kml_.begin(), kml_.end(), [](const KmlLinkItem& k) { return k.enabled > 0; });
}

std::unique_ptr<QemBase> QemCJBK::CreateObject() { return std::make_unique<QemCJBK>(); }

// The copy is made by a round trip through the stored form, so it has just what WriteBinary saves.
// Download queues and fetch trouble start fresh, and the proxy values come from the settings read
// by the constructor, not from this object. A new member must be added to both WriteBinary and
// ReadBinary to reach a clone. Null is returned when either step fails.
std::unique_ptr<QemCJBK> QemCJBK::Clone()
{
    ZuMemFile memory;
    if (!WriteBinary(&memory, nullptr, nullptr)) return nullptr;
    memory.SeekToBegin();
    auto copy = std::make_unique<QemCJBK>();
    if (!copy->ReadBinary(&memory, nullptr, nullptr)) return nullptr;
    return copy;
}

// ---- fields ----

void QemCJBK::SetMapKind(uint8_t kind, int32_t meshSelection, int32_t xyz0, int32_t xyz1)
{
    mapKind_ = kind;
    meshSelection_ = meshSelection;
    xyz_[0] = xyz0;
    xyz_[1] = xyz1;
    SetModified(true);
}

// Which field counts depends on the map kind: the xyz pair for an XYZ kind, the mesh selection for
// the others. SetMapKind stores all of them whatever the kind, so a leftover value in the unused
// field does not count here.
bool QemCJBK::HasSelection() const
{
    if (IsXyzKind()) return xyz_[0] != 0 || xyz_[1] != 0;
    return meshSelection_ != 0;
}

void QemCJBK::SetLocalFolder(const QString& folder, int32_t mode, bool keepFolder)
{
    // With keepFolder the `folder` argument is ignored and only the mode changes. Without it an
    // empty folder switches the local folder off, and the mode passed in is dropped for 0.
    if (keepFolder) {
        localMode_ = mode;
    } else if (!folder.isEmpty()) {
        localMode_ = mode;
        localFolder_ = folder.endsWith(u'\\') ? folder : folder + u'\\';
    } else {
        localMode_ = 0;
        localFolder_.clear();
    }
    SetModified(true);
}

QString QemCJBK::LocalFolderPath() const
{
    return localFolder_.isEmpty() ? QString() : NativePath::Resolve(localFolder_);
}

// The proxy is not part of the stored form, so unlike the setters above this does not mark the
// object as modified.
void QemCJBK::SetProxy(const QString& name, const QString& user, const QString& password)
{
    proxyName_ = name;
    proxyUser_ = user;
    proxyPassword_ = password;
}

DownloadSettings QemCJBK::GetDownloadSettings() const
{
    DownloadSettings s;
    s.proxyName = proxyName_;
    s.proxyUser = proxyUser_;
    s.proxyPassword = proxyPassword_;
    return s;
}

// The proxy settings are gathered at the moment of queuing, so a later SetProxy matters only for
// downloads queued after it.
void QemCJBK::QueueDownload(const QString& url, std::unique_ptr<CFile> stream, const int32_t values[4])
{
    queue_.Queue(url, std::move(stream), values, GetDownloadSettings());
}

void QemCJBK::QueueVectorTile(const QString& url, const QString& key, std::unique_ptr<CFile> stream,
                              const int32_t values[4])
{
    // The key is noted before the download is queued, so it is already there however soon the job
    // ends. Entries go by URL: queuing the same URL again replaces its key.
    vectorPending_[url] = key;
    vectorQueue_.Queue(url, std::move(stream), values, GetDownloadSettings());
}

// ---- fetch trouble ----

namespace {

// A steady clock, so changing the system time neither shortens nor stretches a back-off. Its zero
// point is arbitrary: only compare these values with each other.
int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void QemCJBK::NoteFetchFailure(int status)
{
    // A 404 is an answer about one tile, not trouble with the server, so it starts no back-off.
    // Neither status clears an existing trouble; that takes NoteFetchSuccess.
    if (status == 200 || status == 404) return;
    // Failures of one pass (every tile of the view) are one trouble and
    // one back-off step.
    const int64_t now = MonotonicMs();
    if (fetchFailure_ != 0 && now < retryAtMs_) return;
    // The wait doubles with each failed pass up to kMaxBackOffMs. If firstBackOffMs_ were 1000,
    // the waits would be 1000, 2000, 4000 and so on. The check above keeps twenty failing tiles of
    // one view from doubling it twenty times.
    backOffMs_ = backOffMs_ == 0 ? firstBackOffMs_ : std::min(backOffMs_ * 2, kMaxBackOffMs);
    retryAtMs_ = now + backOffMs_;
    // The same trouble again after a retry is not told again; another
    // reason is.
    if (status != fetchFailure_) fetchTold_ = false;
    fetchFailure_ = status;
}

// One success forgets the whole history, so the next failure starts again at the first wait and is
// told even if its status is the same as before.
void QemCJBK::NoteFetchSuccess()
{
    fetchFailure_ = 0;
    fetchTold_ = false;
    backOffMs_ = 0;
    retryAtMs_ = 0;
}

// Turns false when the wait runs out although the failure stays recorded. That lets a retry
// through, and if the retry fails too, NoteFetchFailure doubles the wait.
bool QemCJBK::IsBackingOff() const { return fetchFailure_ != 0 && MonotonicMs() < retryAtMs_; }

// Hands out each trouble once: the first call after a new failure returns true and sets `status`,
// and further calls return false and leave `status` untouched.
bool QemCJBK::TakeFetchNotice(int& status)
{
    if (fetchFailure_ == 0 || fetchTold_) return false;
    fetchTold_ = true;
    status = fetchFailure_;
    return true;
}

QString FetchFailureText(int status)
{
    switch (status) {
        case kDownloadNameNotResolved:
            return QStringLiteral("ネットワークにつながっていません");
        case kDownloadCannotConnect:
            return QStringLiteral("サーバーに接続できません");
        case kDownloadTimeout:
            return QStringLiteral("サーバーが応答しません");
        case -12045:
            return QStringLiteral("安全な接続ができません");
        case kDownloadAborted:
        case kDownloadCancelled:
            return QStringLiteral("転送が途中で切れました");
        default:
            break;
    }
    // The order matters for what the switch did not catch: 503 is shown as a server error, a
    // negative code such as -5 as communication error 5, and what remains, 0 to 399, as an invalid
    // answer.
    if (status >= 400) return QStringLiteral("サーバーエラー %1").arg(status);
    if (status < 0) return QStringLiteral("通信エラー %1").arg(-status);
    return QStringLiteral("サーバーの応答が不正です(%1)").arg(status);
}

// ---- the stored form ----

int QemCJBK::WriteBinary(CFile* file, int* code, ZuProgress*)
{
    if (code) *code = 0;
    if (!file) return 0;
    try {
        // Section offsets are counted from here and not from the start of the file, so the block
        // can stand anywhere inside a larger file.
        const uint64_t start = file->GetPosition();
        // Zeros hold the place of the head, because the descriptors are known only after the
        // sections have been written.
        std::vector<uint8_t> head(kHeaderSize, 0);
        file->Write(head.data(), kHeaderSize);
        QemSectionDesc desc[kSections];
        auto rel = [&] { return static_cast<int64_t>(file->GetPosition() - start); };

        if (!kml_.empty()) {
            desc[0].count = static_cast<int32_t>(kml_.size());
            desc[0].offset = rel();
            for (const KmlLinkItem& k : kml_) {
                // The record version. ReadBinary expects the fields from kind onwards only at 2 or
                // above.
                PutInt(file, 2);
                PutInt(file, k.enabled);
                PutInt(file, k.opacity);
                PutText(file, k.name);
                PutText(file, k.address);
                PutInt(file, k.kind);
                PutInt(file, k.extra[0]);
                PutInt(file, k.extra[1]);
                PutDouble(file, k.region.x0);
                PutDouble(file, k.region.y0);
                PutDouble(file, k.region.x1);
                PutDouble(file, k.region.y1);
                // ReadBinary takes more than 99 overlays for damage and stops the list there, so
                // the surplus is left out here.
                const int n = static_cast<int>(std::min<size_t>(k.overlays.size(), 99));
                PutInt(file, n);
                if (n > 0) {
                    // Overlay offsets count from the start of this small table, not from the
                    // block. Two overlays of 10 and 20 bytes get 2 * 16 = 32 and 32 + 10 = 42.
                    int64_t offset = int64_t{n} * 16;
                    for (int i = 0; i < n; ++i) {
                        PutInt(file, static_cast<int32_t>(k.overlays[size_t(i)].size()));
                        PutInt(file, 1);
                        PutLong(file, offset);
                        offset += k.overlays[size_t(i)].size();
                    }
                    for (int i = 0; i < n; ++i)
                        WriteFileBytes(file, k.overlays[size_t(i)].constData(), k.overlays[size_t(i)].size());
                }
            }
            desc[0].length = rel() - desc[0].offset;
        }

        // Lists reached through a table of offsets, filled in at the end.
        auto table = [&](QemSectionDesc& d, size_t count, auto&& writeRecord) {
            d.count = static_cast<int32_t>(count);
            d.offset = rel();
            const uint64_t tableAt = file->GetPosition();
            std::vector<uint8_t> offsets(count * 8, 0);
            file->Write(offsets.data(), static_cast<unsigned>(offsets.size()));
            for (size_t i = 0; i < count; ++i) {
                PutI64(&offsets[i * 8], rel());
                writeRecord(i);
            }
            WriteBack(file, tableAt, offsets.data(), static_cast<unsigned>(offsets.size()));
            d.length = rel() - d.offset;
        };

        if (!layerSets_.empty()) {
            table(desc[1], layerSets_.size(), [&](size_t i) {
                const CjbkLayerSet& set = layerSets_[i];
                // Offsets inside a layer set count from its own head, not from the block start;
                // ReadLayerSet adds the same base.
                const uint64_t at = file->GetPosition();
                std::vector<uint8_t> h(kLayerSetHead, 0);
                file->Write(h.data(), kLayerSetHead);
                QemSectionDesc16 d[kLayerSetDescs];
                WriteStringSection16(file, d[0], &set.name, at, 0);
                for (int z = 0; z < CjbkLayerSet::kLevels; ++z) {
                    const QStringList& list = set.levels[size_t(z)];
                    // An empty level writes nothing and keeps its default descriptor. Slot 0 is
                    // the name, so level z uses slot 1 + z.
                    if (list.isEmpty()) continue;
                    const uint64_t listAt = file->GetPosition();
                    std::vector<uint8_t> entries(size_t(list.size()) * 16, 0);
                    file->Write(entries.data(), static_cast<unsigned>(entries.size()));
                    for (qsizetype j = 0; j < list.size(); ++j) {
                        QemSectionDesc16 s;
                        WriteStringSection16(file, s, &list[j], at, 0);
                        s.Store(&entries[size_t(j) * 16]);
                    }
                    WriteBack(file, listAt, entries.data(), static_cast<unsigned>(entries.size()));
                    d[1 + z].count = static_cast<int32_t>(list.size());
                    d[1 + z].offset = static_cast<int64_t>(listAt - at);
                    d[1 + z].length = static_cast<int32_t>(file->GetPosition() - listAt);
                }
                PutI32(&h[0], kLayerSetHead);
                // From version 2 on a level is a list of strings; the reader takes a lower version
                // as a single string per level.
                PutI32(&h[4], 2);
                for (int k = 0; k < kLayerSetDescs; ++k) d[k].Store(&h[16 + 16 * size_t(k)]);
                WriteBack(file, at, h.data(), kLayerSetHead);
            });
        }

        if (!webSources_.empty()) {
            table(desc[2], webSources_.size(), [&](size_t i) {
                const CjbkWebSource& w = webSources_[i];
                PutInt(file, 3);
                PutInt(file, w.visible);
                PutInt(file, w.opacity);
                PutInt(file, w.option);
                PutInt(file, Pair(w.pair1));
                PutInt(file, Pair(w.pair2));
                PutInt(file, w.last);
                // Eight bytes that the reader passes over. With the two pairs and `last` they make
                // up the 20 bytes ReadWebSource takes in one piece: 4 + 4 + 4 + 8.
                PutLong(file, 0);
                PutText(file, w.key);
                PutText(file, w.parameter);
            });
        }

        // Whether the bit is stored depends only on there being a folder to write. The text must
        // come after the last section, since the reader looks for it at the furthest section end.
        int32_t mode = localMode_ & ~kLocalFolderFollows;
        if (!localFolder_.isEmpty()) {
            mode |= kLocalFolderFollows;
            PutText(file, localFolder_);
        }

        CjbkHead h;
        h.mapKind = mapKind_;
        h.option7 = option_[7];
        h.option8 = option_[8];
        h.vectorBits = vectorBits_;
        h.scale = scale_;
        h.meshSelection = meshSelection_;
        h.xyz0 = xyz_[0];
        h.mapNumber = mapNumber_;
        h.saboNumber = saboNumber_;
        h.xyz1 = xyz_[1];
        for (int i = 0; i < 4; ++i) h.options[i] = option_[1 + i];
        h.localMode = mode;
        h.option5 = option_[5];
        h.xyz2[0] = xyz2_[0];
        h.xyz2[1] = xyz2_[1];
        h.selector = xyzSelector_;
        h.band = xyzBand_;
        h.option6 = option_[6];
        QemWrite(kCjbkHead, h, head.data());
        // Stored after the fields, into the gap from 44 to 427 that the field table leaves free.
        // Unused sections are stored with their default descriptors.
        for (int i = 0; i < kSections; ++i) desc[i].Store(&head[kDescAt + 24 * size_t(i)]);
        WriteBack(file, start, head.data(), kHeaderSize);
    } catch (...) {
        if (code) *code = 103;
        return 0;
    }
    SetModified(false);
    return 1;
}

int QemCJBK::ReadBinary(CFile* file, int* code, ZuProgress*)
{
    if (code) *code = 0;
    if (!file) return 0;
    In in{file, 0};
    uint64_t start = 0;
    try {
        in.length = file->GetLength();
        start = file->GetPosition();
    } catch (...) {
        return 0;
    }
    uint8_t head[kHeaderSize];
    // The stored size doubles as the format check. Up to this point no member has been changed;
    // after it the old values are overwritten, and damage in a section shortens a list instead of
    // failing the read.
    if (!in.Bytes(head, kHeaderSize) || GetI32(head) != kHeaderSize) {
        if (code) *code = 1003;
        return 0;
    }
    CjbkHead h;
    QemRead(kCjbkHead, head, h);
    mapKind_ = static_cast<uint8_t>(h.mapKind);
    option_[7] = h.option7;
    option_[8] = h.option8;
    vectorBits_ = static_cast<uint8_t>(h.vectorBits);
    scale_ = h.scale;
    meshSelection_ = h.meshSelection;
    xyz_[0] = h.xyz0;
    xyz_[1] = h.xyz1;
    mapNumber_ = h.mapNumber;
    saboNumber_ = h.saboNumber;
    for (int i = 0; i < 4; ++i) option_[1 + i] = h.options[i];
    localMode_ = h.localMode;
    option_[5] = h.option5;
    xyz2_[0] = h.xyz2[0];
    xyz2_[1] = h.xyz2[1];
    xyzSelector_ = h.selector;
    xyzBand_ = h.band;
    option_[6] = h.option6;

    QemSectionDesc desc[kSections];
    uint64_t end = start + kHeaderSize;
    for (int i = 0; i < kSections; ++i) {
        desc[i] = QemSectionDesc::Load(head + kDescAt + 24 * i);
        // Offset and length are each compared with the file length before they are added, so a
        // damaged huge value cannot overflow the sum. Only the three sections used here can move
        // `end`.
        if (i < 3 && desc[i].count > 0 && desc[i].offset > 0 && desc[i].length > 0 &&
            uint64_t(desc[i].offset) <= in.length && uint64_t(desc[i].length) <= in.length)
            end = std::max(end, start + uint64_t(desc[i].offset) + uint64_t(desc[i].length));
    }
    end = std::min(end, in.length);

    kml_.clear();
    layerSets_.clear();
    webSources_.clear();
    if (desc[0].count > 0 && desc[0].offset > 0 && in.Seek(start + uint64_t(desc[0].offset))) {
        for (int32_t i = 0; i < desc[0].count; ++i) {
            KmlLinkItem k;
            int32_t version = 0;
            // A record that cannot be read ends the list, because the start of the next one is
            // unknown; the items before it are kept.
            if (!in.Int(version) || !in.Int(k.enabled) || !in.Int(k.opacity) || !in.Text(k.name) ||
                !in.Text(k.address))
                break;
            // A version 1 record ends after the address, so the next record follows directly.
            if (version >= 2) {
                int32_t overlays = 0;
                if (!in.Int(k.kind) || !in.Int(k.extra[0]) || !in.Int(k.extra[1]) ||
                    !in.Double(k.region.x0) || !in.Double(k.region.y0) || !in.Double(k.region.x1) ||
                    !in.Double(k.region.y1) || !in.Int(overlays) || overlays < 0 || overlays > 99)
                    break;
                const uint64_t tableAt = in.Pos();
                uint64_t next = tableAt + uint64_t(overlays) * 16;
                // Once the table is known to fit, tableAt is no greater than the length and the
                // subtractions below cannot wrap.
                bool damaged = next > in.length;
                for (int32_t j = 0; j < overlays && !damaged; ++j) {
                    int32_t bytes = 0, one = 0;
                    int64_t offset = 0;
                    // The bounds are checked before the byte array is made, so a false size cannot
                    // reserve more than the file holds.
                    if (!in.Seek(tableAt + uint64_t(j) * 16) || !in.Int(bytes) || !in.Int(one) ||
                        !in.Long(offset) || bytes < 0 || offset < 0 ||
                        uint64_t(offset) > in.length - tableAt ||
                        uint64_t(bytes) > in.length - tableAt - uint64_t(offset)) {
                        damaged = true;
                        break;
                    }
                    QByteArray overlay(bytes, Qt::Uninitialized);
                    if (!in.Seek(tableAt + uint64_t(offset)) || !in.Bytes(overlay.data(), bytes)) {
                        damaged = true;
                        break;
                    }
                    k.overlays.push_back(std::move(overlay));
                    // Overlays may lie in any order, so the furthest end is kept and the next
                    // record is read from there.
                    next = std::max(next, tableAt + uint64_t(offset) + uint64_t(bytes));
                }
                if (damaged || !in.Seek(next)) break;
            }
            // An item without an address is dropped. This includes an address over the text limit,
            // which Text leaves empty.
            if (!k.address.isEmpty()) kml_.push_back(std::move(k));
        }
        end = std::max(end, std::min(in.length, in.Pos()));
    }

    // A table of int64 offsets from the block start.
    auto offsets = [&](const QemSectionDesc& d) {
        std::vector<uint64_t> out;
        if (d.count <= 0 || d.offset <= 0 || uint64_t(d.count) * 8 > in.length ||
            !in.Seek(start + uint64_t(d.offset)))
            return out;
        for (int32_t i = 0; i < d.count; ++i) {
            int64_t at = 0;
            if (!in.Long(at)) break;
            if (at > 0) out.push_back(start + uint64_t(at));
        }
        return out;
    };
    // Each record needs bytes of its own: a table naming one record over and
    // over reads no more than the bytes could hold.
    int64_t records = int64_t(in.length / kLayerSetHead) + 1;
    // One allowance for the list entries of all layer sets together; ReadLayerSet takes from it by
    // reference. A 1600-byte file allows 101 entries.
    int64_t entries = int64_t(in.length / 16) + 1;
    for (uint64_t at : offsets(desc[1])) {
        if (--records < 0 || entries < 0) break;
        CjbkLayerSet set;
        if (ReadLayerSet(file, at, set, entries)) layerSets_.push_back(std::move(set));
    }
    // The smallest web source takes 24 bytes: four integers and two empty texts of 4 bytes each. A
    // 2400-byte file therefore allows 101 records.
    records = int64_t(in.length / 24) + 1;
    for (uint64_t at : offsets(desc[2])) {
        if (--records < 0) break;
        CjbkWebSource w;
        // ReadWebSource starts at the current position, so the seek has to come first. A damaged
        // source is left out and the next one is still tried.
        if (in.Seek(at) && ReadWebSource(file, w)) webSources_.push_back(std::move(w));
        end = std::max(end, std::min(in.length, in.Pos()));
    }

    if (localMode_ & kLocalFolderFollows) {
        QString folder;
        int32_t n = 0;
        // The count is read ahead to check its range, then the position goes back because Text
        // reads the count itself. If the check fails, `end` stays in front of the text.
        if (in.Seek(end) && in.Int(n) && n >= 1 && n <= kMaxText && in.Seek(end) && in.Text(folder)) {
            localFolder_ = folder;
            end = in.Pos();
        }
        localMode_ &= ~kLocalFolderFollows;
    }
    // Leaves the file just behind the block, so that whatever follows it can be read next.
    in.Seek(end);
    SetModified(false);
    return 1;
}

// Returns 0 for a bad head or when the budget runs out, and the caller then drops the set. A
// damaged level or string only leaves that part out.
int QemCJBK::ReadLayerSet(CFile* file, uint64_t at, CjbkLayerSet& out, int64_t& budget)
{
    In in{file, file->GetLength()};
    uint8_t h[kLayerSetHead];
    if (!in.Seek(at) || !in.Bytes(h, kLayerSetHead) || GetI32(h) != kLayerSetHead) return 0;
    const int32_t version = GetI32(h + 4);
    QemSectionDesc16 d[kLayerSetDescs];
    for (int k = 0; k < kLayerSetDescs; ++k) d[k] = QemSectionDesc16::Load(h + 16 + 16 * k);
    out.name = SectionText(in, d[0], at);
    for (int z = 0; z < CjbkLayerSet::kLevels; ++z) {
        const QemSectionDesc16& list = d[1 + z];
        if (list.count <= 0 || list.offset <= 0) continue;
        // The claimed count is charged before any entry is read, so many descriptors pointing at
        // the same list use up the budget quickly. Once it is negative, the caller's loop stops as
        // well.
        budget -= version < 2 ? 1 : list.count;
        if (budget < 0) return 0;
        if (version < 2) {
            const QString text = SectionText(in, list, at);
            if (!text.isEmpty()) out.levels[size_t(z)].append(text);
            continue;
        }
        const uint64_t listAt = at + uint64_t(list.offset);
        // The size of the list is tested first, so the subtraction on the right cannot wrap and no
        // sum can overflow.
        if (uint64_t(list.count) * 16 > in.length || listAt > in.length - uint64_t(list.count) * 16) continue;
        std::vector<QemSectionDesc16> entries;
        if (!in.Seek(listAt)) continue;
        for (int32_t j = 0; j < list.count; ++j) {
            uint8_t e[16];
            if (!in.Bytes(e, 16)) break;
            entries.push_back(QemSectionDesc16::Load(e));
        }
        // Done after the entries are all loaded, because SectionText moves the file position. A
        // damaged string is appended as an empty one, which keeps the later strings at their
        // index.
        for (const QemSectionDesc16& e : entries) out.levels[size_t(z)].append(SectionText(in, e, at));
    }
    return 1;
}

int QemCJBK::ReadWebSource(CFile* file, CjbkWebSource& out)
{
    In in{file, file->GetLength()};
    int32_t version = 0;
    if (!in.Int(version) || version < 1 || !in.Int(out.visible) || !in.Int(out.opacity) ||
        !in.Int(out.option))
        return 0;
    // The reverse of Pair: 258 becomes {1, 2}. Higher bits of the value are ignored.
    auto unpack = [](int32_t v, uint8_t p[2]) {
        p[0] = static_cast<uint8_t>((v >> 8) & 0xFF);
        p[1] = static_cast<uint8_t>(v & 0xFF);
    };
    if (version >= 3) {
        uint8_t b[20];
        if (!in.Bytes(b, 20)) return 0;
        unpack(GetI32(b), out.pair1);
        unpack(GetI32(b + 4), out.pair2);
        // Version 2 stores only the first pair and version 1 none; what is not stored keeps the
        // value `out` came with.
        out.last = GetI32(b + 8);
    } else if (version == 2) {
        int32_t first = 0;
        if (!in.Int(first)) return 0;
        unpack(first, out.pair1);
    }
    // Both texts must be readable, but either may be empty.
    return in.Text(out.key) && in.Text(out.parameter) ? 1 : 0;
}
