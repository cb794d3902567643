// Heart codes become ANSI colours, through the byte rule of heart_codes.h that the DOS
// launcher shares.
#include "hearts.h"

namespace common {

std::string ansiForAttribute(unsigned char attribute) {
  char sequence[longestSequence];
  return std::string(sequence, ansiSequence(attribute, sequence));
}

void HeartFilter::feed(std::string_view bytes, std::string& shown) {
  if (mode_ == HeartMode::raw) {
    shown += bytes;
    return;
  }
  char out[longestSequence];
  for (const char byte : bytes) shown.append(out, step_.feed(byte, out));
}

void HeartFilter::finish(std::string& shown) {
  char out[longestSequence];
  shown.append(out, step_.finish(out));
}

std::string ansiFromHearts(std::string_view doorOutput) {
  std::string shown;
  shown.reserve(doorOutput.size() + doorOutput.size() / 4);
  HeartFilter filter(HeartMode::ansi);
  filter.feed(doorOutput, shown);
  filter.finish(shown);
  return shown;
}

}  // namespace common
