// Opening a file by its path the system's own way, for the portable part's C streams: the
// path's bytes on POSIX, its wide characters on Windows, where a narrow name is read in the
// ANSI code page and loses every letter outside it (a node folder "José" or "узел"). Each
// platform half provides it in files.cpp, which is compiled into the portable library, so
// that whatever links that library (its own tests too) opens files as the launcher does.
#pragma once

#include <stdio.h>

#include <filesystem>

namespace launcher {

// fopen(path, mode) by the path's own name; nullptr with errno set when it cannot.
FILE* openFile(const std::filesystem::path& path, const char* mode);

}  // namespace launcher
