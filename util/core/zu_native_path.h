#pragma once
// The native name of a stored path text, as the file system calls take it:
// the platform's mapping (drive and share roots, separators, the long-path
// prefix dropped, components matched without regard to case). Empty when
// the path has no native form here (an unmapped drive or share).

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include "platform/core/win_path.h"

inline QByteArray ZuNativeName(const QString& stored)
{
    const QString native = NativePath::Resolve(stored);
    return native.isEmpty() ? QByteArray() : QFile::encodeName(native);
}
