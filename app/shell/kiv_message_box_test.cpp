/*
 * Shows real message boxes and answers them from inside. A test that opens a box first queues a
 * single-shot timer and then calls KivMessageBox, which returns only once the box is answered; the
 * timer fires in the box's own event loop, reads the box and presses a button. The queueing must
 * therefore come before the call. What the timer read is handed back through a Seen record and
 * compared after the call. The icon rule is tested on its own, without a window.
 */
#include "app/shell/kiv_message_box.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "app/shell/system_env_mgr.h"

namespace {

struct Seen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultText;
    QStringList buttons;
};

// Looks at the box once it is up; then presses a button (by its standard
// role) or, with NoButton, leaves the box to its timeout.
void AnswerBox(Seen* seen, QMessageBox::StandardButton press, int delayMs = 0)
{
    // The lambda copies the pointer, not the record, so the Seen object must outlive the box; the
    // callers keep it on their stack across the blocking call.
    QTimer::singleShot(delayMs, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no box shown";
            return;
        }
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        // Read at this moment, so in a box with a timeout the text includes the countdown as it
        // stands after delayMs.
        seen->defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* b : box->buttons()) seen->buttons.append(b->text());
        if (press != QMessageBox::NoButton) box->button(press)->click();
    });
}

}  // namespace

TEST(KivMessageBox, IconRule)
{
    struct Case {
        unsigned type;
        unsigned expected;
    };
    // The first four rows gain an icon, for example 0x104 (Yes/No, second default) becomes 0x124;
    // the other four come back unchanged.
    const Case cases[] = {
        {MB_OK, MB_OK | MB_ICONINFORMATION},
        {MB_OKCANCEL, MB_OKCANCEL | MB_ICONINFORMATION},
        {MB_YESNO | MB_DEFBUTTON2, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION},
        {MB_YESNOCANCEL, MB_YESNOCANCEL | MB_ICONQUESTION},
        {MB_ABORTRETRYIGNORE, MB_ABORTRETRYIGNORE},
        {MB_RETRYCANCEL, MB_RETRYCANCEL},
        {MB_OK | MB_ICONWARNING, MB_OK | MB_ICONWARNING},
        {MB_YESNO | MB_ICONERROR, MB_YESNO | MB_ICONERROR},
    };
    for (const Case& c : cases) EXPECT_EQ(KivMessageBoxType(c.type), c.expected) << c.type;
}

TEST(KivMessageBox, YesNoWithSecondDefaultAsksAndAnswers)
{
    ASSERT_NE(QApplication::instance(), nullptr);
    Seen seen;
    AnswerBox(&seen, QMessageBox::Yes);
    EXPECT_EQ(KivMessageBox(QStringLiteral("保存しますか？"), MB_YESNO | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(seen.caption, GetProductName());
    EXPECT_EQ(seen.text, QStringLiteral("保存しますか？"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons.size(), 2);
    Seen second;
    AnswerBox(&second, QMessageBox::No);
    EXPECT_EQ(KivMessageBox(QStringLiteral("x"), MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_FALSE(second.defaultText.isEmpty());
}

TEST(KivMessageBox, KeepsAGivenIconAndAnswersEachButtonSet)
{
    struct Case {
        unsigned type;
        QMessageBox::StandardButton press;
        int expected;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONWARNING, QMessageBox::Ok, IDOK, QMessageBox::Warning},
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL, QMessageBox::Information},
        {MB_YESNOCANCEL, QMessageBox::Cancel, IDCANCEL, QMessageBox::Question},
        {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, IDIGNORE, QMessageBox::NoIcon},
        {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY, QMessageBox::NoIcon},
        {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        // A new record for each row, because AnswerBox appends to the button list.
        Seen seen;
        AnswerBox(&seen, c.press);
        EXPECT_EQ(KivMessageBox(QStringLiteral("t"), c.type), c.expected) << c.type;
        EXPECT_EQ(seen.icon, c.icon) << c.type;
    }
}

TEST(KivMessageBox, EscapeAnswersCancelOrTheOnlyButton)
{
    for (unsigned type : {MB_OK, MB_OKCANCEL}) {
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        EXPECT_EQ(KivMessageBox(QStringLiteral("t"), type), type == MB_OK ? IDOK : IDCANCEL);
    }
}

TEST(KivMessageBox, TimeoutChoosesTheDefaultButtonAfterCountingDown)
{
    Seen seen;
    // 100 ms falls within the first second of the countdown, so the button must still show the
    // full 2.
    AnswerBox(&seen, QMessageBox::NoButton, 100);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(KivMessageBox(QStringLiteral("t"), MB_YESNO | MB_DEFBUTTON2, 2), IDNO);
    // Slightly under the nominal 2000 ms, which leaves room for timers that fire a little early.
    EXPECT_GE(clock.elapsed(), 1900);
    // The default button counted down, and no icon was added.
    EXPECT_TRUE(seen.defaultText.endsWith(QStringLiteral(" = 2"))) << seen.defaultText.toStdString();
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    // An answer before the timeout wins.
    Seen early;
    AnswerBox(&early, QMessageBox::Yes, 50);
    EXPECT_EQ(KivMessageBox(QStringLiteral("t"), MB_YESNO | MB_DEFBUTTON2, 10), IDYES);
}
