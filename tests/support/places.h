// The places the door's failure report names, one per failing operation, as a sysop reads
// them after "at address". Every test that checks a report takes its place from here: the
// C++ tests of every build include this header, and the Python runners and shell scripts
// read this very file through tests/support/places.py, so the table cannot drift between
// them. They are written out rather than taken from the door's own table, which is what they
// check. Only string literals, so any build's test programs can include it.
#pragma once

namespace testing_support::places {
inline constexpr const char* openDropFile = "1A2F:003C";
inline constexpr const char* readUserNumber = "1A2F:0071";
inline constexpr const char* readAlias = "1A2F:008E";
inline constexpr const char* readRealName = "1A2F:00AB";
inline constexpr const char* createBulletin = "1B04:0022";
inline constexpr const char* writeBulletin = "1B04:01F6";
inline constexpr const char* closeBulletin = "1B04:0310";
inline constexpr const char* startInterpreter = "1C13:0058";
}  // namespace testing_support::places
