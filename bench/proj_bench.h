#pragma once
// PROJ reached at run time through dlopen, so that no kiv library links it:
// the library, its functions by name, and the set the benches call.

#include <dlfcn.h>
#include <proj.h>

// libproj, or null when it is not installed.
inline void* OpenProjLibrary()
{
    void* lib = dlopen("libproj.so", RTLD_NOW);
    if (!lib) lib = dlopen("libproj.so.25", RTLD_NOW);
    return lib;
}

// `fn` := the library's function of that name; null when it has none.
template <class F>
void ProjFunction(void* lib, F& fn, const char* name)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
}

// The functions the benches call, found once; ctx stays null (and the PROJ
// benches skip) when the library or one of them is missing.
struct ProjLibrary {
    decltype(&proj_context_create) contextCreate = nullptr;
    decltype(&proj_create) create = nullptr;
    decltype(&proj_create_crs_to_crs) crsToCrs = nullptr;
    decltype(&proj_normalize_for_visualization) normalize = nullptr;
    decltype(&proj_destroy) destroy = nullptr;
    decltype(&proj_trans) trans = nullptr;
    decltype(&proj_trans_generic) transGeneric = nullptr;
    PJ_CONTEXT* ctx = nullptr;

    ProjLibrary()
    {
        void* lib = OpenProjLibrary();
        if (!lib) return;
        ProjFunction(lib, contextCreate, "proj_context_create");
        ProjFunction(lib, create, "proj_create");
        ProjFunction(lib, crsToCrs, "proj_create_crs_to_crs");
        ProjFunction(lib, normalize, "proj_normalize_for_visualization");
        ProjFunction(lib, destroy, "proj_destroy");
        ProjFunction(lib, trans, "proj_trans");
        ProjFunction(lib, transGeneric, "proj_trans_generic");
        if (contextCreate && create && crsToCrs && normalize && destroy && trans && transGeneric)
            ctx = contextCreate();
    }
    // The operation of a PROJ string; null without the library.
    PJ* Make(const char* definition) const { return ctx ? create(ctx, definition) : nullptr; }
};

inline const ProjLibrary& TheProj()
{
    static const ProjLibrary proj;
    return proj;
}
