#pragma once
// A system library opened the first time one of its functions is needed, its functions looked up by name
// into a table whose members keep the types of the library's own declarations.
#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "platform/result.hpp"

namespace quillora::platform {

// Opens `soname` and fills `table` through `bind(table, find)`, which calls `find(member, "name")` for each
// function. The library stays open for the life of the process: the table's pointers never dangle.
template <typename Table, typename Bind>
Result<Table> open_library(const char* soname, Bind bind) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return fail(std::string(soname) + " could not be loaded" + (why ? std::string(": ") + why : std::string()));
  }
  Table table{};
  std::string missing;
  bind(table, [&](auto& member, const char* name) {
    void* found = ::dlsym(handle, name);
    if (!found && missing.empty()) missing = name;
    member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(found);
  });
  if (!missing.empty()) {
    ::dlclose(handle);
    return fail(std::string(soname) + " has no " + missing);
  }
  return table;
}

}  // namespace quillora::platform

// Declares a table member typed from the library's own declaration of `name`.
#define QUILLORA_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// Looks `name` up into the table member of the same name (inside a bind function).
#define QUILLORA_LIBRARY_FIND(name) find(table.name, #name);
