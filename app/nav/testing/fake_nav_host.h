/*
 * Answers the windows' calls from public fields and keeps what they ask for in public lists and
 * counters. A test sets the fields first, drives a window, then reads the records.
 */
#pragma once
// A navigation host for the tests: records what the windows ask of the
// application and answers from fields the test sets. Installed for the
// lifetime of the object.

#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <vector>

#include "app/nav/nav_host.h"

class FakeNavHost : public NavHost {
public:
    FakeNavHost() { SetNavHost(this); }
    // Clears the installed host whichever it is by then, so the lifetimes of two of these must not
    // overlap.
    ~FakeNavHost() override { SetNavHost(nullptr); }
    // A copy's destructor would uninstall the original too.
    FakeNavHost(const FakeNavHost&) = delete;
    FakeNavHost& operator=(const FakeNavHost&) = delete;

    QemMgr* ChartProject() override { return project; }
    bool HasChart() override { return chart; }
    void RedrawView(int updateNow) override { redraws.push_back(updateNow); }
    void RedrawMovingTargets() override { ++movingRedraws; }
    QImage GrabView() override { return view; }
    bool ViewCentre(_FPOINT& out) override
    {
        out = centre;
        return true;
    }
    void PostFrameCommand(UINT id) override { commands.push_back(id); }
    void ActivateMainFrame() override { ++activations; }
    QWidget* MainWindow() override { return nullptr; }
    void ShowDialogHelp(UINT templateId) override { helps.push_back(templateId); }
    // Returns at once, so no test waits on a modal box.
    int MessageBox(const QString& text, unsigned) override
    {
        messages << text;
        return 1;
    }
    RouteStore* Routes() override { return routes; }
    QObject* GpsReceiver() override { return receiver; }
    // out is written even when the answer is false: the result tells whether the position counts.
    bool OwnShip(_FPOINT& out) override
    {
        out = ownShip;
        return hasOwnShip;
    }
    QRect ViewScreenRect() override { return viewRect; }
    QRect ToolButtonsScreenRect() override { return buttonsRect; }

    // The pointers are borrowed: the test owns the objects and keeps them alive while a window may
    // ask for them.
    QemMgr* project = nullptr;
    bool chart = false;
    QImage view;
    _FPOINT centre;
    RouteStore* routes = nullptr;
    QObject* receiver = nullptr;
    bool hasOwnShip = false;
    _FPOINT ownShip;
    QRect viewRect;
    QRect buttonsRect;
    std::vector<int> redraws;
    int movingRedraws = 0;
    std::vector<UINT> commands;
    std::vector<UINT> helps;
    QStringList messages;
    int activations = 0;
};
