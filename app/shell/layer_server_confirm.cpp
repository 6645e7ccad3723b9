/*
 * Asks the user before a server named by a file is contacted and remembers the answer in two sets,
 * one for allowed and one for refused servers. Both classes take the same path: form a key for the
 * server, look it up in the sets, and ask only when it is in neither. An answer other than IDYES
 * is kept as a refusal. An empty ask_ refuses an unknown server without recording it.
 */
#include "app/shell/layer_server_confirm.h"

#include <QtCore/QUrl>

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

ShellAddressConfirm::ShellAddressConfirm()
    : ask_(
          [](const QString& text) { return KivMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2); })
{
}

QString ShellAddressConfirm::QuestionText(const QString& address)
{
    return QStringLiteral(
               "開いたファイルは次のアドレスからの読み込みを指定しています。\r\n%1\r\n"
               "このサーバーに接続しますか?")
        .arg(address);
}

bool ShellAddressConfirm::Confirm(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty()) return false;
    // The port is always written out: an https address without one gets 443, another scheme 80.
    // compare() gives 0 on a match, hence the order of the two.
    const QString key = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':' +
                        QString::number(url.port(
                            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) ? 80 : 443));
    if (allowed_.contains(key)) return true;
    if (refused_.contains(key) || !ask_) return false;
    const bool yes = ask_(QuestionText(address)) == IDYES;
    (yes ? allowed_ : refused_).insert(key);
    return yes;
}
