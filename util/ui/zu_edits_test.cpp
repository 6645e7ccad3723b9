/*
 * Drives the edits, the tip window and the digit display through drops, key presses, button clicks
 * and direct calls on real widgets, and checks the texts and pixels that result. The edit tests
 * put a plain control into a small form and let Attach replace it. The calculator script is shared
 * by the process, so the test that brings its own script points the settings name at a temporary
 * folder and frees the script before and after use.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "platform/ui/calculator_popup.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_digit_static.h"
#include "util/ui/zu_edits.h"
#include "util/ui/zu_tip_window.h"

namespace {

// A form with a placeholder edit of id 1001 in a layout.
struct Form {
    QWidget dialog;
    QLineEdit* placeholder;
    Form()
    {
        auto* layout = new QVBoxLayout(&dialog);
        placeholder = new QLineEdit(QStringLiteral("start"));
        SetDlgCtrlID(placeholder, 1001);
        // Adding the control to the dialog's layout also makes it a child of the dialog, which
        // then deletes it.
        layout->addWidget(placeholder);
    }
};

// The using declaration makes the protected drop handler public, so that a test can call it.
template <typename Edit>
struct Droppable : Edit {
    using Edit::dropEvent;
};

// Hands the event straight to the handler, so no window has to be shown and no real drag takes
// place.
template <typename Edit>
void Drop(Droppable<Edit>* target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    target->dropEvent(&drop);
}

TEST(ZuEdits, AttachReplacesThePlaceholderAndTakesDrops)
{
    Form form;
    auto* edit = new Droppable<ZuBrowseFileEdit>;
    // No control has the id 999, so this Attach fails; the same edit must still be usable for the
    // next call.
    EXPECT_FALSE(edit->Attach(999, &form.dialog, QStringLiteral("Text|*.txt||")));
    ASSERT_TRUE(edit->Attach(1001, &form.dialog, QStringLiteral("Text|*.txt||"), QStringLiteral("Pick")));
    EXPECT_EQ(GetDlgItem(&form.dialog, 1001), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("start"));
    // The edit has to sit in the placeholder's own layout slot, not merely somewhere in the
    // dialog.
    EXPECT_EQ(form.dialog.layout()->indexOf(edit), 0);
    EXPECT_EQ(edit->GetBrowseFlags(), 6u);
    EXPECT_TRUE(edit->acceptDrops());
    // Of several dropped files the first one fills the edit.
    Drop(edit,
         {QStringLiteral("/tmp/one.txt"), QStringLiteral("/tmp/two.txt"), QStringLiteral("/tmp/three.txt")});
    EXPECT_EQ(edit->text(), QStringLiteral("/tmp/one.txt"));

    Form dirForm;
    auto* dir = new Droppable<ZuBrowseDirEdit>;
    ASSERT_TRUE(dir->Attach(1001, &dirForm.dialog, QStringLiteral("Folder")));
    EXPECT_EQ(dir->GetMode(), BrowseEdit::Mode::Folder);
    Drop(dir, {QStringLiteral("/srv/charts")});
    EXPECT_EQ(dir->text(), QStringLiteral("/srv/charts"));
}

TEST(ZuEdits, BrowseFromABareFolderOpensWithoutAName)
{
    QTemporaryDir tmp;
    Form form;
    auto* edit = new ZuBrowseFileEdit;
    ASSERT_TRUE(edit->Attach(1001, &form.dialog, QStringLiteral("Text|*.txt||")));
    edit->openFlag = FALSE;
    // The trailing slash leaves no name part, which is the case OnBrowse turns into an empty name.
    edit->setText(tmp.path() + u'/');
    QString initialName = QStringLiteral("unset");
    int updates = 0;
    QObject::connect(edit, &BrowseEdit::AfterUpdate, [&] { ++updates; });
    // PressBrowseButton blocks in the modal loop, so the answer is queued beforehand and runs
    // inside that loop, once the dialog has become the active modal widget.
    QTimer::singleShot(0, [&] {
        QWidget* w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr; }, 5000);
        if (!w) return;
        auto* name = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        initialName = name->text();
        // The dialog did not start in the temporary folder, so it is moved there first; the bare
        // name typed next is resolved against the folder shown.
        static_cast<QFileDialog*>(w)->setDirectory(tmp.path());
        name->setText(QStringLiteral("new.txt"));
        static_cast<QDialog*>(w)->accept();
    });
    edit->PressBrowseButton();
    EXPECT_EQ(initialName, QString());
    EXPECT_EQ(edit->text(), tmp.path() + QStringLiteral("/new.txt"));
    EXPECT_TRUE(edit->isModified());
    // One accepted dialog gives one AfterUpdate, although the text and the modified mark are set
    // separately.
    EXPECT_EQ(updates, 1);
}

TEST(ZuEdits, IntegerCalcEditCutsSetTextsAtTheFirstPoint)
{
    Form form;
    auto* edit = new ZuCalcEdit;
    ASSERT_TRUE(edit->Attach(1001, &form.dialog, TRUE));
    // The cut works on text, not on numbers: "1.2.3" ends at its first point, and "-0.5" keeps its
    // sign as "-0".
    const struct {
        const char* set;
        const char* shown;
    } cases[] = {{"12.75", "12"}, {"3", "3"}, {"1.2.3", "1"}, {"-0.5", "-0"}};
    for (const auto& c : cases) {
        edit->setText(QString::fromLatin1(c.set));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
    }
    // What the user types is not cut.
    edit->setFocus();
    // The keys follow the "-0" left by the last case. They mark the edit modified, which stops the
    // cut.
    QTest::keyClicks(edit, QStringLiteral(".5"));
    EXPECT_TRUE(edit->text().endsWith(QStringLiteral(".5")));
    // The focus may not arrive on a form that is never shown, so the check holds either without
    // focus or with the input method off.
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled) && edit->hasFocus());
}

TEST(ZuEdits, CalculatorCommandsRunTheUsersScript)
{
    QTemporaryDir tmp;
    // The script is searched for beside the settings file, so this name leads the search to the
    // temporary folder.
    ZuProfile::SetFileName(tmp.path() + QStringLiteral("/kiv2.ini"));
    {
        QFile script(tmp.path() + QStringLiteral("/QemCalc.vbs"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "function Half(x) { return x / 2; }\n"
            "function Twice(x) { return x * 2; }\n"
            "function Echo(x) { return x; }\n"
            "function Fail(x) { throw new Error('no'); }\n");
    }
    // An earlier Attach in this process may already have done its one search; this makes the next
    // one search again.
    FreeCalcScript();
    Form form;
    auto* edit = new ZuCalcEdit;
    ASSERT_TRUE(edit->Attach(1001, &form.dialog));
    ASSERT_NE(GetCalcScript(), nullptr);
    // The extra commands keep the order in which the functions stand in the script.
    EXPECT_EQ(edit->GetExtraCommands(), (QStringList{QStringLiteral("Half"), QStringLiteral("Twice"),
                                                     QStringLiteral("Echo"), QStringLiteral("Fail")}));
    // 0.1 has no exact binary form, so Echo shows that the value survives the way to text and
    // back.
    edit->setText(QStringLiteral("0.1"));
    edit->PressBrowseButton();
    CalculatorPopup* calc = edit->GetCalculator();
    ASSERT_NE(calc, nullptr);
    EXPECT_DOUBLE_EQ(calc->GetValue(), 0.1);
    // Id 102 is the third procedure, given the value as its text.
    calc->findChild<QPushButton*>(QStringLiteral("calcCommand_102"))->click();
    EXPECT_DOUBLE_EQ(calc->GetValue(), 0.1);
    calc->findChild<QPushButton*>(QStringLiteral("calcCommand_101"))->click();
    EXPECT_DOUBLE_EQ(calc->GetValue(), 0.2);
    // Fail throws, and the failed run shows up as the calculator's error state.
    calc->findChild<QPushButton*>(QStringLiteral("calcCommand_103"))->click();
    EXPECT_TRUE(calc->IsError());
    // Clears that error before the sum 7 * 6 is keyed in.
    calc->PressKey(QStringLiteral("C"));
    for (const char* k : {"7", "*", "6", "="}) calc->PressKey(QString::fromLatin1(k));
    EXPECT_EQ(calc->GetDisplay(), QStringLiteral("42"));
    calc->Accept();
    EXPECT_EQ(edit->text(), QStringLiteral("42"));
    // Without this the script already loaded would stay in use and the rewritten file would not be
    // read.
    FreeCalcScript();

    // A VBScript file cannot run here: no extra commands.
    {
        QFile script(tmp.path() + QStringLiteral("/QemCalc.vbs"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("Function Half(x)\r\n  Half = x / 2\r\nEnd Function\r\n");
    }
    Form other;
    auto* plain = new ZuCalcEdit;
    ASSERT_TRUE(plain->Attach(1001, &other.dialog));
    EXPECT_TRUE(plain->GetExtraCommands().isEmpty());
    FreeCalcScript();
    ZuProfile::SetFileName();
}

TEST(ZuTipWindow, OpensAboveLeftNearTheMonitorsCorner)
{
    ZuTipWindow tip;
    // An empty text opens no window, so there is no frame yet.
    tip.Show(100, 100, QString());
    EXPECT_EQ(tip.GetFrame(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    tip.Show(200, 200, QStringLiteral("1.5 NM"));
    ASSERT_TRUE(tip.IsShown());
    EXPECT_GT(tip.GetBox().top(), 200 - tip.GetBox().height() - 20);
    EXPECT_GE(tip.GetBox().left(), 200);
    const QPoint corner = screen.bottomRight();
    // Two pixels from the corner there is no room to the right or below, so the box has to move to
    // the left of and above the point.
    tip.Show(corner.x() - 2, corner.y() - 2, QStringLiteral("2.0 NM"));
    EXPECT_LT(tip.GetBox().center().x(), corner.x() - 2);
    EXPECT_LT(tip.GetBox().center().y(), corner.y() - 2);
    EXPECT_LE(tip.GetBox().right(), corner.x());
    EXPECT_EQ(tip.GetText(), QStringLiteral("2.0 NM"));
    // The window paints the pale yellow box.
    const QImage shot = tip.GetFrame()->grab().toImage();
    // Three pixels below the top edge, at mid width, is where the background colour is sampled.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 3), QColor(255, 255, 192));
    tip.Hide();
    EXPECT_FALSE(tip.IsShown());
    EXPECT_TRUE(tip.GetText().isEmpty());
}

TEST(ZuDigitStatic, SegmentsAndStyles)
{
    EXPECT_EQ(CDigiStatic::Segments14(u'8'), 0xFF);
    // Small letters use the segments of the capitals.
    EXPECT_EQ(CDigiStatic::Segments14(u'x'), CDigiStatic::Segments14(u'X'));
    EXPECT_EQ(CDigiStatic::Segments14(u'X'), 0x2D00);  // the four diagonals
    // A character without a pattern lights nothing.
    EXPECT_EQ(CDigiStatic::Segments14(u'#'), 0);
    ZuDigitStatic digits;
    digits.resize(120, 30);
    digits.SetColor(RGB(0, 40, 0), RGB(0, 255, 0));
    digits.SetBkColor(RGB(0, 0, 0));
    digits.ModifyDigiStyle(0, CDigiStatic::kStyle14 | CDigiStatic::kNoOff);
    // A single character in a field 120 wide puts its centre line at about x = 60, where the lit
    // pixel is read.
    digits.SetText(QStringLiteral("I"));
    const QImage img = digits.grab().toImage();
    // The centre verticals of an I are lit; the corners stay background.
    EXPECT_EQ(img.pixelColor(60, 10), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(1, 15), QColor(0, 0, 0));
}

}  // namespace
