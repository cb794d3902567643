// The bulletin: RUMORAX.MSG, sixteen CR LF lines laid out as the front page of a gossip
// weekly, written afresh on every run through a 512-byte buffer.
#pragma once

#include "dropfile/door_info.h"
#include "headline/headline.h"

namespace door {

inline constexpr char bulletinFileName[] = "RUMORAX.MSG";
inline constexpr size_t bulletinBlock = 512;

// Creates or replaces the bulletin, writes it and closes it; any failure is raised, and
// what was written by then stays on disk.
void writeBulletin(const DoorInfo& info, const Headline& headline);

}  // namespace door
