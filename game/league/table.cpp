// The league's table "league.dat": every board's last accepted standing, this board's own
// among them, and the ranking across boards.
//
//   zqn21-league-table 1
//   league Trivia League
//   board 21:1/101
//   sequence 1766325727
//   time 2026-12-21 14:02:07
//   received 1766325800
//   rows 1
//   row 1500 4 Joe Caller
//   board 21:1/102
//   ...
#include <algorithm>

#include "game/league/parts.h"
#include "game/league/text.h"

namespace zqn::league {
namespace {

// Keeps the boards' standings as text and in memory, and ranks their rows. EncodeTable writes a
// header and then a block of five lines and its rows for each board; ParseTable reads the same
// order back and gives either the whole table or an empty one. Table's own methods search by board
// id, and ParseTable uses that search to refuse a board listed twice. Rank reads a table without
// changing it and leaves out boards the configuration no longer lists.
constexpr std::string_view kMagic = "zqn21-league-table 1";

bool Field(std::string_view line, std::string_view key, std::string_view& out) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return false;
    out = line.substr(key.size() + 1);
    return true;
}

}  // namespace

const Standing* Table::find(std::string_view id) const {
    // A linear search. The pointer leads into the vector, so it is good only until `boards` is
    // next changed.
    for (const Standing& s : boards)
        if (s.board == id) return &s;
    return nullptr;
}

Standing& Table::take(std::string_view id) {
    for (Standing& s : boards)
        if (s.board == id) return s;
    // A new standing has sequence 0 and no rows until the caller fills it. Adding one may move the
    // others, so a reference from an earlier take must not be kept across this call.
    boards.push_back(Standing{std::string(id)});
    return boards.back();
}

uint64_t Table::lastSequence(std::string_view id) const {
    const Standing* s = find(id);
    // 0 stands for nothing taken yet; CheckPacket accepts only sequences above it.
    return s ? s->sequence : 0;
}

std::string EncodeTable(const Table& table, const std::string& league) {
    std::string out = std::string(kMagic) + "\nleague " + league + "\n";
    for (const Standing& s : table.boards) {
        out += "board " + s.board + "\nsequence " + std::to_string(s.sequence) + "\ntime " + s.time + "\nreceived " +
               std::to_string(s.received) + "\nrows " + std::to_string(s.rows.size()) + "\n";
        for (const Row& r : s.rows) out += EncodeRow(r);
    }
    return out;
}

bool ParseTable(std::string_view bytes, const std::string& league, Table& table, std::string& why) {
    // Emptied first, so that the early returns below leave no rows from the caller's earlier
    // table.
    table = Table{};
    if (bytes.size() > kMaxTableBytes) {
        why = "larger than " + std::to_string(kMaxTableBytes) + " bytes";
        return false;
    }
    if (bytes.empty() || bytes.back() != '\n') {
        why = "truncated";
        return false;
    }
    const std::vector<std::string_view> lines = Lines(bytes);
    std::string_view value;
    if (lines.size() < 2 || lines[0] != kMagic || !Field(lines[1], "league", value)) {
        why = "not a league table";
        return false;
    }
    if (value != league) {
        why = "the table of another league, \"" + std::string(value) + "\"";
        return false;
    }
    size_t i = 2;
    auto fail = [&](const std::string& what) {
        why = "line " + std::to_string(i + 1) + ": " + what;
        table = Table{};
        return false;
    };
    while (i < lines.size()) {
        Standing s;
        uint64_t number = 0, rows = 0;
        if (!Field(lines[i], "board", value) || !ValidBoardId(value)) return fail("a board line was expected");
        s.board.assign(value);
        if (table.find(s.board)) return fail("board " + s.board + " a second time");
        // Tested before the board is added, so at most kMaxMembers + 1 boards, 101, get in.
        if (table.boards.size() >= kMaxMembers + 1) return fail("more boards than a league has");
        // Guards the four fixed lines read by index below. With i = 2 the file needs at least 7
        // lines, which is one board with no rows.
        if (i + 4 >= lines.size()) return fail("truncated");
        if (!Field(lines[i + 1], "sequence", value) || !ParseUnsigned(value, INT64_MAX, s.sequence))
            return fail("no sequence");
        if (!Field(lines[i + 2], "time", value) || !ValidStamp(value)) return fail("no time");
        s.time.assign(value);
        if (!Field(lines[i + 3], "received", value) || !ParseUnsigned(value, INT64_MAX, number))
            return fail("no time received");
        s.received = long(number);
        if (!Field(lines[i + 4], "rows", value) || !ParseUnsigned(value, kMaxRows, rows)) return fail("no rows");
        // Moves past the board's header; the loop then advances `i` with each row and leaves it on
        // the next board line or at the end.
        i += 5;
        for (uint64_t r = 0; r < rows; ++r, ++i) {
            Row row;
            std::string rowWhy;
            if (i >= lines.size()) return fail("truncated");
            if (!ParseRow(lines[i], row, rowWhy)) return fail(rowWhy);
            s.rows.push_back(std::move(row));
        }
        table.boards.push_back(std::move(s));
    }
    return true;
}

std::vector<Place> Rank(const Table& table, const Config& config, size_t count) {
    // Points into the table instead of copying, so that names are copied only for the rows that
    // make the list.
    struct Entry {
        const Row* row;
        const std::string* board;
        size_t index;
    };
    std::vector<Entry> all;
    for (const Standing& s : table.boards) {
        if (!config.member(s.board)) continue;  // a board that has left the league
        for (size_t i = 0; i < s.rows.size(); ++i) all.push_back({&s.rows[i], &s.board, i});
    }
    auto before = [](const Entry& a, const Entry& b) {
        if (a.row->score != b.row->score) return a.row->score > b.row->score;
        // Ids are compared as text, not as numbers: "21:1/1000" comes before "21:1/101". The index
        // settles what is left, as partial_sort does not keep the order of equals by itself.
        if (*a.board != *b.board) return *a.board < *b.board;
        return a.index < b.index;
    };
    // Keeps the sort's middle within the list: a count of 10 with 3 rows gives 3 places, and an
    // empty table gives none.
    const size_t n = std::min(count, all.size());
    std::partial_sort(all.begin(), all.begin() + long(n), all.end(), before);
    std::vector<Place> places;
    for (size_t i = 0; i < n; ++i) places.push_back({*all[i].row, *all[i].board});
    return places;
}

}  // namespace zqn::league
