#include "app/shell/layer_server_confirm.h"

#include "app/shell/kiv_message_box.h"

ShellLayerServer::ShellLayerServer()
    : ask_(
          [](const QString& text) { return KivMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2); })
{
}

QString ShellLayerServer::Key(const QString& host, int32_t port)
{
    return host.toLower() + u':' + QString::number(port);
}

QString ShellLayerServer::QuestionText(const QString& host, int32_t port, const QString& layerName)
{
    return QStringLiteral(
               "レイヤー「%1」はサーバー %2:%3 から読み込むよう指定されています。\r\n"
               "このサーバーは設定に登録されていません。接続しますか?")
        .arg(layerName, host, QString::number(port));
}

bool ShellLayerServer::ConfirmServer(const QString& host, int32_t port, const QString& layerName)
{
    const QString key = Key(host, port);
    if (allowed_.contains(key)) return true;
    if (refused_.contains(key) || !ask_) return false;
    const bool yes = ask_(QuestionText(host, port, layerName)) == IDYES;
    (yes ? allowed_ : refused_).insert(key);
    return yes;
}
