// export.h: marks the symbols that form the library's public ABI.
//
// Both builds compile with hidden visibility by default; only the class
// interface, the search constants and the C entry points carry LUMARIS_API
// and appear in the shared library's dynamic symbol table.
#ifndef LUMARIS_EXPORT_H
#define LUMARIS_EXPORT_H

#if defined(_WIN32)
#define LUMARIS_API
#else
#define LUMARIS_API __attribute__((visibility("default")))
#endif

#endif  // LUMARIS_EXPORT_H
