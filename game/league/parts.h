#pragma once
// The league of boards, piece by piece: its configuration, the signed standing a board sends
// (a "packet"), the league's table of every board's rows, and the ranking across boards.
// The readers here work on bytes in memory and touch no file, so that tests and the fuzz
// harness can give them anything a mailer could deliver.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zqn::league {

constexpr size_t kMaxMembers = 100;
constexpr size_t kMaxRows = 100;         // rows of one board in a packet and in the table
constexpr size_t kMaxNameLength = 80;    // a player's name, as the user base holds it
constexpr size_t kMaxBoardName = 40;
constexpr size_t kMaxLeagueName = 40;
constexpr size_t kMaxPathLength = 255;
constexpr size_t kMaxPacketBytes = 16 * 1024;  // a full packet of 100 rows is about 11 KB
constexpr size_t kMaxConfigBytes = 64 * 1024;
constexpr size_t kMaxTableBytes = 2 * 1024 * 1024;
constexpr int32_t kMaxPlays = 1000000000;

using PublicKey = std::array<uint8_t, 32>;
using Seed = std::array<uint8_t, 32>;  // the secret: the key pair is made from it

// ---- Words and names

// An FTN address (zone:net/node, optionally .point and @domain) or a short name of letters,
// digits, dot, dash and underscore, at most 32 characters.
bool ValidBoardId(std::string_view id);
// Text to show (code page 437): no control character, 1 to `limit` bytes.
bool ValidText(std::string_view text, size_t limit);
// "ed25519:" and the key in base64.
std::string KeyText(const PublicKey& key);
std::optional<PublicKey> ParseKeyText(std::string_view text);

// ---- Configuration: league.cfg

enum class Role { Member, Hub };

struct Member {
    std::string id;
    std::string name;  // the board's name, as the league shows it
    PublicKey key{};
};

struct Box {
    std::string member;  // whom the mailer carries this box to
    std::string path;
};

struct Config {
    std::string name;  // the league's
    std::string board; // this board's id
    Role role = Role::Member;
    bool roleGiven = false;
    std::string inbound, secret = "league.key", refused = "league-refused";
    std::vector<Box> boxes;
    std::vector<Member> members;

    const Member* member(std::string_view id) const;
    const Box* boxFor(std::string_view id) const;
};

struct ConfigReading {
    Config config;
    std::vector<std::string> errors;  // "league.cfg:7: what is wrong", in line order
};

// Reads the lines; `file` names the file in the messages. Only the lines themselves are
// judged here (Complete judges whether the whole makes a league).
ConfigReading ParseConfig(std::string_view text, const std::string& file);
// What a league still lacks: no name, this board not a member, a box missing...
std::vector<std::string> Incomplete(const Config& config, const std::string& file);

// ---- Rows and packets

struct Row {
    int32_t score = 0;
    int32_t plays = 0;
    std::string name;
    bool operator==(const Row&) const = default;
};

struct Packet {
    std::string league;
    std::string board;
    uint64_t sequence = 0;
    std::string time;  // "YYYY-MM-DD HH:MM:SS", the sending board's clock
    std::vector<Row> rows;
};

// The packet's bytes, signed with the board's secret.
std::string EncodePacket(const Packet& packet, const Seed& seed);

enum class Verdict {
    Accepted,
    Oversized,     // larger than any packet
    Malformed,     // not a packet of ours: truncated, a line out of form, a row out of range
    Foreign,       // another league's
    UnknownSender, // no member of this league
    OwnBoard,      // this board's own packet come back
    Forged,        // the signature is not the sender's
    Replayed,      // not newer than the last one taken from its sender
};
const char* VerdictWord(Verdict v);  // "forged", "replayed"... (refused files carry it)

struct Checked {
    Verdict verdict = Verdict::Malformed;
    std::string why;  // for the log: what exactly was wrong
    Packet packet;    // whole when accepted; the header as far as it was read otherwise
};

// Checks a delivered file against the league: size, form, league, sender, signature, and
// a sequence above `lastSequence(sender)` (0 when nothing was taken from it yet).
Checked CheckPacket(std::string_view bytes, const Config& config,
                    const std::function<uint64_t(std::string_view)>& lastSequence);

// ---- The league's table: every board's last accepted standing

struct Standing {
    std::string board;
    uint64_t sequence = 0;
    std::string time;    // the packet's
    long received = 0;   // when it was taken, seconds of this board's clock
    std::vector<Row> rows;
};

struct Table {
    std::vector<Standing> boards;
    const Standing* find(std::string_view id) const;
    Standing& take(std::string_view id);  // the board's standing, made when it has none
    uint64_t lastSequence(std::string_view id) const;
};

std::string EncodeTable(const Table& table, const std::string& league);
// False (with `why`) when the bytes are not a table of this league; the table is then empty.
bool ParseTable(std::string_view bytes, const std::string& league, Table& table, std::string& why);

struct Place {
    Row row;
    std::string board;
};
// The best `count` rows of the members' standings: score, then board id, then the board's
// own order, so that every board ranks the same table alike.
std::vector<Place> Rank(const Table& table, const Config& config, size_t count);

// ---- Time stamps

// Seconds since 1970 of the door's clock (local time) as "YYYY-MM-DD HH:MM:SS".
std::string StampText(long seconds);
bool ValidStamp(std::string_view text);

}  // namespace zqn::league
