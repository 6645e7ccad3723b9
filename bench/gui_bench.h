#pragma once
// The set-up of the benches that draw: an offscreen GUI application (made
// once, for QImage's painter and the fonts), no settings file, and the
// anti-aliased drawing objects started; then the bench's scene, built once.

#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtGui/QGuiApplication>

#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi_manager.h"

// The offscreen application of type App (QGuiApplication, or QApplication
// for the benches with widgets), made on the first call.
template <class App = QGuiApplication>
void StartBenchApplication(const char* name)
{
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    new App(argc, argv);
}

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
