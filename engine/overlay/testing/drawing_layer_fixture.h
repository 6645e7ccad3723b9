#pragma once
// Small pieces the drawing layers' tests build their cases from.

#include <initializer_list>

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

namespace DrawingTesting {

// Element i of a layer as its kind's class (null for another kind).
template <typename T, typename Layer>
T* As(Layer& layer, int i)
{
    return dynamic_cast<T*>(layer.GetElm(i));
}

inline ZuArray<_FPOINT> Points(std::initializer_list<_FPOINT> list)
{
    ZuArray<_FPOINT> out;
    for (const _FPOINT& p : list) out.Add(p);
    return out;
}

// The bytes as a file of that name in the folder; its path.
inline QString WriteTemp(QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

}  // namespace DrawingTesting
