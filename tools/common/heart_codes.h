// The heart-code rule one byte at a time, with no library at all: the launcher's DOS half
// (tools/launcher/dos/), a real-mode program without a C++ library, converts the door's output
// with the very same table and sequences as the board and the launcher (hearts.h), which build
// their streaming filter on it.
#pragma once

namespace common {

// WWIV's default colours for heart codes 0 to 9, as PC text attributes (low nibble the
// foreground with its bright bit, high nibble the background).
inline constexpr unsigned char heartColours[10] = {7, 11, 14, 5, 31, 2, 12, 9, 6, 3};

// The longest sequence ansiSequence writes: ESC [ 0 ;1 ;5 ;3x ;4x m.
inline constexpr int longestSequence = 16;

// Writes the ANSI sequence that selects a PC text attribute, starting from a reset; returns
// its length. PC colour numbers run blue-green-red, ANSI's red-green-blue, so the three low
// bits are reordered.
constexpr int ansiSequence(unsigned char attribute, char* out) {
  constexpr char ansiFromPc[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  out[0] = '\x1b';
  out[1] = '[';
  out[2] = '0';
  int length = 3;
  if (attribute & 0x08) out[length++] = ';', out[length++] = '1';
  if (attribute & 0x80) out[length++] = ';', out[length++] = '5';
  out[length++] = ';';
  out[length++] = '3';
  out[length++] = ansiFromPc[attribute & 0x07];
  const int background = (attribute >> 4) & 0x07;
  if (background != 0) {
    out[length++] = ';';
    out[length++] = '4';
    out[length++] = ansiFromPc[background];
  }
  out[length++] = 'm';
  return length;
}

// What becomes of the heart codes: ANSI colours, removed, or passed on as they are.
enum class HeartMode { ansi, strip, raw };

// The rule as a stream sees it, a byte at a time, so a 03h may end one write and its digit
// begin the next. A 03h not followed by a digit selects nothing and is dropped; the byte after
// it shows as usual. Every other byte, CP437 and line ends included, is kept.
class HeartStep {
 public:
  explicit constexpr HeartStep(HeartMode mode) : mode_(mode) {}

  // Writes what the byte shows as (at most longestSequence bytes); returns how many.
  constexpr int feed(char byte, char* out) {
    if (mode_ == HeartMode::raw) {
      out[0] = byte;
      return 1;
    }
    if (pending_) {
      pending_ = false;
      if (byte >= '0' && byte <= '9') {
        coloured_ = true;
        if (mode_ == HeartMode::ansi) return ansiSequence(heartColours[byte - '0'], out);
        return 0;
      }
    }
    if (byte == '\x03') {
      pending_ = true;
      return 0;
    }
    out[0] = byte;
    return 1;
  }

  // Writes what the end of the output needs: a colour reset once a colour was selected.
  constexpr int finish(char* out) {
    const bool reset = coloured_ && mode_ == HeartMode::ansi;
    pending_ = coloured_ = false;
    if (!reset) return 0;
    for (int i = 0; i < 4; ++i) out[i] = "\x1b[0m"[i];
    return 4;
  }

 private:
  HeartMode mode_;
  bool pending_ = false;  // the last byte fed was a 03h
  bool coloured_ = false;
};

}  // namespace common
