#pragma once
// The league on this board: its files in the game's directory, the boxes and the inbound
// the mailer serves, and the steps that use them. Files are reached through the DOS run
// time (pc/), as the rest of the game reaches them.
#include <optional>
#include <string>
#include <vector>

#include "game/league/parts.h"

namespace zqn::league {

constexpr char kConfigFile[] = "league.cfg";
constexpr char kTableFile[] = "league.dat";
constexpr char kSequenceFile[] = "league.seq";
constexpr char kScreenFile[] = "league.ans";
constexpr char kPacketPattern[] = "*.zql";
constexpr int kFilesPerRun = 1000;    // delivered files looked at in one import
constexpr int kRefusedKept = 200;     // refused files kept, the newest

// ---- Files

enum class Read { Ok, Missing, TooLarge, Link, NotAFile, Failed };
// The whole file, at most `limit` bytes (TooLarge when there are more). `noFollow`: a link
// is not followed (Link).
Read ReadBounded(const std::string& dosName, size_t limit, std::string& out, bool noFollow = false);
// Replaces the file as a whole (written beside, flushed, renamed over); false on failure.
bool WriteWhole(const std::string& dosName, const std::string& bytes);
std::string Join(const std::string& directory, const std::string& name);  // DIR\NAME

// ---- The league as set up here

struct League {
    Config config;
    Seed seed{};
};

// Whether the game's directory has a league.cfg at all.
bool Configured();
// The configuration read and judged; the key loaded when `withKey`. Every problem is in
// `problems`, one line each; nullopt when the league cannot be used.
std::optional<League> Load(bool withKey, std::vector<std::string>& problems);
// The configuration's lines alone (for KEYGEN, before the league is complete).
std::optional<Config> LoadLines(std::vector<std::string>& problems);

// The table of this league; empty (and `problem` set) when there is none or it is unusable.
Table LoadTable(const Config& config, std::string& problem);
// Writes the table, the members' standings only.
bool SaveTable(const Config& config, const Table& table);
// Removes what a killed run left of the league's files (their half-written replacements).
void RemoveLeftovers();

// ---- Keys

// The secret key file's text, and back.
std::string SecretText(const Seed& seed);
bool ParseSecret(std::string_view text, Seed& seed);
PublicKey PublicOf(const Seed& seed);

// ---- Exchange

struct ImportReport {
    int accepted = 0, superseded = 0, refused = 0, forwarded = 0;
    bool more = false;  // the inbound held more files than one run takes
    std::vector<std::string> problems;  // what went wrong on this board's side (a box, the table)
};
ImportReport Import(const League& league, Table& table);

struct ExportReport {
    bool written = false;
    uint64_t sequence = 0;
    size_t rows = 0;
    std::vector<std::string> boxes;
    std::vector<std::string> problems;
};
// This board's rows from the user base in memory (UserBase); `caller` (may be empty) is the
// name whose play is counted.
ExportReport Export(const League& league, Table& table, const std::string& caller);

// The box file's name of a packet: "zq", eight hex digits of the sender's id, "-", sequence.
std::string PacketName(const std::string& board, uint64_t sequence);

// ---- Screens

// The league's standings as an ANSI screen (the top ten's art, then the ten best).
std::string StandingsScreen(const Config& config, const Table& table);

}  // namespace zqn::league
