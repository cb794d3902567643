// The interpreter's exit code is not the door's business: whatever it prints, the run ends
// normally. Only failing to start it at all is a failure of the door.
#include "bulletin/bulletin_display.h"

#include "door/failure.h"
#include "platform/platform.h"

namespace door {

namespace {

constexpr Text command = literal("TYPE RUMORAX.MSG");

}  // namespace

platform::Interpreter interpreterToRun() {
  constexpr Text name = literal("COMSPEC=");
  for (size_t i = 0;; ++i) {
    const char* string = platform::environmentString(i);
    if (string == nullptr) return {platform::defaultInterpreter, true};
    if (startsWith(string, name)) return {string + name.size, false};
  }
}

void showBulletin() {
  if (command.size > longestCommand) {
    raiseFailure(failure::illegalFunctionCall, Operation::StartInterpreter);
  }
  char tail[3 + longestCommand];
  size_t length = 0;
  const Text pieces[] = {literal("/C "), command};
  for (const Text& piece : pieces) {
    for (size_t i = 0; i < piece.size; ++i) tail[length++] = piece.bytes[i];
  }

  const int failed = platform::runInterpreter(interpreterToRun(), tail, length);
  if (failed != 0) raiseFailure(failed, Operation::StartInterpreter);
}

}  // namespace door
