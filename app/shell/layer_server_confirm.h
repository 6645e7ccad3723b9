#pragma once
// The user's say on a layer server that a layer file names and the
// settings (SystemEnvMgr/LayerServers) do not list: a question box before
// the first connection, its answer kept for the rest of the run so a chart
// with many server layers asks once per server.

#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>

#include "engine/layer/layer_services.h"

class ShellLayerServer : public QemLayerServer {
public:
    // The question box: the text in, IDYES or another answer out.
    using Ask = std::function<int(const QString& text)>;

    ShellLayerServer();
    explicit ShellLayerServer(Ask ask) : ask_(std::move(ask)) {}

    bool ConfirmServer(const QString& host, int32_t port, const QString& layerName) override;

    static QString QuestionText(const QString& host, int32_t port, const QString& layerName);

private:
    static QString Key(const QString& host, int32_t port);

    Ask ask_;
    QSet<QString> allowed_;
    QSet<QString> refused_;
};

// The same say on an internet address that a file names (a picture's
// image, a linked file): one question per server (scheme, host and port)
// before the first download, the answer kept for the rest of the run.
class ShellAddressConfirm {
public:
    using Ask = ShellLayerServer::Ask;

    ShellAddressConfirm();
    explicit ShellAddressConfirm(Ask ask) : ask_(std::move(ask)) {}

    bool Confirm(const QString& address);
    static QString QuestionText(const QString& address);

private:
    Ask ask_;
    QSet<QString> allowed_, refused_;
};
