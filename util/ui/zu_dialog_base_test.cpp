#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "platform/core/guid_text.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_dialog_base.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_dialog_scroller.h"
#include "util/ui/zu_modal.h"
#include "util/ui/zu_placement.h"
#include "util/ui/zu_property.h"
#include "util/ui/zu_window_pos.h"

namespace {

constexpr UINT kForm = 5001;
constexpr UINT kTallForm = 5002;
constexpr UINT kPageForm = 5003;

QStringList g_messages;
void Record(QWidget*, const QString& text) { g_messages << text; }

template <typename T>
T* Place(QWidget* body, int id, const QRect& r)
{
    auto* w = new T(body);
    SetDlgCtrlID(w, id);
    w->setGeometry(r);
    return w;
}

void BuildForm(QWidget* body)
{
    Place<QLineEdit>(body, 1001, QRect(10, 10, 120, 24));
    Place<QLineEdit>(body, 1002, QRect(10, 40, 120, 24));
    Place<QPushButton>(body, 1003, QRect(200, 160, 80, 28))->setText(QStringLiteral("OK"));
    Place<QLabel>(body, 1004, QRect(10, 80, 200, 30))->setText(QStringLiteral("Depth"));
    Place<QPushButton>(body, 1005, QRect(10, 120, 60, 24));
    body->setMinimumSize(300, 200);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        ZuSetWarningFunction(Record);
        g_messages.clear();
        ZuDialogForms::Register(kForm, BuildForm);
        ZuDialogForms::Register(kTallForm, [](QWidget* body) {
            Place<QLineEdit>(body, 1001, QRect(10, 10, 100, 24));
            body->setMinimumSize(400, 900);
        });
        ZuDialogForms::Register(kPageForm, [](QWidget* body) {
            Place<QLineEdit>(body, 1001, QRect(10, 10, 100, 24));
            body->setWindowTitle(QStringLiteral("Page"));
        });
    }
    void TearDown() override
    {
        ZuSetWarningFunction(nullptr);
        ZuDialogBase::SetScreenHeightForTests(0);
        ZuProfile::SetFileName();
    }
    QTemporaryDir dir_;
};

// --- data exchange ---

struct Fields : ZuDialogBase {
    explicit Fields(UINT id = kForm) : ZuDialogBase(id) {}
    int count = 0;
    double depth = 0;
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 1001, count);
        DDX_Text(dx, 1002, depth);
    }
};

QLineEdit* Edit(QWidget* dialog, int id) { return qobject_cast<QLineEdit*>(GetDlgItem(dialog, id)); }

TEST_F(DialogTest, IntegersReadLenientlyButNeverOutOfRange)
{
    Fields dialog;
    QLineEdit* edit = Edit(&dialog, 1001);
    const auto save = [&](auto& value, const char* text) {
        edit->setText(QString::fromLatin1(text));
        CDataExchange dx(&dialog, TRUE);
        dialog.DDX_Text(&dx, 1001, value);
        return !dx.Failed();
    };
    const struct {
        const char* text;
        bool ok;
        int value;
    } ints[] = {{"12abc", true, 12},      {"abc", true, 0},          {" -7", true, -7},
                {"+5", true, 5},          {"99999999999", false, 0}, {"-2147483648", true, INT32_MIN},
                {"-2147483649", false, 0}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        int v = 1;
        EXPECT_EQ(save(v, c.text), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    UINT u = 0;
    EXPECT_TRUE(save(u, "4294967295"));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(save(u, "-1"));
    BYTE b = 0;
    EXPECT_FALSE(save(b, "300"));
    EXPECT_TRUE(save(b, "255"));
    EXPECT_EQ(b, 255);
    short s = 0;
    EXPECT_FALSE(save(s, "40000"));
    EXPECT_TRUE(save(s, "-32768"));
    uint64_t big = 0;
    EXPECT_TRUE(save(big, "18446744073709551615"));
    EXPECT_EQ(big, UINT64_MAX);
    EXPECT_FALSE(save(big, "18446744073709551616"));
    int64_t wide = 0;
    EXPECT_TRUE(save(wide, "-9223372036854775808"));
    EXPECT_EQ(wide, INT64_MIN);
    EXPECT_FALSE(g_messages.isEmpty());
    EXPECT_TRUE(g_messages.front().contains(QStringLiteral("2147483647")));
}

TEST_F(DialogTest, LoadingWritesFixedLocaleFreeTexts)
{
    Fields dialog;
    CDataExchange load(&dialog, FALSE);
    double d = 0.1;
    dialog.DDX_Text(&load, 1001, d);
    EXPECT_EQ(Edit(&dialog, 1001)->text(), QStringLiteral("0.1"));
    d = 1e20;
    dialog.DDX_Text(&load, 1001, d);
    EXPECT_EQ(Edit(&dialog, 1001)->text(), QStringLiteral("1e+20"));
    float f = 0.1f;
    dialog.DDX_Text(&load, 1001, f);
    EXPECT_EQ(Edit(&dialog, 1001)->text(), QStringLiteral("0.1"));
    UINT u = 4000000000u;
    dialog.DDX_Text(&load, 1001, u);
    EXPECT_EQ(Edit(&dialog, 1001)->text(), QStringLiteral("4000000000"));
    double angle = 35.5125;
    dialog.DDX_Text(&load, 1001, angle, 1);
    EXPECT_EQ(Edit(&dialog, 1001)->text(), QStringLiteral("35:30:45.0"));
    CDataExchange save(&dialog, TRUE);
    double back = 0;
    dialog.DDX_Text(&save, 1001, back, 1);
    EXPECT_NEAR(back, 35.5125, 1e-9);
    // A missing control fails the exchange; what follows is skipped.
    CDataExchange missing(&dialog, TRUE);
    int unused = 3;
    dialog.DDX_Text(&missing, 4444, unused);
    dialog.DDX_Text(&missing, 1001, unused);
    EXPECT_TRUE(missing.Failed());
    EXPECT_EQ(missing.FailedId(), 4444);
    EXPECT_EQ(unused, 3);
}

TEST_F(DialogTest, FrameworkTypesMatchPythonsDecimalUuidAndDatetime)
{
    // Currency: Decimal(t).quantize(Decimal("0.0001"), ROUND_HALF_EVEN) * 10000.
    const struct {
        const char* text;
        int64_t cur;
    } currencies[] = {{"12.5", 125000},
                      {"-0.0001", -1},
                      {"1.23456", 12346},
                      {"1.23455", 12346},
                      {"1.23465", 12346},
                      {"0.00005", 0},
                      {"0.00015", 2},
                      {"922337203685477.5807", INT64_MAX},
                      {"-922337203685477.5808", INT64_MIN}};
    for (const auto& c : currencies) {
        SCOPED_TRACE(c.text);
        int64_t cur = 0;
        ASSERT_TRUE(ZuDdx::ParseCurrency(QString::fromLatin1(c.text), cur));
        EXPECT_EQ(cur, c.cur);
    }
    int64_t cur = 0;
    EXPECT_FALSE(ZuDdx::ParseCurrency(QStringLiteral("922337203685477.5808"), cur));
    EXPECT_FALSE(ZuDdx::ParseCurrency(QStringLiteral("12x"), cur));
    EXPECT_EQ(ZuDdx::FormatCurrency(125000), QStringLiteral("12.5"));
    EXPECT_EQ(ZuDdx::FormatCurrency(-1), QStringLiteral("-0.0001"));
    EXPECT_EQ(ZuDdx::FormatCurrency(INT64_MIN), QStringLiteral("-922337203685477.5808"));

    // (datetime(2024,1,2,3,4,5) - datetime(1899,12,30)).total_seconds() / 86400
    double ole = 0;
    ASSERT_TRUE(ZuDdx::ParseDateTime(QStringLiteral("2024/01/02 03:04:05"), ole));
    EXPECT_NEAR(ole, 45293.12783564815, 1e-9);
    EXPECT_EQ(ZuDdx::FormatDateTime(ole), QStringLiteral("2024/01/02 03:04:05"));
    EXPECT_FALSE(ZuDdx::ParseDateTime(QStringLiteral("2024/02/30"), ole));

    Fields dialog;
    QLineEdit* edit = Edit(&dialog, 1001);
    GUID guid;
    ASSERT_TRUE(GuidText::FromText(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}", guid));
    CDataExchange load(&dialog, FALSE);
    dialog.DDX_Text(&load, 1001, guid);
    EXPECT_EQ(edit->text(), QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
    edit->setText(QStringLiteral("not a guid"));
    CDataExchange save(&dialog, TRUE);
    GUID back;
    dialog.DDX_Text(&save, 1001, back);
    EXPECT_TRUE(save.Failed());
    EXPECT_EQ(g_messages.size(), 1);

    COleCurrency money;
    edit->setText(QStringLiteral(" 1.23455 "));
    CDataExchange saveMoney(&dialog, TRUE);
    dialog.DDX_Text(&saveMoney, 1001, money);
    EXPECT_EQ(money.m_cur, 12346);
    DECIMAL dec{};
    edit->setText(QStringLiteral("79228162514264337593543950335"));
    CDataExchange saveDec(&dialog, TRUE);
    dialog.DDX_Text(&saveDec, 1001, dec);
    EXPECT_FALSE(saveDec.Failed());
    CDataExchange loadDec(&dialog, FALSE);
    dialog.DDX_Text(&loadDec, 1002, dec);
    EXPECT_EQ(Edit(&dialog, 1002)->text(), QStringLiteral("79228162514264337593543950335"));
    char16_t buffer[6];
    edit->setText(QStringLiteral("harbour"));
    CDataExchange saveBuffer(&dialog, TRUE);
    dialog.DDX_Text(&saveBuffer, 1001, buffer, 6);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("harbo"));
}

TEST_F(DialogTest, ModalRunExchangesBothWaysAndKeepsBadInputOpen)
{
    Fields dialog;
    dialog.count = 7;
    dialog.depth = 2.5;
    bool stayed = false;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000);
        EXPECT_EQ(Edit(&dialog, 1001)->text(), QStringLiteral("7"));
        EXPECT_EQ(Edit(&dialog, 1002)->text(), QStringLiteral("2.5"));
        Edit(&dialog, 1001)->setText(QStringLiteral("99999999999"));
        dialog.accept();
        stayed = dialog.isVisible();
        Edit(&dialog, 1001)->setText(QStringLiteral("12"));
        Edit(&dialog, 1002)->setText(QStringLiteral("-3.25e1"));
        dialog.accept();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.count, 12);
    EXPECT_DOUBLE_EQ(dialog.depth, -32.5);
    EXPECT_EQ(dialog.OnCancelDialogs(0), 0);
}

// --- control set ---

TEST_F(DialogTest, ControlSetReplacesPlaceholdersAndDeletesItsControls)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DlgButtonStyle"), 9);
    QPointer<QWidget> shade, label, calc, color;
    {
        Fields dialog;
        EXPECT_EQ(dialog.Controls().GetButtonStyle(), 9);
        EXPECT_FALSE(dialog.Controls().IsFadeEnabled());
        EXPECT_EQ(dialog.AddShadeButton(7777, 0), nullptr);
        CShadeButtonST* b = dialog.AddShadeButton(1003, 0x03000120);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetShade(), 0);  // style 9 is no effect
        EXPECT_EQ(b->text(), QStringLiteral("OK"));
        EXPECT_FALSE(b->IsFlatLook());
        ZuStaticText* t = dialog.AddStaticText(1004, 2.0, RGB(255, 0, 0));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetText(), QStringLiteral("Depth"));
        EXPECT_EQ(t->GetTextColor(), RGB(255, 0, 0));
        ZuCalcEdit* c = dialog.AddCalcEdit(1002, TRUE);
        ASSERT_NE(c, nullptr);
        ZuColorButton* cb = dialog.AddColorButton(1005, TRUE, ZuColorButton::kAutomatic);
        ASSERT_NE(cb, nullptr);
        EXPECT_TRUE(cb->GetAutomaticText().isEmpty());
        EXPECT_FALSE(cb->GetOtherText().isEmpty());
        EXPECT_EQ(dialog.Controls().GetCount(), 4);
        shade = b;
        label = t;
        calc = c;
        color = cb;
    }
    EXPECT_TRUE(shade.isNull() && label.isNull() && calc.isNull() && color.isNull());
    // Every effect paints a face of its own.
    CShadeButtonST button;
    QList<QImage> faces;
    for (int e = 0; e < CShadeButtonST::kEffectCount; ++e) {
        button.SetShade(e);
        faces << button.PaintFace(QSize(40, 20));
    }
    for (int i = 0; i < faces.size(); ++i)
        for (int j = i + 1; j < faces.size(); ++j) EXPECT_NE(faces[i], faces[j]) << i << " " << j;
}

// --- placement ---

TEST(ZuPlacement, RulesOnMonitorTables)
{
    const std::vector<RECT> one = {RECT{0, 0, 1920, 1080}};
    const std::vector<RECT> two = {RECT{0, 0, 1920, 1080}, RECT{1920, 0, 3840, 1080}};
    const RECT window{0, 0, 400, 300};
    const struct {
        const char* what;
        int mode;
        ZuSavedPlacement saved;
        const std::vector<RECT>* monitors;
        bool apply;
    } cases[] = {
        {"mode 1 inside", 1, {100, 100, -1, -1, 0}, &one, true},
        {"mode 1 reaching the right edge", 1, {1520, 100, -1, -1, 0}, &one, false},
        {"mode 1 one pixel short of it", 1, {1519, 100, -1, -1, 0}, &one, true},
        {"mode 1 at the top edge", 1, {100, 0, -1, -1, 0}, &one, true},
        {"mode 2 at the top edge", 2, {100, 0, 500, 400, 0}, &one, true},
        {"mode 2 without a size", 2, {100, 100, -1, 400, 0}, &one, false},
        {"mode 2 larger than the monitor", 2, {0, 10, 1953, 400, 0}, &one, false},
        {"nothing stored", 1, {}, &one, false},
        {"second monitor", 1, {2000, 100, -1, -1, 0}, &two, true},
        {"left of every monitor", 1, {-500, 100, -1, -1, 0}, &two, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZuPlacementDecision d = ZuDecidePlacement(c.mode, c.saved, window, *c.monitors, 0, nullptr);
        EXPECT_EQ(d.apply, c.apply);
    }
    // Mode 2 with Zoom maximises even when the rectangle is refused.
    const ZuPlacementDecision zoomed = ZuDecidePlacement(2, {-1, -1, -1, -1, 1}, window, one, 0, nullptr);
    EXPECT_FALSE(zoomed.apply);
    EXPECT_TRUE(zoomed.maximise);
    // DlgPosMode 1: the main window on the other monitor keeps the dialog centred.
    const RECT mainOnSecond{2000, 0, 3000, 800};
    EXPECT_FALSE(ZuDecidePlacement(1, {100, 100, -1, -1, 0}, window, two, 1, &mainOnSecond).apply);
    EXPECT_TRUE(ZuDecidePlacement(1, {2100, 100, -1, -1, 0}, window, two, 1, &mainOnSecond).apply);
    EXPECT_EQ(ZuNearestMonitor(two, POINT{5000, 10}), 1);
}

TEST_F(DialogTest, ToolWindowsKeepTheirCornerAndMinimisedState)
{
    const QRect screen(0, 0, 1920, 1080);
    const struct {
        int x, y;
        bool fits;
    } cases[] = {
        {0, 0, true},     {1887, 1047, true}, {1888, 100, false}, {100, 1048, false},
        {-1, 100, false}, {100, -1, false},   {-1, -1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ZuStoredPosFits(c.x, c.y, screen), c.fits) << c.x << "," << c.y;
    // A screen left of the origin in the virtual desktop.
    EXPECT_TRUE(ZuStoredPosFits(-1500, 10, QRect(-1600, 0, 3520, 1080)));

    const QString section = QStringLiteral("ToolWnd");
    QWidget window;
    window.setGeometry(120, 90, 200, 100);
    window.show();
    ZuSaveWindowPos(&window, section, true);
    const QRect saved = window.frameGeometry();
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("XPos"), -1), saved.x());
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("YPos"), -1), saved.y());
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("Zoom"), 5), 0);

    QWidget again;
    again.resize(200, 100);
    ZuRestoreWindowPos(&again, section, ZuPosArea::kVirtualScreen, true);
    EXPECT_EQ(again.pos(), saved.topLeft());
    EXPECT_FALSE(again.isMinimized());

    // Minimised: only Zoom -1 is written, and the corner stays; without the
    // Zoom key nothing is written at all.
    window.showMinimized();
    if (window.isMinimized()) {
        ZuSaveWindowPos(&window, section, false);
        EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("Zoom"), 5), 0);
        ZuSaveWindowPos(&window, section, true);
        EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("Zoom"), 5), -1);
        EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("XPos"), -1), saved.x());
    }
}

TEST_F(DialogTest, ToolDialogsKeepOnlyTheirCornerThroughTheBase)
{
    const QString section = QStringLiteral("ToolDlg");
    ZuProfile::WriteInt(section, QStringLiteral("XPos"), 70);
    ZuProfile::WriteInt(section, QStringLiteral("YPos"), 80);
    ZuProfile::WriteInt(section, QStringLiteral("XSize"), 999);
    QPoint moved;
    {
        ZuDialogBase dialog(kForm);
        dialog.SetPlacementSection(section, ZuPosArea::kVirtualScreen, true);
        EXPECT_FALSE(dialog.CheckAutoCenter());
        EXPECT_EQ(dialog.GetPlacementMode(), 0);
        dialog.Create(kForm);
        EXPECT_EQ(dialog.pos(), QPoint(70, 80));
        EXPECT_FALSE(dialog.isMinimized());
        dialog.move(140, 150);
        moved = dialog.frameGeometry().topLeft();
        dialog.done(QDialog::Accepted);
    }
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("XPos"), -1), moved.x());
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("YPos"), -1), moved.y());
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("Zoom"), 5), 0);
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("XSize"), -1), 999);  // the size is not kept

    // A corner off the area is not used; a stored Zoom -1 shows it minimised.
    ZuProfile::WriteInt(section, QStringLiteral("XPos"), 100000);
    ZuProfile::WriteInt(section, QStringLiteral("Zoom"), -1);
    ZuDialogBase again(kForm);
    again.move(30, 40);
    again.SetPlacementSection(section, ZuPosArea::kPrimaryScreen, true);
    again.Create(kForm);
    EXPECT_EQ(again.pos(), QPoint(30, 40));
    EXPECT_TRUE(again.isMinimized());
    // Minimised, only Zoom is written as it ends.
    again.done(QDialog::Rejected);
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("XPos"), -1), 100000);
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("Zoom"), 5), -1);
}

TEST_F(DialogTest, SharedFormPartsTagTheirControls)
{
    constexpr UINT kShared = 5004;
    int built = 0;
    EXPECT_EQ(ZuDialogForms::Ensure(kShared, [&](QWidget*) { ++built; }), kShared);
    // A form already there is kept.
    ZuDialogForms::Ensure(kShared, [](QWidget*) { FAIL() << "replaced"; });
    QWidget body;
    EXPECT_TRUE(ZuDialogForms::Build(kShared, &body));
    EXPECT_EQ(built, 1);
    ZuDialogForms::Unregister(kShared);

    auto* row = ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}});
    body.setLayout(row);
    auto* cancel = qobject_cast<QPushButton*>(GetDlgItem(&body, 2));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("キャンセル"));
    // The buttons sit right of a stretch, in the order given.
    EXPECT_LT(row->indexOf(GetDlgItem(&body, 1)), row->indexOf(cancel));
    EXPECT_GT(row->indexOf(GetDlgItem(&body, 1)), 0);
}

TEST_F(DialogTest, CommandButtonsEndTheDialog)
{
    constexpr UINT kButtons = 5005;
    ZuDialogForms::Register(kButtons, [](QWidget* body) {
        body->setLayout(
            ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}));
    });
    // The buttons work as the form made them and as shaded buttons put in
    // their place while the dialog initialises.
    struct Shaded : ZuDialogBase {
        Shaded() : ZuDialogBase(kButtons) {}
        BOOL OnInitDialog() override
        {
            ZuDialogBase::OnInitDialog();
            AddShadeButton(1, 0);
            AddShadeButton(2, 0);
            return TRUE;
        }
    };
    for (const bool shaded : {false, true}) {
        for (const int id : {1, 2}) {
            SCOPED_TRACE(shaded * 10 + id);
            std::unique_ptr<ZuDialogBase> dialog =
                shaded ? std::make_unique<Shaded>() : std::make_unique<ZuDialogBase>(kButtons);
            bool ended = false;
            QTimer::singleShot(0, [&] {
                (void)QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000);
                if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(dialog.get(), id))) b->click();
                ended = !dialog->isVisible();
                if (!ended) dialog->done(0);  // a button that did nothing
            });
            EXPECT_EQ(dialog->DoModal(), id);
            EXPECT_TRUE(ended);
            EXPECT_EQ(GetDlgItem(dialog.get(), id)->inherits("CShadeButtonST"), shaded);
        }
    }
    ZuDialogForms::Unregister(kButtons);
}

TEST_F(DialogTest, EnterInAnEditIsOkNotTheButtonBesideIt)
{
    // An edit with a list button beside it, as the scale dialog has, and the
    // command row below; the form names no default button.
    constexpr UINT kEnter = 5006;
    ZuDialogForms::Register(kEnter, [](QWidget* body) {
        auto* column = new QVBoxLayout(body);
        auto* row = new QHBoxLayout;
        row->addWidget(ZuDialogForms::Tagged(new QLineEdit, 2101));
        row->addWidget(ZuDialogForms::Tagged(new QPushButton(QStringLiteral("▼")), 2302));
        column->addLayout(row);
        column->addLayout(
            ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}));
    });
    for (const bool shaded : {false, true}) {
        struct Dialog : ZuDialogBase {
            explicit Dialog(bool shade) : ZuDialogBase(kEnter), shade_(shade) {}
            BOOL OnInitDialog() override
            {
                ZuDialogBase::OnInitDialog();
                if (shade_)
                    for (int id : {2302, 1, 2}) AddShadeButton(id, 0);
                return TRUE;
            }
            bool shade_;
        } dialog(shaded);
        int listClicks = 0;
        QTimer::singleShot(0, [&] {
            (void)QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000);
            auto* list = qobject_cast<QAbstractButton*>(GetDlgItem(&dialog, 2302));
            QObject::connect(list, &QAbstractButton::clicked, [&] { ++listClicks; });
            QWidget* edit = GetDlgItem(&dialog, 2101);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
            if (dialog.isVisible()) dialog.done(0);
        });
        EXPECT_EQ(dialog.DoModal(), 1) << shaded;
        EXPECT_EQ(listClicks, 0) << shaded;
    }
    ZuDialogForms::Unregister(kEnter);
}

TEST_F(DialogTest, ReopenedDialogComesBackWhereItWasClosed)
{
    const QString section = QStringLiteral("RoutePropDlg");
    {
        Fields dialog;
        dialog.SetPlacementSection(1, section);
        EXPECT_TRUE(dialog.CheckAutoCenter());
        QTimer::singleShot(0, [&] {
            (void)QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000);
            dialog.move(50, 60);
            dialog.reject();
        });
        dialog.DoModal();
    }
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("XPos"), -1), 50);
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("YPos"), -1), 60);
    Fields again;
    again.SetPlacementSection(1, section);
    QPoint seen;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([&] { return again.isVisible(); }, 5000);
        seen = again.frameGeometry().topLeft();
        again.reject();
    });
    again.DoModal();
    EXPECT_EQ(seen, QPoint(50, 60));
}

// --- size ---

TEST_F(DialogTest, TallFixedDialogsScrollAndSizableOnesKeepTheirMinimum)
{
    ZuDialogBase::SetScreenHeightForTests(768);
    QSize size(400, 704);
    EXPECT_FALSE(ZuFitTallDialog(size, 768, 17));
    size = QSize(400, 900);
    EXPECT_TRUE(ZuFitTallDialog(size, 768, 17));
    EXPECT_EQ(size, QSize(423, 640));

    ZuDialogBase tall(kTallForm);
    tall.OnInitDialog();
    ASSERT_NE(tall.GetScroller(), nullptr);
    EXPECT_EQ(tall.height(), 640);
    ZuDialogScroller* scroller = tall.GetScroller();
    scroller->resize(400, 600);
    scroller->Refresh();
    const int page = scroller->GetPage().height();
    ASSERT_GT(page, 0);
    scroller->OnVScroll(ZuDialogScroller::kLineDown, 0, nullptr);
    EXPECT_EQ(scroller->GetPosition().y(), 60);
    scroller->OnVScroll(ZuDialogScroller::kLineDown, 0,
                        scroller->verticalScrollBar());  // a bar control: ignored
    EXPECT_EQ(scroller->GetPosition().y(), 60);
    for (int i = 0; i < 40; ++i) scroller->OnVScroll(ZuDialogScroller::kPageDown, 0, nullptr);
    EXPECT_EQ(scroller->GetPosition().y(), 900 - page);
    scroller->OnVScroll(ZuDialogScroller::kLineUp, 0, nullptr);
    EXPECT_EQ(scroller->GetPosition().y(), 900 - page - 60);

    Fields sizable;
    EXPECT_TRUE(sizable.EnableResizeFromSection(QStringLiteral("AboutDlg")));
    EXPECT_EQ(sizable.AddAnchor(1003, kAnchorBoth, kAnchorNone, 100, 100, 0, 0), 1);
    EXPECT_EQ(sizable.AddAnchor(1001, kAnchorNone, kAnchorHorz, 0, 0, 50, 0), 1);
    EXPECT_EQ(sizable.AddAnchor(9999, kAnchorBoth, kAnchorNone, 100, 100, 0, 0), 0);
    sizable.OnInitDialog();
    sizable.show();
    sizable.resize(400, 260);
    QApplication::processEvents();
    EXPECT_EQ(GetDlgItem(&sizable, 1003)->geometry().topLeft(), QPoint(300, 220));
    EXPECT_EQ(GetDlgItem(&sizable, 1001)->width(), 170);
    sizable.resize(100, 50);
    QApplication::processEvents();
    EXPECT_GE(sizable.width(), 300);
    EXPECT_GE(sizable.height(), 200);
    sizable.hide();

    ZuProfile::WriteInt(QStringLiteral("Fixed"), QStringLiteral("EnableResize"), 0);
    Fields fixed;
    EXPECT_FALSE(fixed.EnableResizeFromSection(QStringLiteral("Fixed")));
    EXPECT_EQ(fixed.AddAnchor(1003, kAnchorBoth, kAnchorNone, 100, 100, 0, 0), 0);
}

// --- property sheet ---

struct Page : ZuPropertyBase {
    Page() : ZuPropertyBase(kPageForm) {}
    int value = 4;
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1001, value); }
};

TEST_F(DialogTest, SheetFontComesFromTheSettingsOnTheSheetAndItsPages)
{
    {
        ZuPropertySheetBase sheet(0);
        EXPECT_FALSE(sheet.UsesSheetFont());
    }
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("PropertySheetFontSize"), 9);
    ZuPropertySheetBase sheet(0);
    auto* page = new Page;
    auto* second = new Page;
    sheet.AddPage(page);
    sheet.AddPage(second);
    EXPECT_EQ(sheet.GetTabs()->tabText(0), QStringLiteral("Page"));
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([&] { return sheet.isVisible(); }, 5000);
        EXPECT_EQ(Edit(page, 1001)->text(), QStringLiteral("4"));
        Edit(page, 1001)->setText(QStringLiteral("11"));
        sheet.accept();
    });
    EXPECT_EQ(sheet.DoModal(), 1);
    EXPECT_EQ(page->value, 11);
    EXPECT_EQ(sheet.font().family(), QStringLiteral("MS UI Gothic"));
    EXPECT_EQ(second->font().pointSize(), 9);

    ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("PropertySheetFonNamet"), u""_qs);
    ZuPropertySheetBase blank(0);
    EXPECT_FALSE(blank.UsesSheetFont());
}

TEST_F(DialogTest, SheetScrollsOnlyWithoutASizingLayout)
{
    ZuDialogBase::SetScreenHeightForTests(300);
    ZuPropertySheetBase tall(0);
    tall.AddPage(new ZuPropertyBase(kTallForm));
    tall.OnInitDialog();
    EXPECT_NE(tall.GetScroller(), nullptr);
    ZuPropertySheetBase sizing(0);
    sizing.AddPage(new Page);
    sizing.SetSizingBorder(true);
    sizing.EnableLayout(true);
    sizing.OnInitDialog();
    EXPECT_EQ(sizing.GetScroller(), nullptr);
}

}  // namespace

TEST(ZuDialogBaseSize, AFormWithALayoutIsItsLayoutsSizeNotTheDefaultOfUnplacedWidgets)
{
    constexpr UINT kLaidOut = 64001;
    ZuDialogForms::Register(kLaidOut, [](QWidget* body) {
        auto* row = new QHBoxLayout(body);
        row->addWidget(new QLabel(QStringLiteral("1 / ")));
        row->addWidget(new QLineEdit);
    });
    ZuDialogBase dialog(kLaidOut);
    dialog.Create(0, nullptr);
    EXPECT_LT(dialog.GetTemplateSize().height(), 200);
    EXPECT_LT(dialog.height(), 200);
    EXPECT_LT(dialog.width(), 500);
    ZuDialogForms::Unregister(kLaidOut);
}
