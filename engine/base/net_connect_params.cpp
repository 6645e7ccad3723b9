/*
 * Stores the settings that say where a project's files are fetched from, as a 304-byte head
 * followed by text sections, and fetches files through the transport those settings select.
 * OpenFile is the main entry: it checks that the address may be contacted, then hands over to the
 * request service, the plain HTTP client or the data server, in that order. The transports come
 * from one process-wide set, which must be installed before a fetch can succeed. All three paths
 * end in Rewound, so the caller gets a non-empty file at its start, or null.
 */
#include "engine/base/net_connect_params.h"

#include <array>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"
#include "util/core/zu_log.h"

using namespace QemBytes;

namespace {

NetSourceServices& Services()
{
    // Built on the first call, so installing clients does not depend on the order in which static
    // objects are initialised.
    static NetSourceServices services;
    return services;
}

// Byte offsets within the head, whose first four bytes hold its own size. The descriptors start at
// 48 and run to its end: 48 + 16 * 16 = 304.
constexpr int kPortAt = 16;
constexpr int kFlagsAt = 20;
constexpr int kModeAt = 24;
constexpr int kDescAt = 48;
constexpr int kDescCount = 16;
// What the data server expects in the headers of a project-file fetch.
constexpr uint32_t kTcpSignature = 0x4B495632;  // "KIV2"

// The order here is part of the file format: text i belongs to descriptor i for both WriteBlock
// and ReadBlock, so moving an entry would make stored blocks load into the wrong fields.
std::array<QString*, NetConnectParams::kTextCount> Texts(NetConnectParams& p)
{
    return {&p.referencePath, &p.serverHost, &p.serverKey, &p.serviceAddress,
            &p.user,          &p.password,   &p.extraText};
}

// A fetched file counts only when it holds something; it is rewound.
std::unique_ptr<CFile> Rewound(std::unique_ptr<CFile> file)
{
    if (!file || file->GetLength() == 0) return nullptr;
    file->SeekToBegin();
    return file;
}

}  // namespace

void SetNetSourceServices(const NetSourceServices& services) { Services() = services; }

NetSourceServices GetNetSourceServices() { return Services(); }

int NetConnectParams::WriteBlock(CFile* file)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    // A zeroed head goes out first to reserve its place. The descriptors are known only once the
    // texts behind it are written, so the real head is written back over it at the end.
    uint8_t head[kBlockSize] = {};
    file->Write(head, kBlockSize);
    std::array<QemSectionDesc16, kDescCount> descs{};
    const auto texts = Texts(*this);
    for (size_t i = 0; i < texts.size(); ++i)
        WriteStringSection16(file, descs[i], texts[i], start, kQemSectionScrambled);
    PutI32(head, kBlockSize);
    PutI32(head + kPortAt, serverPort);
    PutI32(head + kFlagsAt, flags);
    PutI32(head + kModeAt, requestMode);
    for (size_t i = 0; i < descs.size(); ++i) descs[i].Store(head + kDescAt + 16 * i);
    WriteBack(file, start, head, kBlockSize);
    return 1;
}

int NetConnectParams::ReadBlock(CFile* file, int64_t)
{
    if (!file) return 0;
    uint8_t head[kBlockSize];
    uint64_t start = 0;
    try {
        start = file->GetPosition();
        if (file->Read(head, kBlockSize) != kBlockSize) return 0;
    } catch (const CFileException&) {
        return 0;
    }
    // Up to here no field has been changed, so a short, unreadable or mis-sized block leaves the
    // object as it was.
    if (GetI32(head) != kBlockSize) return 0;
    serverPort = GetI32(head + kPortAt);
    flags = GetI32(head + kFlagsAt);
    requestMode = GetI32(head + kModeAt);
    const auto texts = Texts(*this);
    for (size_t i = 0; i < texts.size(); ++i)
        ReadStringSection16Ex(file, QemSectionDesc16::Load(head + kDescAt + 16 * i), *texts[i], start,
                              kQemSectionScrambled);
    return 1;
}

QString NetConnectParams::MakeCommandUrl(const QString& serviceAddress)
{
    const qsizetype slash = serviceAddress.lastIndexOf(QLatin1Char('/'));
    // Covers both no slash (-1) and a slash at index 0. Otherwise the last segment is replaced:
    // "svc/login.aspx" has its slash at 3, keeps "svc/" and becomes "svc/command.ashx".
    if (slash < 1) return serviceAddress;
    return serviceAddress.left(slash + 1) + QStringLiteral("command.ashx");
}

QByteArray NetConnectParams::MakeTcpRequest(const QString& path)
{
    QByteArray block(kTcpRequestSize, '\0');
    const qsizetype n = std::min<qsizetype>(path.size(), kTcpPathChars);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        for (const int at : {0, 768}) {
            // Low byte first: U+6D77 is stored as 77 6D. With at most 384 units of two bytes, the
            // first copy ends at byte 768, just where the second begins.
            block[at + 2 * i] = static_cast<char>(u & 0xFF);
            block[at + 2 * i + 1] = static_cast<char>(u >> 8);
        }
    }
    return block;
}

std::unique_ptr<CFile> NetConnectParams::OpenFile(const QString* path, int openFlags, ZuProgress* progress)
{
    const QString& name = path ? *path : referencePath;
    // Any project file may name a data server: none is contacted that the
    // user refused.
    const QString address = IsHttpRequest() || IsHttpClient()
                                ? serviceAddress
                                : QStringLiteral("tcp://%1:%2").arg(serverHost).arg(serverPort);
    // Asked before a session is made or a transport called. Without a source there is no real
    // address to ask about, so the question is skipped.
    if (HasSource() && !ZuFile::MayContact(address)) return nullptr;
    if (IsHttpRequest()) {
        // Made on the first fetch and then kept. Copies taken afterwards share this client; a copy
        // taken earlier makes its own.
        if (!http_ && Services().makeSession) http_ = Services().makeSession();
        return GetDataByHttpRequest(name, openFlags, progress);
    }
    if (IsHttpClient()) return ReadByHttpClient(name, openFlags | 1, progress);
    if (IsTcpSource()) return ReadByTcp(name, openFlags, progress);
    return nullptr;
}

int NetConnectParams::_Login()
{
    if (!http_) return 0;
    // One login serves all later fetches through this client, including those of copies that share
    // it.
    if (http_->HasLogin()) return 1;
    if (!http_->GetSession(serviceAddress)) {
        lastError_ = kErrorNoSession;
        return 0;
    }
    switch (http_->Login(MakeCommandUrl(serviceAddress), user, password)) {
        case 1:
            lastError_ = kErrorNone;
            return 1;
        case -1:
            lastError_ = kErrorLoginRefused;
            break;
        case -2:
            lastError_ = kErrorLogin2;
            break;
        case -3:
            lastError_ = kErrorLogin3;
            break;
        case 999:
        case -999:
            lastError_ = kErrorLogin999;
            break;
        default:
            lastError_ = kErrorLoginOther;
            break;
    }
    return 0;
}

std::unique_ptr<CFile> NetConnectParams::GetDataByHttpRequest(const QString& path, int openFlags,
                                                              ZuProgress* progress)
{
    lastError_ = kErrorNone;
    if (!IsHttpRequest()) {
        ZuLog::Print("NetConnectParams::GetDataByHttpRequest lpPathName=<%s> IsHttpRequest() failed", path);
        return nullptr;
    }
    // lastError_ stays kErrorNone on this path; only the log tells why nothing came back.
    if (!http_ || path.isEmpty()) {
        ZuLog::Print("NetConnectParams::GetDataByHttpRequest lpPathName=<%s> m_pHttp == NULL", path);
        return nullptr;
    }
    if (!_Login()) {
        ZuLog::Print("NetConnectParams::GetDataByHttpRequest lpPathName=<%s> _Login()  failed", path);
        return nullptr;
    }
    // The flag bits switch features off: 0x20 clears the encrypted argument and 0x10 the
    // compressed one, so flags of 0 ask for both.
    std::unique_ptr<CFile> file = Rewound(http_->GetFile(MakeCommandUrl(serviceAddress), path, referencePath,
                                                         !(openFlags & 0x20), !(openFlags & 0x10), progress));
    if (!file) lastError_ = kErrorNoFile;
    return file;
}

std::unique_ptr<CFile> NetConnectParams::ReadByHttpClient(const QString& path, int openFlags,
                                                          ZuProgress* progress)
{
    if (!IsHttpClient() || path.isEmpty() || !Services().readFile) return nullptr;
    return Rewound(Services().readFile(*this, path, openFlags, progress));
}

std::unique_ptr<CFile> NetConnectParams::ReadByTcp(const QString& path, int openFlags, ZuProgress* progress)
{
    // "$" names the server's own files; a project never fetches those.
    if (path.isEmpty() || !IsTcpSource() || path.contains(QLatin1Char('$'))) return nullptr;
    // IsTcpSource only checks that the port is not zero, so the range is tested before the cast:
    // 70000 would otherwise wrap to 4464.
    if (serverPort < 1 || serverPort > 65535 || !Services().tcpRequest) return nullptr;
    QByteArray reply;
    if (!Services().tcpRequest(serverHost, static_cast<uint16_t>(serverPort), &reply, serverKey,
                               kTcpRequestKind, MakeTcpRequest(path), nullptr, progress, openFlags & 1,
                               kTcpSignature))
        return nullptr;
    // A private temporary file, or memory when none can be made.
    std::unique_ptr<CFile> file = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    try {
        file->Write(reply.constData(), static_cast<unsigned>(reply.size()));
    } catch (const CFileException&) {
        return nullptr;
    }
    // A successful exchange with an empty reply still gives null, because Rewound rejects a file
    // of length 0.
    return Rewound(std::move(file));
}
