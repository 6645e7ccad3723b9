#pragma once
// The set-up of the benches that draw: an offscreen application (made
// once, for QImage's painter, the fonts and the widgets), no settings file,
// and the anti-aliased drawing objects started; then the bench's scene,
// built once.

#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtWidgets/QApplication>
#include <functional>

#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi_manager.h"

// The offscreen application, made on the first call. Always a QApplication:
// every bench shares one program, and a bench with widgets may run after one
// that only draws.
inline void StartBenchApplication(const char* name)
{
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    new QApplication(argc, argv);
}

// Runs the work after the last benchmark, newest first, before the
// application is deleted: whatever holds a widget must go here, never into a
// static's destructor, which would run after Qt's own globals are gone and
// crash the program with every benchmark's output still unwritten.
void AtBenchExit(std::function<void()> work);

inline void StartGuiBench(const char* name)
{
    StartBenchApplication(name);
    ZuProfile::SetFileName(QStringLiteral("@None"));
    ZuGdiManager::GetInstance()->Start();
}

// The scene of type S, made after the set-up on first use.
template <typename S>
S& GuiBenchScene(const char* name)
{
    static S* scene = [name] {
        StartGuiBench(name);
        return new S;
    }();
    return *scene;
}

// One S for the run, made on first use and deleted by the exit work (for
// whatever holds a widget, a thread or a server).
template <typename S>
S& BenchExitOwned()
{
    static S* made = [] {
        auto* s = new S;
        AtBenchExit([s] { delete s; });
        return s;
    }();
    return *made;
}

// The scene of type S as GuiBenchScene makes it, deleted by the exit work.
template <typename S>
S& OwnedGuiBenchScene(const char* name)
{
    static S* made = [name] {
        StartGuiBench(name);
        return &BenchExitOwned<S>();
    }();
    return *made;
}
