// One node of the pretend board: a scratch directory that holds the drop file while the door
// runs there, removed with everything in it when the run is over.
#pragma once

#include <string>
#include <string_view>

namespace board {

class ScratchNode {
 public:
  ScratchNode();  // a fresh directory under TMPDIR (or /tmp)
  ~ScratchNode();
  ScratchNode(const ScratchNode&) = delete;
  ScratchNode& operator=(const ScratchNode&) = delete;

  const std::string& directory() const { return directory_; }

  // Writes a new file of that name in the node.
  void writeFile(std::string_view name, std::string_view bytes) const;

 private:
  std::string directory_;
};

// How the door ended, as waitpid tells it.
struct DoorEnd {
  std::string output;  // everything it printed on standard output
  int status = 0;
};

// The door's absolute path, or BoardError when there is no runnable file there.
std::string findDoor(const std::string& path);

// Runs the door in the node as a board runs it: standard output piped to the board, standard
// input empty, standard error shared, and the board's environment without COMSPEC so that
// the door's own interpreter shows the bulletin. Returns when the door and all it started
// have closed the pipe and the door has ended.
DoorEnd runDoor(const std::string& door, const ScratchNode& node);

// A line about a door that did not end with exit code 0, or "" when it did.
std::string abnormalEnd(int status);

}  // namespace board
