#pragma once
// GEOS's C API loaded at run time from libgeos_c, so that a comparison
// builds without GEOS's headers and reports an error where the library is
// missing. G holds the function pointers and a `handle`; bind(g, sym)
// resolves them with sym(pointer, "GEOS…_r") and answers whether all were
// found. The answer is made once per G: null when the library or a
// function is missing.

#include <dlfcn.h>

#include <type_traits>

template <typename G, typename Bind>
const G* LoadGeos(Bind bind)
{
    static const G geos = [&] {
        G g;
        void* lib = dlopen("libgeos_c.so.1", RTLD_NOW);
        if (!lib) return g;
        auto sym = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        if (bind(g, sym)) g.handle = g.init();
        return g;
    }();
    return geos.handle ? &geos : nullptr;
}
