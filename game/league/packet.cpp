// A board's standing as it travels: a small text file, signed with the board's Ed25519 key.
//
//   zqn21-league 1
//   league Trivia League
//   board 21:1/101
//   sequence 1766325727
//   time 2026-12-21 14:02:07
//   rows 2
//   row 1500 4 Joe Caller
//   row 1200 2 Jane Doe
//   signature BASE64 (64 bytes)
//
// The signature is over every byte before its own line, exactly as they stand. The first
// line names the format and its version; a reader refuses a version it does not know.
#include <sodium.h>

#include "game/league/parts.h"
#include "game/league/text.h"

namespace zqn::league {
namespace {

// Builds a board's signed standing and judges those that arrive. EncodePacket writes the header
// lines in a fixed order, then the rows, and signs that text; CheckPacket finds the same lines by
// their index, so the two must change together. Checking goes from the outer form to league and
// sender, then the signature, then the remaining lines, and last the sequence. The first failure
// ends it through Refuse, which carries the header read so far. Nothing is stored here: the caller
// supplies the last sequence and has to record the new one.
constexpr std::string_view kMagic = "zqn21-league 1";
// Ends in its space because EncodePacket appends the value directly; CheckPacket looks for the
// bare word through Field, so a new word has to be set in both places.
constexpr std::string_view kSignature = "signature ";

Checked Refuse(Verdict verdict, std::string why, Packet header = {}) {
    Checked c;
    c.verdict = verdict;
    c.why = std::move(why);
    c.packet = std::move(header);
    return c;
}

// "key value" with exactly this key; the value in `out`.
bool Field(std::string_view line, std::string_view key, std::string_view& out) {
    // The longer-than-key test comes first and keeps line[key.size()] in range. With the key
    // "rows", "rows 2" gives "2", "rows" alone fails, and "rows " succeeds with an empty value,
    // which is left to the caller's own check to judge.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return false;
    out = line.substr(key.size() + 1);
    return true;
}

}  // namespace

const char* VerdictWord(Verdict v) {
    switch (v) {
    case Verdict::Accepted: return "accepted";
    case Verdict::Oversized: return "oversized";
    case Verdict::Malformed: return "malformed";
    case Verdict::Foreign: return "foreign";
    case Verdict::UnknownSender: return "unknown";
    case Verdict::OwnBoard: return "own";
    case Verdict::Forged: return "forged";
    case Verdict::Replayed: return "replayed";
    }
    // Reached only by a value outside the enumerators; the switch has no default, which lets a
    // compiler point out a verdict added without its word.
    return "refused";
}

std::string EncodePacket(const Packet& p, const Seed& seed) {
    std::string body;
    // An estimate to spare reallocations, not a limit: 100 rows reserve 3456 bytes, and longer
    // names simply make the string grow.
    body.reserve(256 + p.rows.size() * 32);
    body += kMagic;
    body += "\nleague " + p.league + "\nboard " + p.board + "\nsequence " + std::to_string(p.sequence) +
            "\ntime " + p.time + "\nrows " + std::to_string(p.rows.size()) + "\n";
    for (const Row& r : p.rows) body += EncodeRow(r);

    // The pair is made anew from the seed for each packet. The secret half is wiped as soon as the
    // signature exists; libsodium's form of it contains the seed itself.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(), sk);
    sodium_memzero(sk, sizeof sk);
    // The signature line is added after signing, so the signed bytes end with the line end of the
    // last row, just where CheckPacket cuts its body.
    return body + std::string(kSignature) + EncodeBase64(signature, sizeof signature) + "\n";
}

Checked CheckPacket(std::string_view bytes, const Config& config,
                    const std::function<uint64_t(std::string_view)>& lastSequence) {
    if (bytes.size() > kMaxPacketBytes)
        return Refuse(Verdict::Oversized, "larger than " + std::to_string(kMaxPacketBytes) + " bytes");
    if (bytes.empty() || bytes.back() != '\n') return Refuse(Verdict::Malformed, "truncated: no line end at its end");
    if (bytes.find('\r') != std::string_view::npos || bytes.find('\0') != std::string_view::npos)
        return Refuse(Verdict::Malformed, "a CR or a zero byte: the file was changed on its way");
    // The search starts before the final line end, to find the one that closes the line above. In
    // "ab\nsig\n", 7 bytes long, it starts at 5 and finds 2, so the last line begins at 3 and is 7
    // - 1 - 3 = 3 bytes long.
    const size_t lastLine = bytes.rfind('\n', bytes.size() - 2);
    const size_t signatureAt = lastLine == std::string_view::npos ? 0 : lastLine + 1;
    std::string_view signatureText;
    if (!Field(bytes.substr(signatureAt, bytes.size() - 1 - signatureAt), "signature", signatureText))
        return Refuse(Verdict::Malformed, "truncated: no signature line at its end");
    const std::string_view body = bytes.substr(0, signatureAt);
    const std::vector<std::string_view> lines = Lines(body);

    Packet p;
    if (lines.empty() || lines[0] != kMagic) {
        // The 13 characters include the space, so "zqn21-league 2" is named as another version
        // while "zqn21-league-table 1" is simply no packet.
        if (!lines.empty() && lines[0].substr(0, 13) == "zqn21-league ")
            return Refuse(Verdict::Malformed, "a packet of another version (this door reads version 1)");
        return Refuse(Verdict::Malformed, "not a league packet");
    }
    std::string_view value;
    if (lines.size() < 3 || !Field(lines[1], "league", value) || !ValidText(value, kMaxLeagueName))
        return Refuse(Verdict::Malformed, "no league line");
    p.league.assign(value);
    if (p.league != config.name) return Refuse(Verdict::Foreign, "a packet of another league", p);
    if (!Field(lines[2], "board", value) || !ValidBoardId(value)) return Refuse(Verdict::Malformed, "no board line", p);
    p.board.assign(value);
    if (p.board == config.board) return Refuse(Verdict::OwnBoard, "this board's own packet", p);
    // The sender must be looked up before the signature can be tested, as its listed key is what
    // the test needs. Until then the league and board names are mere claims.
    const Member* sender = config.member(p.board);
    if (!sender) return Refuse(Verdict::UnknownSender, "from a board that is no member", p);

    std::vector<uint8_t> signature;
    // Verification takes the signature as a bare pointer and reads 64 bytes from it, hence the
    // length asked of the decoding.
    if (!DecodeBase64(signatureText, crypto_sign_BYTES, signature))
        return Refuse(Verdict::Forged, "the signature is no signature", p);
    if (crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(body.data()),
                                    body.size(), sender->key.data()) != 0)
        return Refuse(Verdict::Forged, "the signature is not " + p.board + "'s", p);

    // Signed by the member: what follows is its door's writing, checked all the same.
    uint64_t rows = 0;
    // Sequences start at 1, because 0 is what lastSequence gives for a board from which nothing
    // was taken.
    if (lines.size() < 6 || !Field(lines[3], "sequence", value) || !ParseUnsigned(value, INT64_MAX, p.sequence) ||
        p.sequence == 0)
        return Refuse(Verdict::Malformed, "no sequence number", p);
    if (!Field(lines[4], "time", value) || !ValidStamp(value)) return Refuse(Verdict::Malformed, "no time line", p);
    p.time.assign(value);
    if (!Field(lines[5], "rows", value) || !ParseUnsigned(value, kMaxRows, rows))
        return Refuse(Verdict::Malformed, "no count of rows (at most 100)", p);
    // An exact match, so that neither missing nor extra lines pass: "rows 2" needs 8 lines in the
    // body. It also keeps lines[6 + i] in range below.
    if (lines.size() != 6 + rows)
        return Refuse(Verdict::Malformed, "says " + std::to_string(rows) + " rows and holds " +
                                              std::to_string(lines.size() - 6), p);
    for (size_t i = 0; i < rows; ++i) {
        Row row;
        std::string why;
        if (!ParseRow(lines[6 + i], row, why)) return Refuse(Verdict::Malformed, "row " + std::to_string(i + 1) + ": " + why, p);
        p.rows.push_back(std::move(row));
    }
    // Asked only once the packet has passed everything else. Equal counts as old: after 1766325727
    // the same number is refused and 1766325728 is taken.
    const uint64_t last = lastSequence(p.board);
    if (p.sequence <= last)
        return Refuse(Verdict::Replayed, "sequence " + std::to_string(p.sequence) + " is not above the last taken, " +
                                             std::to_string(last), p);
    Checked ok;
    ok.verdict = Verdict::Accepted;
    ok.packet = std::move(p);
    return ok;
}

}  // namespace zqn::league
