#pragma once
// PROJ reached at run time through dlopen, so that no kiv library links it:
// the library, then its functions by name.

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
