// Lays out a league member's game directory for the league's benchmark: league.cfg of a
// league of 100 boards (this one 21:1/101; keys from fixed seeds) and `count` delivered
// packets in its inbound, each a standing of 100 players (the largest a packet may be),
// from the 99 other boards in turn with growing sequences, so that every file is read,
// verified and parsed. Usage: bench_league_packets DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/league/board.h"
#include "game/league/parts.h"

using namespace zqn::league;

namespace {

Seed SeedOf(int n) {
    Seed s;
    s.fill(uint8_t(n));
    s[1] = uint8_t(n >> 8);
    return s;
}

std::string Id(int n) { return "21:1/" + std::to_string(100 + n); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR COUNT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "box");
    std::string cfg = "name = Bench League\nboard = 21:1/101\nrole = member\ninbound = in\nbox = box\n";
    for (int n = 0; n < 100; ++n) cfg += "member = " + Id(n) + " " + KeyText(PublicOf(SeedOf(n))) + " Board " + std::to_string(n) + "\n";
    std::ofstream(dir / "league.cfg") << cfg;
    std::ofstream(dir / "league.key") << SecretText(SeedOf(1));
    for (int i = 0; i < count; ++i) {
        const int sender = i % 99 == 0 ? 0 : 1 + i % 99;  // every board but this one, 21:1/101
        Packet p;
        p.league = "Bench League";
        p.board = Id(sender);
        p.sequence = 1000 + uint64_t(i);
        p.time = "2026-12-21 10:00:00";
        for (int r = 0; r < 100; ++r)
            p.rows.push_back({100000 - r * 7 - i, r, "Player " + std::to_string(r) + " of a board far away, " + std::string(40, 'x')});
        std::ofstream(dir / "in" / ("zq" + std::to_string(i) + ".zql"), std::ios::binary) << EncodePacket(p, SeedOf(sender));
    }
    return 0;
}
