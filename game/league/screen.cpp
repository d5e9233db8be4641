// The league's standings as an ANSI screen, in the top ten's art and colours: the ten best
// players across the boards, each with the board's name, this board's players marked. One
// 80 x 25 screen, all of it within the door's 23 rows; row 19 stays free for the Enter prompt.
//
//   row 5      L e a g u e   S t a n d i n g s          (bright red)
//   row 6      the league's name                        (bright cyan)
//   row 8      #  Player                 Board         Score   (dark grey)
//   rows 9-18  the ten places (place 1 yellow, the rest cyan, this board's light green »)
//   row 21     » a player of this board; how many players on how many boards
#include <cstdio>

#include "game/league/board.h"
#include "game/zqn21.h"

namespace zqn::league {
namespace {

constexpr int kNameColumn = 9, kNameWidth = 32;
constexpr int kBoardColumn = 43, kBoardWidth = 24;
constexpr int kScoreEnd = 78;
constexpr char kMark = '\xAF';  // code page 437 »

std::string At(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

std::string Cut(const std::string& text, size_t width) { return text.size() <= width ? text : text.substr(0, width); }

std::string Centered(int row, const std::string& text) {
    const int column = 1 + (80 - int(text.size())) / 2;
    return At(row, column < 1 ? 1 : column) + text;
}

}  // namespace

std::string StandingsScreen(const Config& config, const Table& table) {
    std::string s = TitleArt();
    s += "\x1b[31m" + Centered(5, "L e a g u e   S t a n d i n g s");
    s += "\x1b[36m" + Centered(6, config.name);
    s += "\x1b[30m" + At(8, 3) + "#" + At(8, kNameColumn) + "Player" + At(8, kBoardColumn) + "Board" +
         At(8, kScoreEnd - 4) + "Score";

    const std::vector<Place> places = Rank(table, config, 10);
    for (size_t i = 0; i < places.size(); ++i) {
        const Place& p = places[i];
        const int row = 9 + int(i);
        const bool ours = p.board == config.board;
        const char* colour = ours ? "\x1b[32m" : i == 0 ? "\x1b[33m" : "\x1b[36m";
        const Member* board = config.member(p.board);
        const std::string place = (i + 1 < 10 ? " " : "") + std::to_string(i + 1) + ".";
        const std::string score = std::to_string(p.row.score);
        s += std::string(colour) + At(row, 3) + place;
        if (ours) s += At(row, 7) + std::string(1, kMark);
        s += At(row, kNameColumn) + Cut(p.row.name, kNameWidth);
        s += "\x1b[35m" + At(row, kBoardColumn) + Cut(board ? board->name : p.board, kBoardWidth);
        s += colour + At(row, kScoreEnd + 1 - int(score.size())) + score;
    }
    if (places.empty()) s += "\x1b[36m" + Centered(9, "No standings have come in yet.");

    size_t players = 0, boards = 0;
    for (const Standing& st : table.boards) {
        if (!config.member(st.board) || st.rows.empty()) continue;
        ++boards;
        players += st.rows.size();
    }
    s += "\x1b[32m" + At(21, 3) + std::string(1, kMark) + " a player of this board";
    const std::string count = std::to_string(players) + (players == 1 ? " player on " : " players on ") +
                              std::to_string(boards) + (boards == 1 ? " board" : " boards");
    s += "\x1b[30m" + At(21, kScoreEnd + 1 - int(count.size())) + count + "\x1b[0m";
    return s;
}

}  // namespace zqn::league
