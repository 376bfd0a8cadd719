#pragma once
// A system library opened the first time one of its functions is needed, its functions looked up by name
// into a table whose members keep the types of the library's own declarations.
#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "platform/result.hpp"

namespace quillora::platform {

// Opens `soname` and fills a `Table`, whose `bind(find)` calls `find(member, "name")` for each of its
// functions. The library stays open for the life of the process: the table's pointers never dangle.
template <typename Table>
Result<Table> open_library(const char* soname) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return fail(std::string(soname) + " could not be loaded" + (why ? std::string(": ") + why : std::string()));
  }
  Table table{};
  std::string missing;
  table.bind([&](auto& member, const char* name) {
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

// The library of `Table` (its `kSoname`), opened by the first call; every later call has the same answer.
template <typename Table>
const Result<Table>& library() {
  static const Result<Table> opened = open_library<Table>(Table::kSoname);
  return opened;
}

}  // namespace quillora::platform

// The members of a table, one per function of the list (each typed from the library's own declaration), and
// its `bind`.
#define QUILLORA_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
#define QUILLORA_LIBRARY_FIND(name) find(name, #name);
#define QUILLORA_LIBRARY_TABLE(FUNCTIONS) \
  FUNCTIONS(QUILLORA_LIBRARY_FUNCTION)    \
  template <typename Find>                \
  void bind(Find find) {                  \
    FUNCTIONS(QUILLORA_LIBRARY_FIND)      \
  }
