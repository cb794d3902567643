// libansilove is opened with dlopen by its run-time name; its header gives the types of the
// functions looked up, so they cannot drift from the library's own declarations. Nine-dot
// cells are what a VGA card shows: line-drawing characters fill the ninth column, so the
// banner's box drawing joins up as on the caller's screen.
#include "picture.h"

#include <ansilove.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "board_error.h"

namespace board {
namespace {

constexpr char libraryName[] = "libansilove.so.1";

template <typename Function>
Function* lookUp(void* library, const char* name) {
  void* address = dlsym(library, name);
  if (address == nullptr) throw BoardError(std::string(libraryName) + " has no " + name);
  return reinterpret_cast<Function*>(address);
}

void writeScreen(std::string_view screen, const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  while (written && !screen.empty()) {
    const ssize_t count = write(fd, screen.data(), screen.size());
    written = count > 0;
    if (written) screen.remove_prefix(static_cast<size_t>(count));
  }
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written) throw BoardError("cannot write the screen to " + path);
}

}  // namespace

PictureMaker::PictureMaker() : library_(dlopen(libraryName, RTLD_NOW | RTLD_LOCAL)) {
  if (library_ == nullptr) {
    throw BoardError(std::string("libansilove is missing, needed for --png (") + libraryName +
                     " not loadable; install the Debian package libansilove1)");
  }
}

PictureMaker::~PictureMaker() {
  dlclose(library_);
}

void PictureMaker::draw(std::string_view screen, const std::string& screenFile,
                        const std::string& pngFile) const {
  auto* init = lookUp<decltype(ansilove_init)>(library_, "ansilove_init");
  auto* load = lookUp<decltype(ansilove_loadfile)>(library_, "ansilove_loadfile");
  auto* render = lookUp<decltype(ansilove_ansi)>(library_, "ansilove_ansi");
  auto* save = lookUp<decltype(ansilove_savefile)>(library_, "ansilove_savefile");
  auto* describe = lookUp<decltype(ansilove_error)>(library_, "ansilove_error");
  auto* clean = lookUp<decltype(ansilove_clean)>(library_, "ansilove_clean");

  writeScreen(screen, screenFile);
  ansilove_ctx context;
  ansilove_options options;
  if (init(&context, &options) != 0) throw BoardError("libansilove cannot start");
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 9;
  options.columns = 80;
  std::string input = screenFile;
  std::string output = pngFile;
  const bool drawn = load(&context, input.data()) == 0 && render(&context, &options) == 0 &&
                     save(&context, output.data()) == 0;
  const char* problem = drawn ? nullptr : describe(&context);
  const std::string why = problem != nullptr ? problem : "no reason given";
  clean(&context);
  if (!drawn) throw BoardError("libansilove cannot draw " + pngFile + ": " + why);
}

}  // namespace board
