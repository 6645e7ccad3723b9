// Layers kept by a layer server: the read that fills a layer from the
// server's reply, the commit a save sends and the release on destruction.
// A layer file names the server, so only servers the user allowed are
// contacted, and the reply is checked before any of it is read.

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "engine/base/qem_file_header.h"
#include "engine/geo/layer_server_client.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"

namespace {

// One entry of the allowed list: "host", "host:port", "[v6]:port" or "[v6]".
bool EntryMatches(QString entry, const QString& host, int32_t port)
{
    entry = entry.trimmed();
    if (entry.isEmpty()) return false;
    QString name = entry;
    QString portText;
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close < 0) return false;
        name = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) return false;
            portText = rest.mid(1);
        }
    } else if (entry.count(u':') == 1) {
        const qsizetype colon = entry.indexOf(u':');
        name = entry.left(colon);
        portText = entry.mid(colon + 1);
    }
    if (name.compare(host.trimmed(), Qt::CaseInsensitive) != 0) return false;
    if (portText.isEmpty()) return true;
    bool ok = false;
    const int listed = portText.toInt(&ok);
    return ok && listed == port;
}

// A request for the layer: its name as entry 0, the command and this
// computer's and user's names, the parameter in entry 1's offset word.
QByteArray LayerRequest(const QString& name, int32_t command, int32_t parameter)
{
    QByteArray request = LayerServerClient::BuildRequest({}, &name, 0);
    LayerServerClient::StampRequest(request, command);
    LayerServerClient::SetWord(request, LayerServerClient::kParameterAt, parameter);
    return request;
}

// Sets a flag for its life.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

}  // namespace

bool QemLayer::IsLayerServerAllowed(const QString& host, int32_t port, const QString& name)
{
    const QString list =
        ZuProfile::GetString(QStringLiteral("SystemEnvMgr"), QStringLiteral("LayerServers"), QString());
    for (const QString& entry : list.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (EntryMatches(entry, host, port)) return true;
    QemLayerServer* confirm = GetLayerServices().server;
    return confirm && confirm->ConfirmServer(host, port, name);
}

int QemLayer::ReadFromServer(const QString& host, int32_t port, const QString& name, int32_t request,
                             int* code)
{
    if (code) *code = 0;
    if (readingServerReply_) {
        // A server's reply that is itself a reference to a server.
        if (code) *code = kQemIoDamaged;
        return 0;
    }
    if (host.isEmpty() || name.isEmpty() || !IsLayerServerAllowed(host, port, name)) {
        if (code) *code = kQemIoCannotRead;
        return 0;
    }
    QByteArray reply;
    if (LayerServerClient::Exchange(host, port, LayerRequest(name, LayerServerClient::kCommandRead, request),
                                    &reply) != LayerServerClient::kOk)
        return 0;
    if (!ReadServerReply(reply, code)) return 0;
    ServerHost = host;
    ServerLayer = name;
    ServerPort = port;
    ServerState = {LayerServerClient::GetWord(reply, LayerServerClient::kReplyValueAt), 0, 0, 0};
    SetPathName(QString());
    undo_ = 0;
    return 1;
}

int QemLayer::ReadServerReply(const QByteArray& reply, int* code)
{
    if (code) *code = 0;
    int32_t offset = 0;
    int32_t length = 0;
    if (!LayerServerClient::ReplyEntry(reply, 0, &offset, &length)) {
        if (code) *code = kQemIoDamaged;
        return 0;
    }
    // The reader only reads: the memory file never writes into the reply.
    auto* at = reinterpret_cast<uint8_t*>(const_cast<char*>(reply.constData())) + offset;
    ZuMemFile file(at, static_cast<uint64_t>(length), 0, false);
    const FlagScope scope(readingServerReply_);
    return ReadBinary(&file, code, nullptr);
}

int QemLayer::CommitToServer(int32_t parameter)
{
    if (!IsServerHosted()) return 0;
    QByteArray reply;
    if (LayerServerClient::Exchange(ServerHost, ServerPort,
                                    LayerRequest(ServerLayer, LayerServerClient::kCommandCommit, parameter),
                                    &reply) != LayerServerClient::kOk)
        return 0;
    return LayerServerClient::GetWord(reply, LayerServerClient::kAnswerAt);
}

int QemLayer::ReleaseOnServer()
{
    if (!IsServerHosted()) return 0;
    QByteArray reply;
    // Best effort and brief: a destructor must not hold the program up.
    if (LayerServerClient::Exchange(ServerHost, ServerPort,
                                    LayerRequest(ServerLayer, LayerServerClient::kCommandRelease, 0), &reply,
                                    LayerServerClient::BriefOptions()) != LayerServerClient::kOk)
        return 0;
    return LayerServerClient::GetWord(reply, LayerServerClient::kAnswerAt);
}
