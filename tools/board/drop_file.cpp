// The line layout is the classic WWIV one that other boards copy when they offer a "WWIV
// CHAIN.TXT": user number, alias, real name, then the caller's and the board's details.
#include "drop_file.h"

#include <stdio.h>

namespace board {
namespace {

std::string twoDigits(int value) {
  char text[8];
  snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

}  // namespace

bool fitsOnOneLine(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

std::string chainText(const Caller& caller, const Session& session) {
  const std::string date =
      twoDigits(session.month) + "/" + twoDigits(session.day) + "/" + twoDigits(session.year);
  const std::string logName =
      twoDigits(session.year) + twoDigits(session.month) + twoDigits(session.day) + ".LOG";
  const std::string directory = session.nodeDirectory + "/";
  const std::string lines[] = {
      caller.number,    // user number
      caller.alias,     // alias
      caller.realName,  // real name
      "",               // amateur radio call sign
      "30",             // age
      "M",              // sex
      "0",              // gold
      date,             // last logon
      "80",             // screen columns
      "25",             // screen lines
      "255",            // security level
      "1",              // co-sysop
      "1",              // sysop
      "1",              // ANSI
      "1",              // remote
      "3600",           // seconds left
      directory,        // text files directory
      directory,        // data directory
      logName,          // today's sysop log
      "BBS.LOG",        // the other log
      "38400",          // modem speed, "KB" for a local logon
      "0",              // com port
      "Rumorax Trash Test Board",
      "The Sysop",
      std::to_string(session.secondsPastMidnight),  // logon time
      "0",                                          // seconds on line so far
      "0",                                          // kilobytes uploaded
      "0",                                          // files uploaded
      "0",                                          // kilobytes downloaded
      "0",                                          // files downloaded
      "8N1",                                        // data bits, parity, stop bits
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace board
