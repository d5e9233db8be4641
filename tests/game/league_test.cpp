// The league of boards: the readers of league.cfg, of delivered packets and of the table, the
// verifier over a table of hostile files, the ranking across boards, and the exchange through
// a mailer's directories (export, import, a hub passing packets on, refused files), the
// sysop's LEAGUE commands and a whole local play with the league's screen after the top ten.
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "door/tdoor/internal.h"
#include "game/league.h"
#include "game/league/board.h"
#include "game/league/text.h"
#include "game_fixture.h"
#include "key_feeder.h"
#include "host/log_file.h"

namespace {

using namespace zqn::league;

// Fills the whole seed with one byte, so a key pair depends on nothing but the number. The tests
// use the last number of a board's id: SeedOf(101) signs for 21:1/101, and ConfigText lists the
// public key made from the same seed.
Seed SeedOf(uint8_t n) {
    Seed s;
    s.fill(n);
    return s;
}

// A league of three boards: the hub 21:1/100 and the members 21:1/101 and 21:1/102, with
// keys made from fixed seeds; `board` says which one this league.cfg is.
std::string ConfigText(const std::string& board, const std::string& extra = "") {
    // Just this one id makes a hub. Any other id gives a member's file, also one that the member
    // lines below do not list, such as 21:1/103; a test relies on that to get a board outside its
    // own league.
    const bool hub = board == "21:1/100";
    std::string text = "# a test league\nname = Trivia League\nboard = " + board + "\nrole = " +
                       (hub ? "hub" : "member") + "\ninbound = in\n";
    // A hub names a box for each of the other boards, a member has one path without an id.
    // WhatALeagueStillLacks cuts these lines out by exact length (22 and 13 characters with the
    // line end), so a change to the text here has to be made there too.
    if (hub)
        text += "box = 21:1/101 box101\nbox = 21:1/102 box102\n";
    else
        text += "box = box100\n";
    // The three member lines are the same for whichever board is asked for, and in this order,
    // which is why members[1] is the First Member BBS in the tests below.
    text += "member = 21:1/100 " + KeyText(PublicOf(SeedOf(100))) + " The Hub Board\n";
    text += "member = 21:1/101 " + KeyText(PublicOf(SeedOf(101))) + " First Member BBS\n";
    text += "member = 21:1/102 " + KeyText(PublicOf(SeedOf(102))) + " Second Member\n";
    return text + extra;
}

// Goes through the real parser instead of filling a Config by hand, so the packet and ranking
// tests work on what a league.cfg yields. The message after the expectation is evaluated on
// failure alone; with no errors, front() is not reached.
Config ConfigOf(const std::string& board) {
    ConfigReading r = ParseConfig(ConfigText(board), "league.cfg");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    return r.config;
}

// The default rows stand in falling order of score, and the time is the fixture's clock start.
// Callers vary the sequence, as that number decides between a new standing and a replay.
Packet PacketOf(const std::string& board, uint64_t sequence, std::vector<Row> rows = {{500, 3, "Ann"}, {20, 1, "Bob"}}) {
    Packet p;
    p.league = "Trivia League";
    p.board = board;
    p.sequence = sequence;
    p.time = "2024-05-10 12:00:00";
    p.rows = std::move(rows);
    return p;
}

// Signs any body with a seed, as a member's door would sign it: for bodies that are out of
// form but carry a good signature.
std::string Signed(const std::string& body, const Seed& seed) {
    // The signature covers the exact bytes of the body, that is, everything before the signature
    // line. Its length is not asked for (the nullptr) because a detached signature fills
    // crypto_sign_BYTES.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(), sk);
    return body + "signature " + EncodeBase64(sig, sizeof sig) + "\n";
}

// Supplies the first three lines of a packet in good form, so that a case can spoil what follows
// them. A case that needs another version line has to write its head itself.
std::string Body(const std::string& board, const std::string& rest) {
    return "zqn21-league 1\nleague Trivia League\nboard " + board + "\n" + rest;
}

// The callback answers with the same last sequence for whatever board is asked about. With the
// default of 0, a packet numbered 1 or more counts as new.
Checked Check(const std::string& bytes, const Config& config, uint64_t last = 0) {
    return CheckPacket(bytes, config, [last](std::string_view) { return last; });
}

// ---- league.cfg

TEST(LeagueConfig, ReadsAMembersAndAHubsLines) {
    // A member's view first: its box is a path without an id, and the secret's file name falls
    // back to league.key, as ConfigText does not set it.
    const Config m = ConfigOf("21:1/101");
    EXPECT_EQ(m.name, "Trivia League");
    EXPECT_EQ(m.board, "21:1/101");
    EXPECT_EQ(m.role, Role::Member);
    EXPECT_EQ(m.inbound, "in");
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].path, "box100");
    ASSERT_EQ(m.members.size(), 3u);
    EXPECT_EQ(m.members[1].name, "First Member BBS");
    EXPECT_EQ(m.members[1].key, PublicOf(SeedOf(101)));
    EXPECT_EQ(m.secret, "league.key");
    // Two separate questions: ParseConfig reports lines it cannot accept, Incomplete reports what
    // the league as a whole still lacks. A file can pass the first and fail the second.
    EXPECT_TRUE(Incomplete(m, "league.cfg").empty());

    const Config h = ConfigOf("21:1/100");
    EXPECT_EQ(h.role, Role::Hub);
    ASSERT_EQ(h.boxes.size(), 2u);
    EXPECT_EQ(h.boxFor("21:1/102")->path, "box102");
    EXPECT_TRUE(Incomplete(h, "league.cfg").empty());

    // Keys in any letter case, blanks around the equals sign, CR LF line ends, a short name.
    const ConfigReading r = ParseConfig("NAME=Short\r\n  Board  =  bbs-one\r\nROLE = Member\r\n", "x.cfg");
    // This text has neither members nor a box, yet parsing finds no error: a missing setting is
    // left to Incomplete.
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.config.board, "bbs-one");
}

// The cases are parsed one at a time, so that one faulty line must give exactly one error. An
// empty expected error marks a line that is legal.
TEST(LeagueConfig, EachMalformedLineIsAnErrorNamingIt) {
    const std::string key = KeyText(PublicOf(SeedOf(1)));
    struct Case {
        std::string line;
        std::string error;
    } cases[] = {
        {"just words", "a setting is \"key = value\""},
        {"colour = blue", "unknown setting 'colour'"},
        {"name =", "name wants 1 to 40 characters"},
        {"name = " + std::string(41, 'x'), "name wants 1 to 40 characters"},
        {"name = bell\a", "no control character"},
        {"board = 21:1", "is no board id"},
        {"board = ../../etc", "is no board id"},
        {"board = 0:1/1", "is no board id"},
        {"role = leader", "role is member or hub"},
        {"inbound = ", "inbound wants a path"},
        {"member = 21:1/5", "member wants an id, a public key and the board's name"},
        {"member = 21:1/5 " + key, "member wants an id, a public key and the board's name"},
        {"member = nope/x " + key + " Board", "is no board id"},
        {"member = 21:1/5 rsa:AAAA Board", "is not ed25519: and 44 characters of base64"},
        {"member = 21:1/5 " + key.substr(0, key.size() - 2) + " Board", "is not ed25519:"},
        {"member = 21:1/5 " + key + " " + std::string(41, 'B'), "board name of 21:1/5 wants 1 to 40"},
        {"box = 21:1/5", ""},  // a member's box is a path alone: no error
    };
    for (const Case& c : cases) {
        const ConfigReading r = ParseConfig("# first line\n\n" + c.line + "\n", "league.cfg");
        if (c.error.empty()) {
            EXPECT_TRUE(r.errors.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(r.errors.size(), 1u) << c.line;
        // rfind with position 0 can match at the start alone, so this asks whether the error
        // begins with the file and line.
        EXPECT_EQ(r.errors[0].rfind("league.cfg:3: ", 0), 0u) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
    }
    // Both repeats are reported from one parse, so reading goes on after an error. The complaint
    // names the second occurrence; for a setting it also tells where the first one stands.
    const ConfigReading twice = ParseConfig("name = A\nname = B\nmember = 1:1/1 " + key + " X\nmember = 1:1/1 " + key + " Y\n", "l");
    ASSERT_EQ(twice.errors.size(), 2u);
    EXPECT_EQ(twice.errors[0], "l:2: name is given twice (first on line 1)");
    EXPECT_EQ(twice.errors[1], "l:4: member 1:1/1 is listed twice");
    // The same key has two forms, and the role decides which holds: a bare path is an error for a
    // hub, while "box = 21:1/5" passed above as a path.
    const ConfigReading hubBox = ParseConfig("role = hub\nbox = /only/a/path\n", "l");
    ASSERT_EQ(hubBox.errors.size(), 1u);
    EXPECT_EQ(hubBox.errors[0], "l:2: a hub's box is \"box = ID PATH\", one for each member");
    const ConfigReading twoBoxes = ParseConfig("role = member\nbox = a\nbox = b\n", "l");
    ASSERT_EQ(twoBoxes.errors.size(), 1u);
    EXPECT_NE(twoBoxes.errors[0].find("l:3: a member has one box"), std::string::npos);
}

TEST(LeagueConfig, WhatALeagueStillLacks) {
    // Requires the text to parse without errors first, so that what comes back is purely
    // Incomplete's list, joined into one string because some texts below give several complaints.
    auto lacks = [](const std::string& text) {
        const ConfigReading r = ParseConfig(text, "league.cfg");
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        std::string all;
        for (const std::string& l : Incomplete(r.config, "league.cfg")) all += l + "\n";
        return all;
    };
    EXPECT_NE(lacks("").find("the league has no name"), std::string::npos);
    std::string text = ConfigText("21:1/103");
    EXPECT_NE(lacks(text).find("this board, 21:1/103, is not among the members"), std::string::npos);
    // Pointing member 102's box at 109 breaks two rules at once: a member is left without a box,
    // and a box belongs to nobody in the league. Both must be reported.
    text = ConfigText("21:1/100");
    text.replace(text.find("box = 21:1/102 box102\n"), 22, "box = 21:1/109 box109\n");
    EXPECT_NE(lacks(text).find("no \"box = 21:1/102 PATH\" for member 21:1/102"), std::string::npos);
    EXPECT_NE(lacks(text).find("a box for 21:1/109, who is no member"), std::string::npos);
    text = ConfigText("21:1/101");
    text.replace(text.find("box = box100\n"), 13, "");
    EXPECT_NE(lacks(text).find("no \"box =\""), std::string::npos);
}

// An id is either a numeric address or a plain word. Slashes and dots get special attention
// because ids also go into packet file names: "a/b" and ".." are refused.
TEST(LeagueWords, BoardIdsNumbersAndStamps) {
    for (const char* good : {"21:1/101", "2:5020/999.1", "1:2/3@fidonet", "bbs", "My-Board_2.0"}) EXPECT_TRUE(ValidBoardId(good)) << good;
    for (const char* bad : {"", "21:1/", ":1/1", "21:01/1", "1:2/3@", "-x", "a b", "a/b", "..", "a:b", "1:2/3.99999"})
        EXPECT_FALSE(ValidBoardId(bad)) << bad;
    // Each number has one accepted spelling: "-0", "01" and "+5" are refused along with anything
    // outside 32 bits. 2147483648 is one too many, while -2147483648 is the lowest that fits.
    int32_t n = 0;
    EXPECT_TRUE(ParseSigned32("-2147483648", n));
    EXPECT_EQ(n, INT32_MIN);
    for (const char* bad : {"", "-", "-0", "01", "2147483648", "+5", " 5", "5 "}) EXPECT_FALSE(ParseSigned32(bad, n)) << bad;
    // The date is checked against the calendar, not just the pattern: 29 February passes in 2024,
    // a leap year, and fails in 2023.
    EXPECT_TRUE(ValidStamp("2024-02-29 23:59:59"));
    for (const char* bad : {"2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-01-01T00:00:00", "2024-01-01 24:00:00"})
        EXPECT_FALSE(ValidStamp(bad)) << bad;
    // The argument counts seconds from 1970 in UTC. The second value is the fixture's clock start,
    // the same moment that PacketOf stamps on its packets.
    EXPECT_EQ(StampText(0), "1970-01-01 00:00:00");
    EXPECT_EQ(StampText(1715342400), "2024-05-10 12:00:00");
}

// ---- Packets and the verifier

TEST(LeaguePacket, AMembersPacketIsAcceptedAsWritten) {
    // The hub has taken sequence 6 from this board, so 7 is the smallest number that still counts
    // as newer. The next test shows the other side: the same packet with 7 as the last is a
    // replay.
    const Config hub = ConfigOf("21:1/100");
    const std::string bytes = EncodePacket(PacketOf("21:1/101", 7), SeedOf(101));
    const Checked c = Check(bytes, hub, 6);
    ASSERT_EQ(c.verdict, Verdict::Accepted) << c.why;
    EXPECT_EQ(c.packet.board, "21:1/101");
    EXPECT_EQ(c.packet.sequence, 7u);
    EXPECT_EQ(c.packet.rows, (std::vector<Row>{{500, 3, "Ann"}, {20, 1, "Bob"}}));
    // Names as the user base holds them: code page 437, blanks, slashes.
    const std::vector<Row> odd = {{-2147483647 - 1, 0, "J\x81rgen / AC-DC"}, {2147483647, kMaxPlays, std::string(80, 'x')}};
    // These rows sit on the limits: the lowest and highest 32-bit score, no plays and kMaxPlays, a
    // name of 80 characters. The reader here is a member, not the hub; the sender's key comes from
    // the member list, so members can check one another's packets directly.
    const Checked o = Check(EncodePacket(PacketOf("21:1/102", 1, odd), SeedOf(102)), ConfigOf("21:1/101"));
    ASSERT_EQ(o.verdict, Verdict::Accepted) << o.why;
    EXPECT_EQ(o.packet.rows, odd);
}

// Bodies marked "signed" carry a good signature by board 101, so their refusal must come from the
// form of the body and not from the key. The others are spoiled in transport, in identity or in
// sequence.
TEST(LeaguePacket, HostileFilesAreRefusedForWhatTheyAre) {
    // The receiver is the hub, which makes a packet from 21:1/100 its own, refused as such
    // although the signature is right.
    const Config hub = ConfigOf("21:1/100");
    const std::string good = EncodePacket(PacketOf("21:1/101", 7), SeedOf(101));
    std::string flipped = good;
    // Turns Ann into Enn. The packet stays in perfect form, so nothing but the signature can give
    // the change away.
    flipped[flipped.find("Ann")] = 'E';  // a score's owner changed on the way
    std::string badSignature = good;
    // Ten bytes from the end lies inside the base64 text, ahead of its padding and the line end.
    // The flipped bit may give another base64 character or an invalid one; the verdict is Forged
    // either way, as for the "!!!!" case below.
    badSignature[badSignature.size() - 10] ^= 1;
    std::string twoRows = good;
    // Where the signature line begins. The text before this offset is the signed body, which the
    // cases reuse with no signature or with a bad one.
    const size_t sig = good.find("signature ");
    const std::string row = "row 1 1 X\n";
    struct Case {
        const char* what;
        std::string bytes;
        Verdict verdict;
        uint64_t last;
    } cases[] = {
        {"empty", "", Verdict::Malformed, 0},
        {"oversized", std::string(kMaxPacketBytes + 1, 'x'), Verdict::Oversized, 0},
        {"truncated in its signature", good.substr(0, good.size() - 20), Verdict::Malformed, 0},
        {"truncated in its rows", good.substr(0, good.find("row 20")), Verdict::Malformed, 0},
        {"no signature", good.substr(0, sig), Verdict::Malformed, 0},
        {"CR LF line ends", [&] {
             std::string s;
             for (char ch : good) s += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return s;
         }(), Verdict::Malformed, 0},
        {"a zero byte", std::string(good).replace(20, 1, 1, '\0'), Verdict::Malformed, 0},
        {"not a packet", "hello\nsignature x\n", Verdict::Malformed, 0},
        {"another version", Signed("zqn21-league 2\nleague Trivia League\nboard 21:1/101\n", SeedOf(101)), Verdict::Malformed, 0},
        {"another league", EncodePacket([] { Packet p = PacketOf("21:1/101", 8); p.league = "Other League"; return p; }(), SeedOf(101)),
         Verdict::Foreign, 0},
        {"an unknown sender", EncodePacket(PacketOf("21:1/109", 8), SeedOf(109)), Verdict::UnknownSender, 0},
        {"a sender id that tries a path", Signed(Body("../../etc/passwd", "sequence 1\n"), SeedOf(101)), Verdict::Malformed, 0},
        {"this board's own", EncodePacket(PacketOf("21:1/100", 8), SeedOf(100)), Verdict::OwnBoard, 0},
        {"a row changed", flipped, Verdict::Forged, 0},
        {"a signature changed", badSignature, Verdict::Forged, 0},
        {"signed by another member's key", EncodePacket(PacketOf("21:1/101", 8), SeedOf(102)), Verdict::Forged, 0},
        {"a signature that is no base64", good.substr(0, sig) + "signature !!!!\n", Verdict::Forged, 0},
        {"replayed", good, Verdict::Replayed, 7},
        {"older", good, Verdict::Replayed, 9},
        {"signed, sequence 0", Signed(Body("21:1/101", "sequence 0\ntime 2024-05-10 12:00:00\nrows 0\n"), SeedOf(101)), Verdict::Malformed, 0},
        {"signed, no time", Signed(Body("21:1/101", "sequence 5\ntime yesterday\nrows 0\n"), SeedOf(101)), Verdict::Malformed, 0},
        {"signed, 101 rows", Signed(Body("21:1/101", "sequence 5\ntime 2024-05-10 12:00:00\nrows 101\n"), SeedOf(101)), Verdict::Malformed, 0},
        {"signed, fewer rows than said", Signed(Body("21:1/101", "sequence 5\ntime 2024-05-10 12:00:00\nrows 2\n" + row), SeedOf(101)),
         Verdict::Malformed, 0},
        {"signed, more rows than said", Signed(Body("21:1/101", "sequence 5\ntime 2024-05-10 12:00:00\nrows 0\n" + row), SeedOf(101)),
         Verdict::Malformed, 0},
        {"signed, a name with ESC", Signed(Body("21:1/101", "sequence 5\ntime 2024-05-10 12:00:00\nrows 1\nrow 1 1 A\x1b[2J\n"), SeedOf(101)),
         Verdict::Malformed, 0},
        {"signed, a name of 81", Signed(Body("21:1/101", "sequence 5\ntime 2024-05-10 12:00:00\nrows 1\nrow 1 1 " + std::string(81, 'n') + "\n"),
                                        SeedOf(101)), Verdict::Malformed, 0},
        {"signed, a score out of range", Signed(Body("21:1/101", "sequence 5\ntime 2024-05-10 12:00:00\nrows 1\nrow 2147483648 1 A\n"), SeedOf(101)),
         Verdict::Malformed, 0},
        {"signed, negative plays", Signed(Body("21:1/101", "sequence 5\ntime 2024-05-10 12:00:00\nrows 1\nrow 1 -1 A\n"), SeedOf(101)),
         Verdict::Malformed, 0},
        {"signed, an empty name", Signed(Body("21:1/101", "sequence 5\ntime 2024-05-10 12:00:00\nrows 1\nrow 1 1 \n"), SeedOf(101)),
         Verdict::Malformed, 0},
    };
    // The verdicts are compared as words, so a failure prints names. The expected ones also pin
    // some of the order of checks: the oversized file is just a run of x, yet it is reported for
    // its size and not its form.
    for (const Case& c : cases) {
        const Checked got = Check(c.bytes, hub, c.last);
        EXPECT_EQ(VerdictWord(got.verdict), std::string(VerdictWord(c.verdict))) << c.what << ": " << got.why;
        // A refusal must come with a reason, because the text ends up in the sysop's log.
        EXPECT_FALSE(got.why.empty()) << c.what;
    }
}

// ---- The table and the ranking

TEST(LeagueTable, WrittenAndReadBack) {
    Table t;
    // take returns a reference to the board's standing and adds the board if it is new. The
    // reference holds until the next take, which may move the standings.
    Standing& a = t.take("21:1/101");
    a.sequence = 5;
    a.time = "2024-05-10 12:00:00";
    a.received = 1715342400;
    a.rows = {{10, 1, "Ann"}, {-5, 0, "Bob Two"}};
    // Copied now because the next take may leave `a` dangling; the comparison after reading back
    // needs these rows.
    const std::vector<Row> rows = a.rows;
    t.take("bbs").time = "2024-05-10 12:00:01";  // (may move `a`)
    const std::string bytes = EncodeTable(t, "Trivia League");
    Table back;
    std::string why;
    ASSERT_TRUE(ParseTable(bytes, "Trivia League", back, why)) << why;
    // Encoding the table again must give the same bytes, which covers the fields that are not
    // compared one by one below.
    EXPECT_EQ(EncodeTable(back, "Trivia League"), bytes);
    EXPECT_EQ(back.lastSequence("21:1/101"), 5u);
    EXPECT_EQ(back.find("21:1/101")->rows, rows);

    // Four kinds of damage: the end cut off, the rows cut off in the middle, a text that is no
    // table, and a board listed twice because the tail is appended again.
    for (const std::string& bad : {bytes.substr(0, bytes.size() - 5), bytes.substr(0, bytes.find("row -5")), std::string("junk\n"),
                                   bytes + bytes.substr(bytes.find("board 21:1/101"))}) {
        EXPECT_FALSE(ParseTable(bad, "Trivia League", back, why));
        // `back` still held the good table before the first bad text. A failed read has to empty
        // it, so a caller cannot go on with old or half-read standings.
        EXPECT_TRUE(back.boards.empty());
    }
    EXPECT_FALSE(ParseTable(bytes, "Other League", back, why));
    EXPECT_NE(why.find("another league"), std::string::npos);
}

// Boards must show the same list whatever order their packets came in, so ties need a fixed rule.
// At 300 points Ann of 21:1/101 goes before Cy of 21:1/102, although 102 was put in the table
// first. Gone's 9999 points do not count, as 21:1/109 is not in the league file.
TEST(LeagueTable, RankedAcrossBoardsTheSameWayEverywhere) {
    const Config c = ConfigOf("21:1/101");
    Table t;
    t.take("21:1/102").rows = {{300, 1, "Cy"}, {100, 1, "Di"}};
    t.take("21:1/101").rows = {{300, 1, "Ann"}, {100, 1, "Bo"}, {100, 2, "Ed"}};
    t.take("21:1/109").rows = {{9999, 1, "Gone"}};  // a board that has left the league
    t.take("21:1/100").rows = {{50, 1, "Hu"}};
    const std::vector<Place> p = Rank(t, c, 10);
    std::vector<std::string> got;
    for (const Place& x : p) got.push_back(x.row.name + "@" + x.board);
    EXPECT_EQ(got, (std::vector<std::string>{"Ann@21:1/101", "Cy@21:1/102", "Bo@21:1/101", "Ed@21:1/101", "Di@21:1/102",
                                             "Hu@21:1/100"}));
    // The same rows in another order of boards rank alike.
    Table u;
    // Built in rising order of ids and without the departed board, whereas `t` began with 102. The
    // rows are the same, so a rank that leaned on table order would differ here.
    u.take("21:1/100").rows = t.find("21:1/100")->rows;
    u.take("21:1/101").rows = t.find("21:1/101")->rows;
    u.take("21:1/102").rows = t.find("21:1/102")->rows;
    std::vector<std::string> again;
    for (const Place& x : Rank(u, c, 10)) again.push_back(x.row.name + "@" + x.board);
    EXPECT_EQ(again, got);
    // The limit cuts the list after ranking: six players qualify, two are returned.
    EXPECT_EQ(Rank(t, c, 2).size(), 2u);
}

TEST(LeagueScreen, TenPlacesOnOneScreenThisBoardsMarked) {
    const Config c = ConfigOf("21:1/101");
    Table t;
    // Scores run from 1000 down to 992, one board's nine players.
    for (int i = 0; i < 9; ++i) t.take("21:1/102").rows.push_back({1000 - i, 1, "Far Player " + std::to_string(i)});
    // 995 ties with Far Player 5. Five players have more, and 21:1/101 goes before 21:1/102 in a
    // tie, so our player takes place 6. That leaves places 7 to 10 for the remaining four, and Low
    // comes eleventh, off the screen.
    t.take("21:1/101").rows = {{995, 4, "Our Own Player With A Name Longer Than Thirty Two"}, {1, 1, "Low"}};
    const std::string s = StandingsScreen(c, t);
    EXPECT_EQ(s.rfind(zqn::TitleArt(), 0), 0u);
    EXPECT_NE(s.find("L e a g u e   S t a n d i n g s"), std::string::npos);
    // Centred on 80 columns: the 13 characters leave 67 blanks, 33 of them on the left, so the
    // name starts at column 34.
    EXPECT_NE(s.find("\x1b[6;34HTrivia League"), std::string::npos);
    // A place stands on screen row 8 + place: the first on row 9, the sixth on 14, the tenth on
    // 18. The four digits of 1000 start at column 75 and so end at 78.
    EXPECT_NE(s.find("\x1b[33m\x1b[9;3H 1.\x1b[9;9HFar Player 0\x1b[35m\x1b[9;43HSecond Member\x1b[33m\x1b[9;75H1000"),
              std::string::npos);
    // Place 6: this board's player, marked, the name cut to its column.
    EXPECT_NE(s.find("\x1b[32m\x1b[14;3H 6.\x1b[14;7H\xAF\x1b[14;9HOur Own Player With A Name Longe\x1b[35m"), std::string::npos);
    EXPECT_NE(s.find("\x1b[18;3H10."), std::string::npos);
    EXPECT_EQ(s.find("\x1b[19;"), std::string::npos);  // the Enter prompt's row stays free
    EXPECT_EQ(s.find("Low"), std::string::npos);
    // The total counts everybody ranked, also Low, who has no line on the screen.
    EXPECT_NE(s.find("11 players on 2 boards\x1b[0m"), std::string::npos);
    // Walks through the escape sequences and checks the cursor moves. sscanf yields 2 for a row
    // and column; a colour such as ESC[33m stops at the missing semicolon with 1 and is passed
    // over.
    for (size_t at = s.find("\x1b["); at != std::string::npos; at = s.find("\x1b[", at + 1)) {
        int row = 0, column = 0;
        if (std::sscanf(s.c_str() + at, "\x1b[%d;%dH", &row, &column) == 2) {
            EXPECT_LE(row, 23);
            EXPECT_LE(column, 80);
        }
    }
    EXPECT_NE(StandingsScreen(c, Table{}).find("No standings have come in yet."), std::string::npos);
}

// ---- On a board: files, boxes, the inbound

class LeagueBoard : public GameTest {
protected:
    // The base set-up has to run first: it makes the scratch directory current, and the
    // directories below are relative to it. The boxes for both roles are made, so a test may
    // become any of the three boards. The log is emptied because tests count its lines.
    void SetUp() override {
        GameTest::SetUp();
        TDResetSession();
        host::logfile::scriptedLog().clear();
        for (const char* d : {"in", "box100", "box101", "box102"}) std::filesystem::create_directory(d);
    }
    // This directory as board `board` of the test league, its key in league.key.
    void become(const std::string& board) {
        writeFile("league.cfg", ConfigText(board));
        // The number after the last slash picks the seed, 101 for "21:1/101", so the secret
        // written here belongs to the public key that ConfigText lists. It must fit a byte, as
        // SeedOf takes one.
        const int n = std::stoi(board.substr(board.rfind('/') + 1));
        writeFile("league.key", SecretText(SeedOf(uint8_t(n))));
    }
    // Loads the league from the files that become() wrote. The load must return normally and
    // without problems; if it does not, the expectations fail and an empty League keeps the test
    // from using a missing value.
    League league() {
        std::vector<std::string> problems;
        std::optional<League> l;
        EXPECT_TRUE(crt::runUntilExit([&] { l = Load(true, problems); }) == crt::kReturnedNormally);
        EXPECT_TRUE(problems.empty()) << problems.front();
        return l ? *l : League{};
    }
    // Reads the league and the table from disk on each call, as a new run of the program would. A
    // second import in one test therefore depends on what the first one saved, which is how
    // replays are caught.
    ImportReport import() {
        ImportReport r;
        crt::runUntilExit([&] {
            std::string problem;
            const League l = league();
            Table t = LoadTable(l.config, problem);
            r = Import(l, t);
        });
        return r;
    }
    // Shows what is on disk, not what some call holds in memory. A missing or unreadable file
    // gives an empty table, since a failed parse clears it.
    Table table() {
        Table t;
        std::string why;
        ParseTable(readFile(kTableFile), "Trivia League", t, why);
        return t;
    }
    // Sorted because a directory is listed in no set order, and the tests compare whole lists.
    static std::vector<std::string> names(const std::string& dir) {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir)) n.push_back(e.path().filename());
        std::sort(n.begin(), n.end());
        return n;
    }
    static void deliver(const std::string& name, const std::string& bytes) { writeFile("in/" + name, bytes); }
    static std::string Log() { return host::logfile::scriptedLog(); }
};

// Ann is in record 3 and Bob in record 1 with equal scores, so the order of the exported rows
// shows the tie rule.
TEST_F(LeagueBoard, ExportWritesOneSignedFileIntoTheBoxAndKeepsOnlyTheNewest) {
    become("21:1/101");
    ReadUserBase();
    std::strcpy(UserBase[3].Name, "Ann");
    UserBase[3].Used = 1;
    UserBase[3].Score = 250;
    std::strcpy(UserBase[1].Name, "Bob");
    UserBase[1].Used = 1;
    UserBase[1].Score = 250;
    ExportReport first, second;
    crt::runUntilExit([&] {
        const League l = league();
        Table t;
        // The name stands for the player whose play has just ended; it is matched without regard
        // to case, "ann" to Ann. The second export names nobody and adds no play, so Ann still has
        // 1 in the packet checked below.
        first = Export(l, t, "ann");
        second = Export(l, t, "");
    });
    ASSERT_TRUE(first.written) << (first.problems.empty() ? "" : first.problems[0]);
    ASSERT_TRUE(second.written);
    // The number must rise with each export, because receivers refuse one equal to the last as a
    // replay. The clock's seconds would not be enough for two exports within the same second.
    EXPECT_GT(second.sequence, first.sequence);
    EXPECT_GE(first.sequence, uint64_t(1715342400));  // at least the clock's seconds
    EXPECT_EQ(readFile(kSequenceFile), std::to_string(second.sequence) + "\n");
    // Only the newer one waits in the box, under its name; nothing half written beside it.
    ASSERT_EQ(names("box100"), (std::vector<std::string>{PacketName("21:1/101", second.sequence)}));
    const std::string bytes = readFile("box100/" + names("box100")[0]);
    // Read as the hub would read it after taking the first packet: the newer file must pass on its
    // own, since the older one has gone from the box.
    const Checked c = Check(bytes, ConfigOf("21:1/100"), first.sequence);
    ASSERT_EQ(c.verdict, Verdict::Accepted) << c.why;
    // Ties as in the top ten: the lower record first. Ann's play was counted once.
    EXPECT_EQ(c.packet.rows, (std::vector<Row>{{250, 0, "Bob"}, {250, 1, "Ann"}}));
    // An export also records the board's own standing in the table file, so its players rank
    // beside the others without a packet to itself.
    EXPECT_EQ(table().find("21:1/101")->rows, c.packet.rows);
}

// The inbound holds ten files: two standings to accept, one overtaken by a newer one, six to
// refuse and one that is not the league's. The counts below must account for them.
TEST_F(LeagueBoard, ImportTakesNewerStandingsAndRefusesEverythingElse) {
    become("21:1/101");
    deliver("zq-a.zql", EncodePacket(PacketOf("21:1/102", 10), SeedOf(102)));
    deliver("zq-b.zql", EncodePacket(PacketOf("21:1/102", 12, {{7, 1, "Newest"}}), SeedOf(102)));  // overtakes zq-a
    // The upper-case extension is recognised too, and this packet is one of the two accepted.
    deliver("hub.ZQL", EncodePacket(PacketOf("21:1/100", 3), SeedOf(100)));
    // Claims to come from the hub but is signed with 102's key. Its sequence 4 would be newer than
    // the 3 above, so the signature alone keeps it out of the table.
    deliver("forged.zql", EncodePacket(PacketOf("21:1/100", 4), SeedOf(102)));
    deliver("foreign.zql", EncodePacket([] { Packet p = PacketOf("21:1/100", 5); p.league = "Other"; return p; }(), SeedOf(100)));
    deliver("big.zql", std::string(kMaxPacketBytes + 1, 'x'));
    deliver("mail.pkt", "not the league's: left alone");
    ASSERT_EQ(::symlink("/etc/passwd", "in/link.zql"), 0);
    // Opening a pipe that nobody writes to would normally block, so the import has to judge the
    // entry by its type before it reads.
    ASSERT_EQ(::mkfifo("in/fifo.zql", 0600), 0);
    std::filesystem::create_directory("in/dir.zql");

    const ImportReport r = import();
    EXPECT_EQ(r.accepted, 2);
    EXPECT_EQ(r.superseded, 1);
    EXPECT_EQ(r.refused, 6);
    EXPECT_TRUE(r.problems.empty());
    // Files with the league's extension leave the inbound, accepted or not, so a bad one is not
    // met again on the next run. The mailer's other files stay where they are.
    EXPECT_EQ(names("in"), (std::vector<std::string>{"mail.pkt"}));
    const Table t = table();
    EXPECT_EQ(t.lastSequence("21:1/102"), 12u);
    EXPECT_EQ(t.find("21:1/102")->rows, (std::vector<Row>{{7, 1, "Newest"}}));
    EXPECT_EQ(t.lastSequence("21:1/100"), 3u);

    const std::vector<std::string> refused = names("league-refused");
    ASSERT_EQ(refused.size(), 6u);
    std::string words;
    // Skips the first 20 characters, which are put in front of the name on the move. What remains
    // is the verdict's word, a dash and the name it was delivered under.
    for (const std::string& n : refused) words += n.substr(20) + " ";
    for (const char* w : {"forged-forged.zql", "foreign-foreign.zql", "oversized-big.zql", "special-link.zql",
                          "special-fifo.zql", "directory-dir.zql"})
        EXPECT_NE(words.find(w), std::string::npos) << w << " in " << words;
    // The link was moved, not what it points to; one line each in the log.
    EXPECT_TRUE(std::filesystem::is_symlink("league-refused/" + refused[std::distance(
                    refused.begin(), std::find_if(refused.begin(), refused.end(),
                                                  [](const std::string& n) { return n.find("link") != std::string::npos; }))]));
    const std::string log = Log();
    EXPECT_NE(log.find("league: refused \"forged.zql\" (forged): the signature is not 21:1/100's; moved to "), std::string::npos);
    EXPECT_NE(log.find("league: 2 standings taken in:"), std::string::npos);
    size_t lines = 0;
    for (size_t at = log.find("league: refused"); at != std::string::npos; at = log.find("league: refused", at + 1)) ++lines;
    EXPECT_EQ(lines, 6u);

    // The same standing again is a replay: refused, the table unchanged.
    const std::string before = readFile(kTableFile);
    // The signature is good and the content differs, but sequence 12 has been taken already. An
    // equal number is enough for a refusal; otherwise a second packet could replace standings
    // under the same number.
    deliver("again.zql", EncodePacket(PacketOf("21:1/102", 12, {{9999, 1, "Cheat"}}), SeedOf(102)));
    const ImportReport again = import();
    EXPECT_EQ(again.refused, 1);
    EXPECT_EQ(readFile(kTableFile), before);
    EXPECT_NE(Log().find("(replayed)"), std::string::npos);
}

TEST_F(LeagueBoard, TheTableKeepsTheMembersAndAKilledRunsLeftoversGo) {
    become("21:1/101");
    Table t;
    t.take("21:1/102").time = "2024-05-10 12:00:00";
    t.take("21:1/199").time = "2024-05-10 12:00:00";  // has left the league
    // Saving drops the boards that the configuration does not list, so a departed board disappears
    // from the file and not just from the ranking.
    ASSERT_TRUE(SaveTable(ConfigOf("21:1/101"), t));
    EXPECT_EQ(readFile(kTableFile).find("21:1/199"), std::string::npos);
    EXPECT_NE(readFile(kTableFile).find("21:1/102"), std::string::npos);
    writeFile(".league.dat.zqn21-Ab12Cd", "half a table");  // as the writer names its file
    crt::runUntilExit([] { zqn::league::AtPlayStart(); });
    EXPECT_FALSE(exists(".league.dat.zqn21-Ab12Cd"));
}

TEST_F(LeagueBoard, AHubPassesEachStandingOnUnchangedToEveryOtherMember) {
    become("21:1/100");
    const std::string bytes = EncodePacket(PacketOf("21:1/101", 20), SeedOf(101));
    deliver("x.zql", bytes);
    // Its content is no packet at all, so it can be replaced by its name alone: same sender, lower
    // sequence. The member then fetches one file per board instead of a backlog.
    writeFile("box102/" + PacketName("21:1/101", 19), "an older one, not sent yet");
    const ImportReport r = import();
    EXPECT_EQ(r.accepted, 1);
    EXPECT_EQ(r.forwarded, 1);
    EXPECT_TRUE(names("box101").empty());  // not back to its sender
    ASSERT_EQ(names("box102"), (std::vector<std::string>{PacketName("21:1/101", 20)}));
    // Byte for byte the same, because the signature covers the bytes and the hub does not have the
    // sender's secret to sign a changed packet again.
    EXPECT_EQ(readFile("box102/" + names("box102")[0]), bytes);
}

TEST_F(LeagueBoard, OneRunTakesABoundedNumberAndTheRefusedAreBounded) {
    become("21:1/101");
    // Five more files than one run handles. They are refused, and refused files count towards the
    // limit as well, so a flood of junk cannot hold up the start of a play.
    for (int i = 0; i < kFilesPerRun + 5; ++i) deliver("junk" + std::to_string(i) + ".zql", "junk\n");
    const ImportReport r = import();
    EXPECT_EQ(r.refused, kFilesPerRun);
    // `more` tells the caller that files were left behind; the five remaining ones wait in the
    // inbound for another run.
    EXPECT_TRUE(r.more);
    EXPECT_EQ(names("in").size(), 5u);
    // The directory of refused files is trimmed to kRefusedKept, so it does not grow with what
    // others deliver.
    EXPECT_EQ(names("league-refused").size(), size_t(kRefusedKept));
}

TEST_F(LeagueBoard, SysopCommands) {
    // Deliberately incomplete: keygen must work before the league is set up, as its output is the
    // line that the other boards need. The id and the secret's file name come from here, the
    // board's name from zqn.ctl.
    writeFile("league.cfg", "board = 21:1/105\nsecret = my.key\n");
    writeFile("zqn.ctl", "Sam\r\nThe Test Board\r\n5\r\n3\r\n");
    auto run = [](std::vector<std::string> words) {
        std::vector<char*> argv;
        static std::vector<std::string> storage;
        storage = words;
        storage.insert(storage.begin(), "zqn21");
        for (std::string& w : storage) argv.push_back(w.data());
        argv.push_back(nullptr);
        // Stays -1 if the command leaves through the program's exit instead of returning, so such
        // an end cannot pass for one of the expected codes.
        int code = -1;
        crt::runUntilExit([&] { code = RunCommand(int(storage.size()), argv.data()); });
        return code;
    };
    pc::scriptedOutput().clear();
    EXPECT_EQ(run({"league", "keygen"}), 0);
    struct stat st;
    ASSERT_EQ(::stat("my.key", &st), 0);
    // The mask removes the file type bits. The secret may be read and written by its owner and
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string out = pc::scriptedOutput();
    const size_t at = out.find("member = 21:1/105 ed25519:");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - 15), " The Test Board");
    Seed seed;
    // The line is built again from the stored secret, which shows that the printed public key and
    // the saved file belong together.
    ASSERT_TRUE(ParseSecret(readFile("my.key"), seed));
    EXPECT_EQ(line, "member = 21:1/105 " + KeyText(PublicOf(seed)) + " The Test Board");
    // The secret itself is never shown.
    EXPECT_EQ(out.find(readFile("my.key").substr(13, 20)), std::string::npos);
    // A stretch of 20 characters from inside the secret file stands for the whole. It may turn up
    // neither on the screen nor in the log.
    EXPECT_EQ(Log().find(readFile("my.key").substr(13, 20)), std::string::npos);

    const std::string secret = readFile("my.key");
    pc::scriptedOutput().clear();
    // A new key would make the sysop's line in the other boards' files useless, and they would
    // refuse its packets as forged. Running keygen again therefore just prints the line once more.
    EXPECT_EQ(run({"LEAGUE", "KeyGen"}), 0);  // a second time: kept, the same line
    EXPECT_EQ(readFile("my.key"), secret);
    EXPECT_NE(pc::scriptedOutput().find(line), std::string::npos);

    // Two kinds of failure: 1 when the command is understood but the league is not ready, 2 when
    // the words are wrong, such as no command, an unknown one, or bulletin without a path.
    EXPECT_EQ(run({"league", "export"}), 1);  // the league is not complete yet
    EXPECT_EQ(run({"league"}), 2);
    EXPECT_EQ(run({"league", "dance"}), 2);
    EXPECT_EQ(run({"league", "bulletin"}), 2);

    // Writes a complete league.cfg over the short one. It has no secret setting, so the commands
    // from here on use league.key instead of my.key.
    become("21:1/101");
    EXPECT_EQ(run({"league", "export"}), 0);
    EXPECT_EQ(names("box100").size(), 1u);
    deliver("h.zql", EncodePacket(PacketOf("21:1/100", 3, {{77, 2, "Hub Player"}}), SeedOf(100)));
    deliver("bad.zql", "bad\n");
    // A refused packet does not make the import fail: bad.zql is set aside, the hub's standing is
    // taken, and the result is still 0.
    EXPECT_EQ(run({"league", "import"}), 0);
    pc::scriptedOutput().clear();
    EXPECT_EQ(run({"league", "status"}), 0);
    const std::string status = pc::scriptedOutput();
    EXPECT_NE(status.find("this board is 21:1/101, a member; 3 members"), std::string::npos) << status;
    // The last two columns are the number of rows in the standing, 1, and its sequence, 3.
    EXPECT_NE(status.find("21:1/100        The Hub Board             2024-05-10 12:00:00  0 s      1        3\n"), std::string::npos) << status;
    EXPECT_NE(status.find("21:1/102        Second Member             none yet"), std::string::npos) << status;
    EXPECT_NE(status.find("Refused packets in league-refused: 1"), std::string::npos) << status;
    EXPECT_NE(status.find("malformed"), std::string::npos) << status;
    EXPECT_EQ(run({"league", "bulletin", "league.bul"}), 0);
    EXPECT_NE(readFile("league.bul").find("Hub Player"), std::string::npos);
    EXPECT_NE(readFile("league.bul").find("\r\n"), std::string::npos);  // a DOS text file, as SCORES writes
}

// ---- A whole local play

class LeaguePlay : public LeagueBoard {
protected:
    // The feeder is attached after the base set-up, because booting the machine there starts the
    // list of connections afresh and would drop it.
    void SetUp() override {
        LeagueBoard::SetUp();
        feeder.attach();
        writeFile("node.cfg", "GAP\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
        writeFile("zqn.ctl", "Sam Sysop\r\nThe Board\r\n1\r\n3\r\n");
        // The six data files hold the same single question, so the game finds its question files
        // whichever it opens.
        for (int i = 1; i <= 6; ++i) writeFile("data" + std::to_string(i) + ".dat", "Two plus two?\r\nFour\r\n");
    }
    // Runs the program as started with "node.cfg LOCAL". The count of 3 leaves out the closing
    // null, and the result goes through the program's own exit so that its at-exit steps take
    // place. The strings are members because argv points into them.
    int play() {
        storage_ = {"zqn21", "node.cfg", "LOCAL"};
        argv_.clear();
        for (std::string& a : storage_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        return crt::runUntilExit([&] { crt::exit(ZqnMain(3, argv_.data())); });
    }
    KeyFeeder feeder;
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
};

TEST_F(LeaguePlay, TheLeaguesStandingsFollowTheTopTen) {
    become("21:1/101");
    deliver("h.zql", EncodePacket(PacketOf("21:1/100", 3, {{9000, 2, "Hub Champion"}}), SeedOf(100)));
    std::string topTen, leagueRow1, leagueRow2;
    // Gives the name, passes two prompts and quits. The two steps after it each look at the screen
    // before they press Enter; the feeder runs a step once the program has waited for input, so
    // the screen is complete by then.
    feeder.keys("Ann\r\rQ");
    feeder.step([&] {
        topTen = ScreenRow(5);
        return pc::keyboard::forChar('\r');
    });
    feeder.step([&] {
        // Rows 9 and 10 are places 1 and 2 of the league's screen: the hub's player with 9000
        // points, then Ann, who carries the mark of this board's players.
        leagueRow1 = ScreenRow(9);
        leagueRow2 = ScreenRow(10);
        return pc::keyboard::forChar('\r');
    });
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    EXPECT_NE(topTen.find("T o p"), std::string::npos);
    EXPECT_NE(leagueRow1.find("Hub Champion"), std::string::npos) << leagueRow1;
    EXPECT_NE(leagueRow1.find("The Hub Board"), std::string::npos);
    EXPECT_NE(leagueRow2.find("\xAF Ann"), std::string::npos) << leagueRow2;
    // One play does both halves of the exchange: the delivered packet is taken in and can be seen
    // on the screen, and the board's own standing goes into the box.
    EXPECT_EQ(names("box100").size(), 1u);  // the stored play was sent
    EXPECT_FALSE(exists("in/h.zql"));
}

TEST_F(LeaguePlay, ABrokenLeagueIsLoggedAndThePlayGoesOn) {
    writeFile("league.cfg", "name = X\nthis is no setting\n");
    feeder.keys("Ann\r\rQ\r");
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());  // no second Enter: no league screen
    EXPECT_NE(Log().find("league: league.cfg:2: a setting is \"key = value\""), std::string::npos) << Log();
    EXPECT_NE(Log().find("league: the play goes on without the league"), std::string::npos);
    // The play was stored in spite of the league's failure: the first record of the user base on
    // disk is in use.
    EXPECT_EQ(val(zqn::UnpackUserRecord(reinterpret_cast<const uint8_t*>(readFile("userbase.dat").data())).Used), 1);
}

TEST_F(LeaguePlay, WithoutLeagueCfgNothingChanges) {
    feeder.keys("Ann\r\rQ\r");
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    // Without the file the league stays silent: no word of it in the log, and none of its files
    // created. The inbound and the boxes exist here just because the fixture made them.
    EXPECT_EQ(Log().find("league"), std::string::npos);
    for (const char* f : {kTableFile, kSequenceFile, kScreenFile, "league-refused"}) EXPECT_FALSE(exists(f)) << f;
}

}  // namespace
