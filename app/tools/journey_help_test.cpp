// The journey's step through the help menu: without a help document
// installed beside the program its items are greyed and the status bar
// says why as the menu opens.

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include "app/tools/testing/journey.h"

namespace {

using namespace journey;

}  // namespace

TEST_F(JourneyTest, TheHelpMenuSaysThatNoHelpIsInstalled)
{
    QMenu* help = nullptr;
    for (QAction* top : frame_->menuBar()->actions())
        if (top->menu() && top->text() == QStringLiteral("ヘルプ(&H)")) help = top->menu();
    ASSERT_NE(help, nullptr);
    frame_->SetStatusText(1, QString());
    help->popup(frame_->mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    int greyed = 0;
    for (QAction* a : help->actions()) {
        const QString text = a->text();
        if (text.startsWith(QStringLiteral("本システムのヘルプ")) ||
            text.startsWith(QStringLiteral("用語の説明")) ||
            text.startsWith(QStringLiteral("小型船のための航海マニュアル"))) {
            EXPECT_FALSE(a->isEnabled()) << text.toStdString();
            ++greyed;
        }
    }
    EXPECT_EQ(greyed, 3);
    EXPECT_TRUE(StatusPane(0).contains(QStringLiteral("がインストールされていません")))
        << StatusPane(0).toStdString();
    QTest::keyClick(help, Qt::Key_Escape);
    QApplication::processEvents();
    frame_->SetStatusText(1, QString());
}
