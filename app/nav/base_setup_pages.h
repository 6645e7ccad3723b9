#pragma once
// The pages of the basic settings sheet but the GPS page and the shell's
// tool-window page. Each fills its controls from the settings when it is
// initialised and, when it is validated, writes the values that differ
// from the stored ones and tells the sheet that settings were written.

#include <array>
#include <functional>
#include <initializer_list>

#include "app/shell/system_env_mgr.h"
#include "util/ui/zu_property.h"

class CBaseSetupSheet;
class QAbstractButton;
class QCheckBox;

// What the sheet's own pages share: the sheet, and the controls by id.
class BaseSetupPage : public ZuPropertyBase {
    Q_OBJECT
public:
    BaseSetupPage(UINT templateId, const QString& caption, QWidget* parent = nullptr);
    void SetSheet(CBaseSetupSheet* sheet) { sheet_ = sheet; }

    QCheckBox* CheckBox(int id) const;
    bool IsChecked(int id) const;
    void SetChecked(int id, bool on);
    // The index of the checked button of a radio group, 0 when none is.
    int RadioIndex(std::initializer_list<int> ids) const;
    void SetRadioIndex(std::initializer_list<int> ids, int index);
    QString Text(int id) const;
    void SetText(int id, const QString& text);
    void Enable(int id, bool on);
    // The number at the start of an edit's text (C library rules, no locale).
    double Number(int id) const;
    int Integer(int id) const;

protected:
    void MarkChanged();
    // Connects a button's click to the handler.
    void OnClicked(std::initializer_list<int> ids, const std::function<void()>& handler);

    CBaseSetupSheet* sheet_ = nullptr;
};

// "表示・操作".
class CBaseSetupPage1 : public BaseSetupPage {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1051;
    explicit CBaseSetupPage1(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnWheelClicked();
    void OnScreenShotClicked();
};

// "情報選択": the items of the three information levels, one level shown.
class CBaseSetupPage2 : public BaseSetupPage {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1052;
    static constexpr int kLevelCombo = 2201;
    using Slots = std::array<std::array<int, SystemEnvMgr::kSlotItems>, SystemEnvMgr::kSlotLevels>;
    explicit CBaseSetupPage2(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The shown level's boxes into its row, then the combo's level shown.
    void OnLevelChange();
    Slots& GetSlots() { return slots_; }
    int GetLevel() const { return level_; }

private:
    int level_ = -1;
    Slots slots_{};
};

// "警報".
class CBaseSetupPage4 : public BaseSetupPage {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1054;
    explicit CBaseSetupPage4(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void OnVectorClicked();
    void OnModeClicked();
    void Convert(int from, int to, double factor, int decimals);
    int converting_ = 0;
};

// "ルート航法".
class CBaseSetupPage5 : public BaseSetupPage {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1055;
    explicit CBaseSetupPage5(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void Convert(int from, int to, bool toMetres);
    int converting_ = 0;
};

// "診断ログ".
class CBaseSetupPage6 : public BaseSetupPage {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1056;
    explicit CBaseSetupPage6(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};

// "情報ウィンドウ": which gauge windows open, and the trip counter.
class CBaseSetupPage7 : public BaseSetupPage {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1619;
    static constexpr int kCounterEdit = 2101;
    static constexpr int kClearButton = 2301;
    // The gauge windows' check boxes; each window's id is the box's + 150.
    static constexpr std::array<int, 14> kGaugeChecks = {2630, 2631, 2632, 2633, 2610, 2611, 2612,
                                                         2613, 2614, 2615, 2620, 2621, 2622, 2623};
    explicit CBaseSetupPage7(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnClearCounter();
    static QString CounterText(double metres);

private:
    void ShowCounter();
};
