#include "app/shell/layer_server_confirm.h"

#include <gtest/gtest.h>

#include "app/shell/kiv_message_box.h"

namespace {

TEST(ShellLayerServer, AsksOncePerServerAndKeepsTheAnswer)
{
    QStringList asked;
    int answer = IDYES;
    ShellLayerServer confirm([&](const QString& text) {
        asked << text;
        return answer;
    });
    EXPECT_TRUE(confirm.ConfirmServer(QStringLiteral("charts.example"), 5001, QStringLiteral("港湾")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("charts.example:5001")));
    EXPECT_TRUE(asked[0].contains(QStringLiteral("港湾")));
    // The same server (host names without case) is not asked again.
    EXPECT_TRUE(confirm.ConfirmServer(QStringLiteral("CHARTS.example"), 5001, QStringLiteral("灯台")));
    EXPECT_EQ(asked.size(), 1);
    // Another port is another server; a refusal is kept as well.
    answer = IDNO;
    EXPECT_FALSE(confirm.ConfirmServer(QStringLiteral("charts.example"), 5002, QStringLiteral("港湾")));
    answer = IDYES;
    EXPECT_FALSE(confirm.ConfirmServer(QStringLiteral("charts.example"), 5002, QStringLiteral("港湾")));
    EXPECT_EQ(asked.size(), 2);
    // Without a way to ask, no unlisted server is contacted.
    ShellLayerServer silent(nullptr);
    EXPECT_FALSE(silent.ConfirmServer(QStringLiteral("charts.example"), 5001, QStringLiteral("港湾")));
}

}  // namespace

namespace {

TEST(ShellAddressConfirm, AsksOncePerServerOfAnAddress)
{
    QStringList asked;
    int answer = IDYES;
    ShellAddressConfirm confirm([&](const QString& text) {
        asked << text;
        return answer;
    });
    EXPECT_TRUE(confirm.Confirm(QStringLiteral("https://tiles.example/a/1.png")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("https://tiles.example/a/1.png")));
    // Another file of that server is not asked again; port 443 is https's own.
    EXPECT_TRUE(confirm.Confirm(QStringLiteral("https://TILES.example:443/b.png")));
    EXPECT_EQ(asked.size(), 1);
    // Plain http on the same host is another server; a refusal is kept.
    answer = IDNO;
    EXPECT_FALSE(confirm.Confirm(QStringLiteral("http://tiles.example/a/1.png")));
    answer = IDYES;
    EXPECT_FALSE(confirm.Confirm(QStringLiteral("http://tiles.example/c.png")));
    EXPECT_EQ(asked.size(), 2);
    // No host, or no way to ask: nothing is fetched.
    EXPECT_FALSE(confirm.Confirm(QStringLiteral("https:///x.png")));
    ShellAddressConfirm silent(nullptr);
    EXPECT_FALSE(silent.Confirm(QStringLiteral("https://tiles.example/a/1.png")));
}

}  // namespace
