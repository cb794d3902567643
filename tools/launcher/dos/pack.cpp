// pack STUB FILE: packs FILE, RUMNODE.COM as linked, in place behind STUB, the unpacker of
// unpack.cpp (whose header says how the bytes are packed), for a file of at most 8 KiB where
// g++ -m16 writes some 9 KiB of code. A program of the build machine, built by the host's g++.
// The search is plain and greedy: the file is small.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t window = 4095, shortest = 3, longest = 18;

Bytes readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes packed(const Bytes& in) {
  Bytes out;
  size_t flagsAt = 0;
  int items = 8;
  for (size_t at = 0; at < in.size();) {
    if (items == 8) {
      flagsAt = out.size();
      out.push_back(0);
      items = 0;
    }
    size_t bestLength = 0, bestDistance = 0;
    for (size_t distance = 1; distance <= window && distance <= at; ++distance) {
      size_t length = 0;
      while (length < longest && at + length < in.size() &&
             in[at + length - distance] == in[at + length])
        ++length;
      if (length > bestLength) bestLength = length, bestDistance = distance;
    }
    if (bestLength >= shortest) {
      out[flagsAt] |= static_cast<uint8_t>(1 << items);
      const uint16_t word = static_cast<uint16_t>(bestDistance | (bestLength - shortest) << 12);
      out.push_back(word & 0xFF);
      out.push_back(word >> 8);
      at += bestLength;
    } else {
      out.push_back(in[at++]);
    }
    ++items;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pack STUB FILE\n";
    return 2;
  }
  Bytes stub = readAll(argv[1]);
  const Bytes program = readAll(argv[2]);
  const Bytes data = packed(program);
  const size_t size = stub.size() + data.size();
  // The program is written back below 8000h, and the file copied to 8000h must end in the
  // segment.
  if (stub.size() < 4 || program.empty() || 0x100 + program.size() > 0x8000 || size > 0x7F00) {
    std::cerr << "pack: cannot pack " << argv[2] << "\n";
    return 1;
  }
  stub[2] = static_cast<uint8_t>(size & 0xFF);
  stub[3] = static_cast<uint8_t>(size >> 8);
  stub.insert(stub.end(), data.begin(), data.end());
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(stub.data()), static_cast<std::streamsize>(stub.size()));
  return 0;
}
