#pragma once
// The pictures' tests' enhanced metafile: one rectangle on a 2000 x 1000
// frame (0.01 mm) recorded for a 1024 x 768 device of 320 x 240 mm.

#include <QtCore/QByteArray>

#include "platform/gfx/testing/emf_writer.h"

inline QByteArray SmallEmf()
{
    EmfTestWriter e(2000, 1000, U_SIZEL{1024, 768}, U_SIZEL{320, 240});
    e.Add(U_EMRRECTANGLE_set(U_RECTL{1, 1, 20, 10}));
    return e.Bytes();
}
