#pragma once
// Where a project's files come from when it lives on a server: an HTTP
// request service (a command page with a session and a login), a plain
// HTTP client with user and password, or the TCP data server. The project
// owns at most one set, stores it as a block section of its file and opens
// its linked project file and the other files through it.
//
// Every kind fetches through a transport installed at start-up
// (SetNetSourceServices): the engine's start-up installs the data server's
// client (ZuTcp) for the TCP kind, the web services the two HTTP clients.
// Without one a kind fetches nothing, so a reader run on its own (a test,
// a fuzzer) never reaches the network.

#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_block_data.h"

class CFile;
class ZuProgress;

// One client of the HTTP request service; copies of a parameter set share
// it (and its login).
class NetHttpSession {
public:
    virtual ~NetHttpSession() = default;
    virtual bool HasLogin() const = 0;
    // Opens a session with the service; false when it gives none.
    virtual bool GetSession(const QString& serviceAddress) = 0;
    // The service's answer: 1 logged in; -1, -2, -3, 999 or another code.
    virtual int Login(const QString& commandUrl, const QString& user, const QString& password) = 0;
    // The whole file, or null.
    virtual std::unique_ptr<CFile> GetFile(const QString& commandUrl, const QString& path,
                                           const QString& referencePath, bool encrypted, bool compressed,
                                           ZuProgress* progress) = 0;
};

class NetConnectParams;

struct NetSourceServices {
    // A new request-service client; null when there is none.
    std::shared_ptr<NetHttpSession> (*makeSession)() = nullptr;
    // The plain HTTP client: the file at `path` of the parameters' service
    // (address, user, password, reference path and extra text), or null.
    std::unique_ptr<CFile> (*readFile)(const NetConnectParams& params, const QString& path, int flags,
                                       ZuProgress* progress) = nullptr;
    // One exchange with the data server, in the form of ZuTcp::Request.
    int (*tcpRequest)(const QString& host, uint16_t port, QByteArray* data, const QString& name,
                      int requestType, const QByteArray& requestData, int* cancelled, ZuProgress* progress,
                      int32_t value, uint32_t identifier) = nullptr;
};
void SetNetSourceServices(const NetSourceServices& services);
// What is installed, so that a later installer replaces only its own part.
NetSourceServices GetNetSourceServices();

class NetConnectParams : public QemBlockData {
public:
    static constexpr int kBlockSize = 304;
    static constexpr int kTextCount = 7;
    // Flag: the plain HTTP source supplies the whole project.
    static constexpr int32_t kServerComplete = 0x10000;
    // Size of the TCP request block and the data server's request kind.
    static constexpr int kTcpRequestSize = 1792;
    static constexpr int kTcpRequestKind = 259;
    static constexpr int kTcpPathChars = 384;
    // Last errors of the request service.
    enum : int32_t {
        kErrorNone = 0,
        kErrorNoSession = 4096,
        kErrorLoginRefused = 4097,
        kErrorNoFile = 4098,
        kErrorLogin2 = 4113,
        kErrorLogin3 = 4114,
        kErrorLogin999 = 4115,
        kErrorLoginOther = 4116,
    };

    NetConnectParams() = default;
    // Copies share the request-service client.
    NetConnectParams(const NetConnectParams& other) = default;
    NetConnectParams& operator=(const NetConnectParams& other) = default;
    ~NetConnectParams() override = default;

    void Assign(const NetConnectParams& other) { *this = other; }
    std::unique_ptr<NetConnectParams> Clone() const { return std::make_unique<NetConnectParams>(*this); }

    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;

    bool IsHttpRequest() const { return !serviceAddress.isEmpty() && requestMode != 0; }
    bool IsHttpClient() const { return !serviceAddress.isEmpty() && requestMode == 0; }
    bool IsTcpSource() const { return serverPort != 0 && !serverHost.isEmpty(); }
    bool HasSource() const { return IsHttpRequest() || IsHttpClient() || IsTcpSource(); }
    // The source supplies the whole project: nothing is read again from
    // the local file after it.
    bool IsServerComplete() const
    {
        return (IsHttpRequest() && requestMode > 1) || (IsHttpClient() && (flags & kServerComplete));
    }

    // The whole file, positioned at its start and owned by the caller; null
    // on failure. A null path opens the reference path.
    std::unique_ptr<CFile> OpenFile(const QString* path, int flags, ZuProgress* progress);
    std::unique_ptr<CFile> GetDataByHttpRequest(const QString& path, int flags, ZuProgress* progress);
    std::unique_ptr<CFile> ReadByHttpClient(const QString& path, int flags, ZuProgress* progress);
    std::unique_ptr<CFile> ReadByTcp(const QString& path, int flags, ZuProgress* progress);
    int _Login();
    static QString MakeCommandUrl(const QString& serviceAddress);
    // The request block of a TCP fetch: the path (at most kTcpPathChars
    // UTF-16 units) at bytes 0 and 768, the rest zero.
    static QByteArray MakeTcpRequest(const QString& path);

    int32_t GetLastError() const { return lastError_; }
    const NetHttpSession* GetHttp() const { return http_.get(); }

    QString referencePath;
    QString serverHost;
    QString serverKey;
    int32_t serverPort = 0;
    QString serviceAddress;
    QString user;
    QString password;
    QString extraText;
    int32_t flags = 0;
    int32_t requestMode = 0;

private:
    std::shared_ptr<NetHttpSession> http_;
    int32_t lastError_ = 0;
};
