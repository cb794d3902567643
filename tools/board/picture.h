// The screen as a PNG picture, drawn by libansilove in the IBM VGA font on an 80-column
// screen. The library is loaded only when a picture is asked for, so the board shows the
// bulletin in a terminal without it, and says so in one line when a picture needs it.
#pragma once

#include <string>
#include <string_view>

namespace board {

class PictureMaker {
 public:
  PictureMaker();  // loads libansilove, or BoardError
  ~PictureMaker();
  PictureMaker(const PictureMaker&) = delete;
  PictureMaker& operator=(const PictureMaker&) = delete;

  // Draws the screen (CP437 with ANSI colours) into the PNG file. The screen is read from a
  // file, as the library wants it: screenFile is written first and left to the caller.
  void draw(std::string_view screen, const std::string& screenFile,
            const std::string& pngFile) const;

 private:
  void* library_;
};

}  // namespace board
