/*
 * Exercises the filter text helpers as plain functions and the dialogs by running them modally for
 * real. Because DoModal blocks, a dialog test first queues its steps with WhenModal, then starts
 * the dialog; the steps run inside the dialog's own event loop and act on Qt's child widgets, and
 * the results are checked after the call returns. The fixture gives a test its own temporary
 * folder and profile file, so files, paths and the FileDialog/Mode setting start fresh. Tests that
 * change the current directory put it back themselves.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>

#include "util/core/zu_profile.h"
#include "util/ui/zu_file_dialog.h"
#include "util/ui/zu_file_filter.h"

namespace {

// Runs `drive` on the modal dialog once it is up; a dialog still open
// afterwards is cancelled, so no test can hang on it.
void WhenModal(std::function<void(QWidget*)> drive)
{
    // A zero timer fires once an event loop runs, which here is the one inside the modal call. So
    // this must be queued before the dialog starts, and locals captured by reference in drive stay
    // alive because the caller is still blocked.
    QTimer::singleShot(0, [drive] {
        QWidget* w = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The timer can fire before the dialog is up, so the wait keeps processing events
                // for up to 5 seconds until a modal widget appears.
                w = QApplication::activeModalWidget();
                return w != nullptr;
            },
            5000);
        if (!w) return;
        drive(w);
        // After an accepted dialog the active modal widget is no longer w, so nothing is rejected
        // and the result stands. The pointers are only compared, so w is not dereferenced if drive
        // has already ended it.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d == w) d->reject();
    });
}

// These are the object names Qt gives the children of its own file dialog. A native dialog has no
// such children, and the lookup would return null.
QLineEdit* NameEdit(QWidget* w) { return w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
QComboBox* TypeCombo(QWidget* w) { return w->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); }

void Type(QWidget* w, const QString& text)
{
    QLineEdit* e = NameEdit(w);
    e->setText(text);
    // setText emits textChanged but not textEdited, which Qt keeps for user input. Emitting it by
    // hand makes the dialog treat the text as typed; tests that call setText alone skip that path
    // on purpose.
    emit e->textEdited(text);
}

void ChooseType(QWidget* w, int index)
{
    QComboBox* c = TypeCombo(w);
    // What the combo emits when the user picks an item.
    c->setCurrentIndex(index);
    // setCurrentIndex emits neither of these signals, and emits nothing at all when the index is
    // already current. Sending them by hand makes a repeated pick of the same type count as a
    // choice too.
    emit c->activated(index);
    emit c->textActivated(c->itemText(index));
}

// Creates an empty file, or empties an existing one. A failed ASSERT leaves this helper but not
// the calling test.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Most expectations below rely on this order: Text is 0, CSV is 1, All files is 2. The CSV type
// lists both spellings because matching regards case.
const QString kFilter = QStringLiteral("Text (*.txt)|*.txt|CSV (*.csv)|*.csv;*.CSV|All files (*.*)|*.*||");

TEST(ZuFileFilter, SplitsReordersAndConvertsTypes)
{
    const auto types = ZuSplitFilter(kFilter);
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[1].pattern, QStringLiteral("*.csv;*.CSV"));
    // An empty token ends the terminator list, but is skipped in the '|' text.
    EXPECT_EQ(ZuSplitFilter(QStringLiteral("A|*.a||B|*.b||")).size(), 1u);
    EXPECT_EQ(ZuSplitFilter(QStringLiteral("A|*.a||B|*.b||"), ZuFilterSplit::SkipEmpty).size(), 2u);

    // The flag asks for the last matching type instead of the first. The extension must match
    // whole: ".cs" does not find "*.csv", ".*" finds just the literal "*.*" type, and an empty
    // extension finds none.
    const struct {
        const char* extension;
        bool last;
        int index;
    } finds[] = {{".CSV", false, 1}, {".csv", true, 1},  {".txt", false, 0},
                 {".*", false, 2},   {".cs", false, -1}, {"", false, -1}};
    for (const auto& f : finds) {
        SCOPED_TRACE(f.extension);
        EXPECT_EQ(ZuFindTypeByExtension(types, QString::fromLatin1(f.extension), f.last), f.index);
    }
    // The last type listing the extension wins where the name sets the type.
    const auto both = ZuSplitFilter(QStringLiteral("A|*.a;*.b|B|*.b|"));
    EXPECT_EQ(ZuFindTypeByExtension(both, QStringLiteral(".b"), true), 1);
    EXPECT_EQ(ZuFindTypeByExtension(both, QStringLiteral(".b"), false), 0);
    // The item dialog's rule: a substring, with regard to case.
    EXPECT_EQ(ZuFindTypeContaining(types, QStringLiteral(".CSV")), 1);
    // ".Csv" is contained in neither "*.csv" nor "*.CSV", so mixed case finds nothing.
    EXPECT_EQ(ZuFindTypeContaining(types, QStringLiteral(".Csv")), -1);

    // The moved type goes first and the others keep their relative order: 0, 1, 2 becomes 1, 0, 2.
    // Joining ends the text with "||" again.
    EXPECT_EQ(ZuJoinFilter(ZuMoveTypeToFront(types, 1)),
              QStringLiteral("CSV (*.csv)|*.csv;*.CSV|Text (*.txt)|*.txt|All files (*.*)|*.*||"));
    EXPECT_EQ(ZuReorderFilterForName(kFilter, QStringLiteral("/x/data.csv")),
              QStringLiteral("CSV (*.csv)|*.csv;*.CSV|Text (*.txt)|*.txt|All files (*.*)|*.*||"));
    EXPECT_EQ(ZuReorderFilterForName(kFilter, QStringLiteral("data")), kFilter);

    // A list yields its first extension, surrounding parentheses are dropped, and a pattern
    // without a dot yields an empty string.
    EXPECT_EQ(ZuTypeExtension(QStringLiteral("*.shp;*.dbf")), QStringLiteral(".shp"));
    EXPECT_EQ(ZuTypeExtension(QStringLiteral("(*.kiv)")), QStringLiteral(".kiv"));
    EXPECT_EQ(ZuTypeExtension(QStringLiteral("*")), QString());
    EXPECT_TRUE(ZuIsWildcardExtension(ZuTypeExtension(QStringLiteral("*.*"))));

    // Qt reads the patterns from the last parentheses, separated by spaces, so they are appended
    // even when the description already shows some. "*.*" becomes "*", since as a Qt wildcard it
    // would miss names without a dot.
    EXPECT_EQ(ZuQtNameFilters(types), (QStringList{QStringLiteral("Text (*.txt) (*.txt)"),
                                                   QStringLiteral("CSV (*.csv) (*.csv *.CSV)"),
                                                   QStringLiteral("All files (*.*) (*)")}));
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Ends in a slash, so tests append names directly and can compare with folders returned in
        // the same form.
        root_ = dir_.path() + u'/';
        QDir().mkpath(root_ + QStringLiteral("sub"));
        // Keeps the mode setting inside the temporary folder: a test finds no stored value, and
        // what it writes does not reach the next one.
        ZuProfile::SetFileName(root_ + QStringLiteral("kiv2.ini"));
    }
    // Runs before dir_ is destroyed, while the folder holding the profile file still exists.
    void TearDown() override { ZuProfile::SetFileName(); }

    QTemporaryDir dir_;
    QString root_;
};

TEST_F(FileDialogTest, ConstructionCleansTheNameAndPutsItsTypeFirst)
{
    const QString doubled = root_ + QStringLiteral("sub//FILE.CSV");
    ZuFileDialog save(FALSE, QString(), doubled, 0, kFilter);
    EXPECT_EQ(save.GetInitialFileName(), root_ + QStringLiteral("sub/FILE.CSV"));
    EXPECT_EQ(save.GetInitialFolder(), root_ + QStringLiteral("sub/"));
    EXPECT_EQ(save.GetTypes().front().description, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(save.GetFilterCount(), 3);
    // Passing flags 0 still yields a dialog with the sizing flag set, so the constructor adds to
    // what the caller gave.
    EXPECT_TRUE(save.GetFlags() & ZuOfn::kEnableSizing);

    // An open dialog drops a name that is not an existing file, keeps its folder.
    ZuFileDialog open(TRUE, QString(), root_ + QStringLiteral("sub/missing.txt"), 0, kFilter);
    EXPECT_TRUE(open.GetInitialFileName().isEmpty());
    EXPECT_EQ(open.GetInitialFolder(), root_ + QStringLiteral("sub/"));
    // An existing folder is not an existing file, so "sub" is dropped as a name as well.
    ZuFileDialog folderName(TRUE, QString(), root_ + QStringLiteral("sub"), 0, kFilter);
    EXPECT_TRUE(folderName.GetInitialFileName().isEmpty());
}

TEST_F(FileDialogTest, SaveDialogKeepsTypeAndExtensionInStep)
{
    ZuFileDialog dialog(FALSE, QString(), root_ + QStringLiteral("report.txt"), 0, kFilter);
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(TypeCombo(w)->currentIndex(), 0);
        EXPECT_GE(TypeCombo(w)->maxVisibleItems(), 6);
        Type(w, QStringLiteral("data.CSV"));  // the typed extension selects its type
        EXPECT_EQ(TypeCombo(w)->currentIndex(), 1);
        // Selecting the type from the name must not feed back into the name; otherwise ".CSV"
        // would turn into the type's first extension, ".csv".
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("data.CSV"));
        ChooseType(w, 0);  // the type replaces the extension
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("data.txt"));
        Type(w, QStringLiteral("plain"));
        ChooseType(w, 1);  // or gives one to a name without
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("plain.csv"));
        ChooseType(w, 2);  // a wildcard type leaves the name alone
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("plain.csv"));
        // Without the activated signals this reaches the dialog only as a changed current index,
        // as a keyboard or program change might.
        TypeCombo(w)->setCurrentIndex(0);  // a selection moved without a pick follows too
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("plain.txt"));
        ChooseType(w, 1);
        // The folder comes from the initial path, so the bare name plain.csv is returned under
        // root_.
        static_cast<QDialog*>(w)->accept();
    });
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.GetPathName(), root_ + QStringLiteral("plain.csv"));
}

TEST_F(FileDialogTest, UpperCaseWindowsFilesShowUnderTheirType)
{
    Touch(root_ + QStringLiteral("FILE.CSV"));
    Touch(root_ + QStringLiteral("other.txt"));
    ZuFileDialog dialog(TRUE, QString(), QString(), 0, kFilter);
    dialog.SetInitialFolder(root_);
    QStringList shown;
    WhenModal([&](QWidget* w) {
        ChooseType(w, 1);
        // Qt fills its file model in the background, so the rows must be waited for. Folders pass
        // the name filter, so the two rows expected are "sub" and FILE.CSV.
        auto* view = w->findChild<QListView*>(QStringLiteral("listView"));
        (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 2; }, 5000);
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            shown << view->model()->index(r, 0, view->rootIndex()).data().toString();
    });
    // The steps do not accept, so WhenModal cancels the dialog; the result is ignored because the
    // listing was copied into shown beforehand.
    dialog.DoModal();
    EXPECT_TRUE(shown.contains(QStringLiteral("FILE.CSV"))) << shown.join(u',').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("other.txt")));
}

TEST_F(FileDialogTest, MultipleSelectionGivesFullPaths)
{
    Touch(root_ + QStringLiteral("a.csv"));
    Touch(root_ + QStringLiteral("b.csv"));
    ZuFileDialog dialog(TRUE, QString(), QString(), 0, kFilter);
    dialog.SetInitialFolder(root_);
    WhenModal([](QWidget* w) {
        // Several names are given to Qt's name edit in quotes, separated by spaces, and resolve
        // against the dialog's folder.
        NameEdit(w)->setText(QStringLiteral("\"a.csv\" \"b.csv\""));
        static_cast<QDialog*>(w)->accept();
    });
    ASSERT_EQ(dialog.DoModalMulti(), 1);
    ASSERT_EQ(dialog.GetFileCount(), 2);
    EXPECT_EQ(dialog.GetFileAt(0), root_ + QStringLiteral("a.csv"));
    EXPECT_EQ(dialog.GetFileAt(1), root_ + QStringLiteral("b.csv"));
    // An index outside 0 to count - 1 gives an empty string on either side, not a failure.
    EXPECT_EQ(dialog.GetFileAt(2), QString());
    EXPECT_EQ(dialog.GetFileAt(-1), QString());

    // One unquoted name in a multiple-selection run must give a list of one.
    ZuFileDialog one(TRUE, QString(), QString(), 0, kFilter);
    one.SetInitialFolder(root_);
    WhenModal([](QWidget* w) {
        NameEdit(w)->setText(QStringLiteral("b.csv"));
        static_cast<QDialog*>(w)->accept();
    });
    ASSERT_EQ(one.DoModalMulti(), 1);
    EXPECT_EQ(one.GetFileCount(), 1);
    EXPECT_EQ(one.GetFileAt(0), root_ + QStringLiteral("b.csv"));
}

TEST_F(FileDialogTest, PromptStartsInARelativeFolderAndCancelGivesNothing)
{
    const QString saved = QDir::currentPath();
    QDir::setCurrent(root_);
    QString seen;
    WhenModal([&](QWidget* w) { seen = static_cast<QFileDialog*>(w)->directory().absolutePath(); });
    // Starts non-empty to show that cancelling clears the caller's string as well as returning "".
    QString path = QStringLiteral("untouched");
    EXPECT_EQ(ZuFileDialog::GetSavePath(path, QStringLiteral("csv"), QStringLiteral("x"), kFilter, QString(),
                                        QStringLiteral("sub")),
              QString());
    EXPECT_TRUE(path.isEmpty());
    // The current directory belongs to the whole process, so it is restored before the test ends
    // and its folder is removed.
    QDir::setCurrent(saved);
    EXPECT_EQ(seen, root_ + QStringLiteral("sub"));
}

TEST_F(FileDialogTest, ItemDialogEventsKeepSaveNamesInStep)
{
    // The name's extension moves Shape to the front, so the combo indexes below are 0 Shape, 1
    // Text, 2 All.
    ZuFileDialog2 dialog(FALSE, QString(), QStringLiteral("map.shp"), 0,
                         QStringLiteral("Text|*.txt|Shape|*.shp;*.dbf|All|*.*||"));
    EXPECT_EQ(dialog.GetTypes().front().description, QStringLiteral("Shape"));
    dialog.SetInitialFolder(root_);
    int typeEvents = 0;
    WhenModal([&](QWidget* w) {
        NameEdit(w)->setText(QStringLiteral("map"));
        ChooseType(w, 0);  // the sink's type change: the first extension of the list
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("map.shp"));
        ChooseType(w, 1);
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("map.txt"));
        ChooseType(w, 2);  // "*.*" leaves the name alone
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("map.txt"));
        // The return value counts from 1 while the combo counts from 0, so 1 here means index 0.
        // Selecting the type this way leaves the typed name as it is.
        EXPECT_EQ(dialog.SyncTypeToName(QStringLiteral("pick.dbf")), 1);
        EXPECT_EQ(TypeCombo(w)->currentIndex(), 0);
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("map.txt"));
        // 0 covers both a name without an extension and an extension that no type lists.
        EXPECT_EQ(dialog.SyncTypeToName(QStringLiteral("noext")), 0);
        EXPECT_EQ(dialog.SyncTypeToName(QStringLiteral("x.png")), 0);
        // Set by the steps themselves: the check after DoModal shows that they ran to this point,
        // not how many type changes took place.
        typeEvents = 1;
        static_cast<QDialog*>(w)->accept();
    });
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(typeEvents, 1);
    EXPECT_EQ(dialog.GetPathName(), root_ + QStringLiteral("map.txt"));

    ZuFileDialog2 open(TRUE, QString(), QString(), 0, QStringLiteral("Text|*.txt||"));
    EXPECT_EQ(open.SyncNameToType(), 0);
    EXPECT_EQ(open.SyncTypeToName(QStringLiteral("a.txt")), -1);
    // No steps are queued because a save dialog returns here without opening a window.
    ZuFileDialog2 saveMulti(FALSE);
    EXPECT_EQ(saveMulti.DoModalMulti(), 0);
    // A save name without an extension keeps the filter order.
    ZuFileDialog2 bare(FALSE, QString(), QStringLiteral("map"), 0,
                       QStringLiteral("Text|*.txt|Shape|*.shp||"));
    EXPECT_EQ(bare.GetTypes().front().description, QStringLiteral("Text"));
}

TEST_F(FileDialogTest, FileOkAnswerKeepsTheDialogOpen)
{
    struct Refusing : ZuFileDialog2 {
        using ZuFileDialog2::ZuFileDialog2;
        // A non-zero answer refuses OK and zero lets it through, so the first accept is refused
        // and the second closes the dialog.
        int OnEventFileOk() override { return ++asked < 2 ? 1 : 0; }
        int asked = 0;
    } dialog(FALSE, QString(), QStringLiteral("x.txt"), 0, QStringLiteral("Text|*.txt||"));
    dialog.SetInitialFolder(root_);
    bool stayed = false;
    WhenModal([&](QWidget* w) {
        static_cast<QDialog*>(w)->accept();
        // Read between the two accepts, the one moment that tells a refused OK from a closed
        // dialog.
        stayed = w->isVisible();
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.asked, 2);
}

TEST_F(FileDialogTest, ModeChoosesTheDialogAndReordersSaveFilters)
{
    EXPECT_EQ(GetFileDialogMode(), 1);
    // A negative mode selects the plain dialog. Its steps do not accept, so the first type, folder
    // and name are what this part checks.
    ZuProfile::WriteInt(QStringLiteral("FileDialog"), QStringLiteral("Mode"), -1);
    EXPECT_EQ(GetFileDialogMode(), -1);
    QString first;
    QString folder;
    WhenModal([&](QWidget* w) {
        first = TypeCombo(w)->itemText(0);
        folder = static_cast<QFileDialog*>(w)->directory().absolutePath();
        EXPECT_EQ(NameEdit(w)->text(), QStringLiteral("data.csv"));
    });
    QString path;
    PromptByMode(path, FALSE, QString(), root_ + QStringLiteral("sub/data.csv"), kFilter);
    EXPECT_EQ(first, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(folder, root_ + QStringLiteral("sub"));

    // A positive mode selects the item dialog; this time it is accepted, so path receives the
    // typed name under the initial folder.
    ZuProfile::WriteInt(QStringLiteral("FileDialog"), QStringLiteral("Mode"), 1);
    WhenModal([&](QWidget* w) {
        first = TypeCombo(w)->itemText(0);
        Type(w, QStringLiteral("picked.csv"));
        static_cast<QDialog*>(w)->accept();
    });
    PromptByMode(path, FALSE, QString(), root_ + QStringLiteral("data.csv"), kFilter);
    EXPECT_EQ(first, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(path, root_ + QStringLiteral("picked.csv"));
}

TEST_F(FileDialogTest, BrowseFolderStartsAtTheCurrentFolderForAMissingOne)
{
    const QString saved = QDir::currentPath();
    QDir::setCurrent(root_);
    QString start;
    WhenModal([&](QWidget* w) {
        auto* d = static_cast<QFileDialog*>(w);
        start = d->directory().absolutePath();
        // In a folder dialog the selected entry is itself the result, which comes back with the
        // trailing slash added.
        d->selectFile(root_ + QStringLiteral("sub"));
        static_cast<QDialog*>(d)->accept();
    });
    QString folder;
    BrowseFolder(folder, root_ + QStringLiteral("nowhere"), QStringLiteral("Pick"));
    QDir::setCurrent(saved);
    EXPECT_EQ(start, QDir(root_).absolutePath());
    EXPECT_EQ(folder, root_ + QStringLiteral("sub/"));

    // With no steps to run, WhenModal just cancels, and the valid initial folder must not be
    // returned as if chosen.
    WhenModal([](QWidget*) {});
    EXPECT_EQ(BrowseFolder(folder, root_), QString());
}

}  // namespace
