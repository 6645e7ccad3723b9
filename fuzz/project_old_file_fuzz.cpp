// The project files of the previous generation from damaged bytes: the
// enciphered form (both modes) and versions 6, 5 and 4, read through the entry that
// takes what the current reader does not, with the fixed password the
// seeds were written with. Nothing crashes, reads out of bounds or leaves
// a nesting counter raised. Seeded with files of the tests' python writer
// (fuzz/seeds/project_old_file; the image, relief and print-layout seeds
// hold the tests' stand-in members). No network transport is installed, so a
// data source named by a file is read and never contacted.

#include <cstdint>
#include <cstdlib>

#include "engine/base/qem_base.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_mgr_file_state.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        return true;
    }();
    (void)installed;
    ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
    QemMgr project(1);
    const QString password = QStringLiteral("chart-2026");
    project.SetPassword(&password, 0);
    int code = 0;
    project._ReadCryptOrV6(&in, &code, nullptr);
    if (QemProjectIo::AreaMapReadDepth() != 0 || QemProjectIo::BkListFlag() != 0) std::abort();
    return 0;
}
