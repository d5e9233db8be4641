#pragma once
// Realistic drop files of every board family (invented callers), for the files that stand
// beside the one being fuzzed: USERS beside a fuzzed PCBOARD.SYS and the other way round,
// and a drop-file directory for the door configuration file.
#include <string>

namespace fuzz::samples {

std::string DoorSys();
std::string DorinfoDef();
std::string CallinfoBbs();
std::string SfdoorsDat();
std::string PcboardSys();  // the 128-byte 14.x block
std::string Users();       // two 400-byte records
std::string ChainTxt();
std::string TribbsSys();

// Writes all eight into the directory `dir` (made if needed) under the names boards give them.
void WriteAll(const std::string& dir);

}  // namespace fuzz::samples
