#pragma once
// The print layouts a project keeps (its own and a folder tree of more).
// The layout class belongs to the printing library, which sits above this
// one: the project makes layouts by the class name "QemPrintInfo" and,
// while nobody has registered it, carries their sections as bytes.

#include <memory>

#include "engine/base/qem_base.h"
#include "engine/project/qem_folder.h"

class QemPrintLayout : public QemBase {
public:
    // Every setting and the title of another layout of the same class.
    virtual void CopyLayout(const QemPrintLayout& other) = 0;
    // The form version-5 project files hold; 1 read, 0 not (none known).
    virtual int ReadBinaryOld(CFile* file, int* code, ZuProgress* progress)
    {
        (void)file, (void)code, (void)progress;
        return 0;
    }
};

// A new layout of the registered class; null while none is registered.
std::unique_ptr<QemPrintLayout> MakePrintLayout();

template <>
struct QemFolderObjectMaker<QemPrintLayout> {
    static std::unique_ptr<QemPrintLayout> Make() { return MakePrintLayout(); }
};
