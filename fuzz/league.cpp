// The league's readers, fed what a mailer could deliver: the first byte chooses which.
//   0: a delivered file, checked against a league of three boards;
//   1: a packet body signed with a member's key, so that the reader of its rows is reached;
//   2: league.cfg;
//   3: the league's table, then ranked and drawn as the standings screen.
// An accepted packet and a table that reads are the bytes their writer makes of them again
// (one text for one content); a refused one says why.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "game/league/board.h"
#include "game/league/parts.h"
#include "game/league/text.h"

namespace {

using namespace zqn::league;

zqn::league::Seed SeedOf(uint8_t n) {
    zqn::league::Seed s;
    s.fill(n);
    return s;
}

const Config& TestLeague() {
    static const Config config = [] {
        std::string text = "name = Trivia League\nboard = 21:1/100\nrole = hub\ninbound = in\n"
                           "box = 21:1/101 a\nbox = 21:1/102 b\n";
        for (int n : {100, 101, 102})
            text += "member = 21:1/" + std::to_string(n) + " " + KeyText(PublicOf(SeedOf(uint8_t(n)))) + " Board " +
                    std::to_string(n) + "\n";
        ConfigReading r = ParseConfig(text, "league.cfg");
        if (!r.errors.empty() || !Incomplete(r.config, "league.cfg").empty()) std::abort();
        return r.config;
    }();
    return config;
}

std::string SignedBy(const std::string& body, const Seed& seed) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(), sk);
    return body + "signature " + EncodeBase64(sig, sizeof sig) + "\n";
}

void CheckDelivered(const std::string& bytes, bool signedByUs) {
    const Config& config = TestLeague();
    const Checked c = CheckPacket(bytes, config, [](std::string_view) { return uint64_t(5); });
    if (c.verdict != Verdict::Accepted) {
        FUZZ_CHECK(!c.why.empty());
        return;
    }
    FUZZ_CHECK(config.member(c.packet.board) && c.packet.board != config.board);
    FUZZ_CHECK(c.packet.sequence > 5);
    FUZZ_CHECK(c.packet.rows.size() <= kMaxRows);
    for (const Row& r : c.packet.rows) FUZZ_CHECK(ValidText(r.name, kMaxNameLength) && r.plays >= 0);
    if (signedByUs) {
        const int n = std::stoi(c.packet.board.substr(c.packet.board.rfind('/') + 1));
        FUZZ_CHECK_MSG(EncodePacket(c.packet, SeedOf(uint8_t(n))) == bytes, "an accepted packet reads as it was written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || sodium_init() < 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: CheckDelivered(bytes, false); break;
    case 1: {
        // The signer is named by the body's own board line where it is one of the members.
        const size_t at = bytes.find("\nboard 21:1/10");
        const int n = at != std::string::npos && at + 14 < bytes.size() ? 100 + (bytes[at + 14] - '0') : 101;
        CheckDelivered(SignedBy(bytes, SeedOf(uint8_t(n >= 100 && n <= 102 ? n : 101))), true);
        break;
    }
    case 2: {
        const ConfigReading r = ParseConfig(bytes, "league.cfg");
        for (const std::string& e : r.errors) FUZZ_CHECK(e.rfind("league.cfg:", 0) == 0);
        FUZZ_CHECK(r.config.members.size() <= kMaxMembers);
        Incomplete(r.config, "league.cfg");
        break;
    }
    default: {
        Table table;
        std::string why;
        if (!ParseTable(bytes, "Trivia League", table, why)) {
            FUZZ_CHECK(table.boards.empty() && !why.empty());
            break;
        }
        FUZZ_CHECK_MSG(EncodeTable(table, "Trivia League") == bytes, "a table reads as it was written");
        FUZZ_CHECK(Rank(table, TestLeague(), 10).size() <= 10);
        const std::string screen = StandingsScreen(TestLeague(), table);
        for (unsigned char c : screen) FUZZ_CHECK(c >= 0x20 || c == '\n' || c == 0x1b);
        break;
    }
    }
    return 0;
}
