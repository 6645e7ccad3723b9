#pragma once
// Shared by the fuzz targets: the one application object that fonts and
// images need, a scratch file for readers that only take a path, and the
// decode budget every target runs under (set before the first input by
// fuzz_budget.cpp, which every target links).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtGui/QGuiApplication>

#include "platform/gfx/decode_budget.h"

namespace fuzz {

// Pictures of up to 4 megapixels, each decode stopped after half a second:
// a target that decodes an input a few times stays inside libFuzzer's
// -timeout=2, and the budgets' own refusals are fuzzed with every input.
inline constexpr DecodeLimits kDecodeLimits{4'000'000, 500};

inline void SetDecodeBudget() { DecodeBudget::SetLimits(kDecodeLimits); }

// Starts an offscreen application of type App (QApplication for the
// targets with widgets) that lives as long as the process.
template <class App = QGuiApplication>
void StartGui()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new App(argc, argv);
}

// A folder of this process for scratch files, in memory when /dev/shm is
// there (fuzzing writes thousands of files a second).
inline QString ScratchDir()
{
    static const QString dir = [] {
        const QString base =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = base + QStringLiteral("/kiv-fuzz-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

// The input written to a scratch file of the given name; its path.
inline QString WriteScratch(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = ScratchDir() + u'/' + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (size) f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    return path;
}

}  // namespace fuzz
