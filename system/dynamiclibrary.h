#pragma once
// Functions of a shared library opened at run time (dlopen): the program
// does not load the library, and all it brings, before something needs it.

#include <dlfcn.h>

#include <type_traits>

namespace glyphora {

// Sets fn to lib's function of that name; false when lib has none.
template <class Fn>
bool LoadSymbol(void *lib, Fn &fn, const char *name)
{
    fn = reinterpret_cast<std::remove_reference_t<Fn>>(dlsym(lib, name));
    return fn != nullptr;
}

} // namespace glyphora
