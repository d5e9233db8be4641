// The exchange through the mailer: this board's standing written into its box (a hub's into
// every member's), and what the mailer delivered taken in, checked, and moved aside when it
// is anything but a newer standing of a member.
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "game/league/board.h"
#include "game/league/text.h"
#include "game/zqn21.h"
#include "crt/dos.h"
#include "crt/files.h"
#include "crt/log.h"

namespace zqn::league {
namespace {

std::string Tag(const std::string& board) {
    unsigned char hash[4];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(board.data()), board.size(), nullptr, 0);
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", hash[0], hash[1], hash[2], hash[3]);
    return text;
}

// The sequence of a box file of `board` ("zqTAG-SEQ.zql"), or 0 when the name is not one.
uint64_t SequenceInName(const char* name, const std::string& tag) {
    const std::string prefix = "zq" + tag + "-";
    const size_t length = std::strlen(name);
    if (length <= prefix.size() + 4 || std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
    if (std::strcmp(name + length - 4, ".zql") != 0) return 0;
    uint64_t sequence = 0;
    return ParseUnsigned(std::string_view(name + prefix.size(), length - prefix.size() - 4), INT64_MAX, sequence)
               ? sequence
               : 0;
}

// Puts a packet of `board` into a box, written beside and renamed into place (the mailer
// sends no name that begins with a dot, so it never sends half a file), and takes out the
// older packets of the same board that the mailer has not sent yet: each packet holds the
// whole standing, so only the newest is worth sending.
bool PutInBox(const std::string& box, const std::string& board, uint64_t sequence, const std::string& bytes,
              std::string& problem) {
    const std::string tag = Tag(board);
    if (!WriteWhole(Join(box, PacketName(board, sequence)), bytes)) {
        problem = "the box " + box + " cannot be written";
        return false;
    }
    crt::ffblk f;
    std::vector<std::string> older;
    for (int r = crt::findfirst(Join(box, "zq" + tag + "-*.zql").c_str(), &f, 0); r == 0; r = crt::findnext(&f)) {
        const uint64_t s = SequenceInName(f.ff_name, tag);
        if (s != 0 && s < sequence) older.push_back(f.ff_name);
        if (older.size() >= size_t(kFilesPerRun)) break;
    }
    for (const std::string& name : older) crt::remove(Join(box, name).c_str());
    return true;
}

std::string Stamp(long seconds) { return StampText(seconds); }

// "20261221-140207" for refused files' names: they sort by age.
std::string CompactStamp(long seconds) {
    std::string s = StampText(seconds);
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out.substr(0, 8) + "-" + out.substr(8);
}

// A name from the inbound as part of a file name of ours: letters, digits, dot, dash and
// underscore, at most 60 of them.
std::string SafeName(const char* name) {
    std::string out;
    for (const char* p = name; *p && out.size() < 60; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        out += plain ? c : '_';
    }
    return out;
}

struct Candidate {
    std::string name;  // in the inbound
    std::string bytes;
    Packet packet;
};

class Importer {
public:
    Importer(const League& league, Table& table, ImportReport& report)
        : config_(league.config), table_(table), report_(report), now_(crt::time()) {}

    void run() {
        std::vector<crt::ffblk> entries;
        crt::ffblk f;
        int looked = 0;
        for (int r = crt::findfirst(Join(config_.inbound, kPacketPattern).c_str(), &f,
                                   crt::FA_HIDDEN | crt::FA_SYSTEM | crt::FA_DIREC);
             r == 0; r = crt::findnext(&f)) {
            if (looked++ == kFilesPerRun) {
                report_.more = true;
                break;
            }
            look(f);
        }
        takeNewest();
        finish();
    }

private:
    // One delivered entry: refused at once, or kept as a candidate.
    void look(const crt::ffblk& f) {
        const std::string name = f.ff_name;
        if (f.ff_attrib & crt::FA_DIREC) return refuse(name, "directory", "a directory");
        if (f.ff_attrib & crt::FA_SYSTEM) return refuse(name, "special", "a link, FIFO, device or socket, not a file");
        Candidate c;
        c.name = name;
        switch (ReadBounded(Join(config_.inbound, name), kMaxPacketBytes, c.bytes, true)) {
        case Read::Ok: break;
        case Read::TooLarge:
            return refuse(name, VerdictWord(Verdict::Oversized), "larger than " + std::to_string(kMaxPacketBytes) + " bytes");
        case Read::Missing: return;  // gone since it was found
        case Read::Link:
        case Read::NotAFile: return refuse(name, "special", "a link, FIFO, device or socket, not a file");
        case Read::Failed: report_.problems.push_back("the delivered file " + Join(config_.inbound, name) + " cannot be read"); return;
        }
        Checked checked = CheckPacket(c.bytes, config_, [&](std::string_view id) { return table_.lastSequence(id); });
        if (checked.verdict != Verdict::Accepted) return refuse(name, VerdictWord(checked.verdict), checked.why);
        c.packet = std::move(checked.packet);
        candidates_.push_back(std::move(c));
    }

    // Of several packets from one board only the newest counts; the older ones were good,
    // only overtaken on their way, and go without a word.
    void takeNewest() {
        std::map<std::string, size_t> newest;
        for (size_t i = 0; i < candidates_.size(); ++i) {
            auto [at, fresh] = newest.emplace(candidates_[i].packet.board, i);
            if (!fresh && candidates_[i].packet.sequence > candidates_[at->second].packet.sequence) at->second = i;
        }
        for (size_t i = 0; i < candidates_.size(); ++i) {
            const Candidate& c = candidates_[i];
            if (newest[c.packet.board] != i) {
                done_.push_back(c.name);
                ++report_.superseded;
                continue;
            }
            Standing& s = table_.take(c.packet.board);
            s.sequence = c.packet.sequence;
            s.time = c.packet.time;
            s.received = now_;
            s.rows = c.packet.rows;
            ++report_.accepted;
            accepted_.push_back(i);
            if (config_.role == Role::Hub) forward(c);
        }
    }

    // A hub passes a member's packet on unchanged to every other member: the signature is
    // the sender's own, end to end.
    void forward(const Candidate& c) {
        for (const Box& box : config_.boxes) {
            if (box.member == c.packet.board) continue;
            std::string problem;
            if (PutInBox(box.path, c.packet.board, c.packet.sequence, c.bytes, problem))
                ++report_.forwarded;
            else
                report_.problems.push_back(problem);
        }
    }

    void finish() {
        if (!accepted_.empty() && !SaveTable(config_, table_)) {
            // The delivered files stay: the next run takes them again.
            report_.problems.push_back(std::string(kTableFile) + " cannot be written: the delivered packets stay");
            return;
        }
        for (size_t i : accepted_) done_.push_back(candidates_[i].name);
        for (const std::string& name : done_) crt::remove(Join(config_.inbound, name).c_str());
        if (report_.refused > 0) pruneRefused();
        if (report_.accepted > 0) {
            std::string text = "league: " + std::to_string(report_.accepted) + " standing" +
                               (report_.accepted == 1 ? "" : "s") + " taken in:";
            for (size_t n = 0; n < accepted_.size() && n < 10; ++n) {
                const Packet& p = candidates_[accepted_[n]].packet;
                text += " " + p.board + " (" + std::to_string(p.sequence) + ", " + std::to_string(p.rows.size()) + " players)";
            }
            if (accepted_.size() > 10) text += " and " + std::to_string(accepted_.size() - 10) + " more";
            crt::log::line(text);
        }
    }

    // Moved aside, with one line in the log; the file changes nothing.
    void refuse(const std::string& name, const std::string& word, const std::string& why) {
        ++report_.refused;
        const std::string from = Join(config_.inbound, name);
        if (crt::fileAttributes(config_.refused.c_str()) == -1) crt::mkdir(config_.refused.c_str());
        std::string where;
        // A name of an earlier run in the same second is taken: the next number, a few times.
        for (int attempt = 0; attempt < 20 && where.empty(); ++attempt) {
            char count[8];
            std::snprintf(count, sizeof count, "%03d", (serial_++) % 1000);
            const std::string to = Join(config_.refused, CompactStamp(now_) + "-" + count + "-" + word + "-" + SafeName(name.c_str()));
            if (crt::rename(from.c_str(), to.c_str()) == 0) where = "moved to " + crt::hostPath(to.c_str());
        }
        if (where.empty()) where = crt::remove(from.c_str()) == 0 ? "removed (it cannot be moved to " + config_.refused + ")"
                                                                 : "left where it is (it can be neither moved nor removed)";
        crt::log::line("league: refused " + crt::log::quoted(name) + " (" + word + "): " + crt::log::dosText(why) + "; " + where);
    }

    // The refused directory keeps the newest files only.
    void pruneRefused() {
        std::vector<std::string> names;
        crt::ffblk f;
        for (int r = crt::findfirst(Join(config_.refused, "*.*").c_str(), &f, crt::FA_HIDDEN | crt::FA_SYSTEM | crt::FA_DIREC);
             r == 0 && names.size() < 10 * size_t(kFilesPerRun); r = crt::findnext(&f))
            if (!(f.ff_attrib & crt::FA_DIREC)) names.push_back(f.ff_name);
        if (names.size() <= size_t(kRefusedKept)) return;
        std::sort(names.begin(), names.end());
        for (size_t i = 0; i + kRefusedKept < names.size(); ++i) crt::remove(Join(config_.refused, names[i]).c_str());
    }

    const Config& config_;
    Table& table_;
    ImportReport& report_;
    long now_;
    int serial_ = 0;
    std::vector<Candidate> candidates_;
    std::vector<size_t> accepted_;
    std::vector<std::string> done_;  // taken (or overtaken) files, removed once the table holds them
};

// This board's rows: the users of the user base, best first (ties: the lower record first,
// as the top ten has them), each with the plays counted for it in the league.
std::vector<Row> OwnRows(const Standing* before, const std::string& caller, bool counted) {
    struct Ranked {
        int index;
        Row row;
    };
    std::vector<Ranked> users;
    for (int i = 0; i < kUserRecords; ++i) {
        const UserRecords& r = UserBase[i];
        if (r.Used != 1) continue;
        Row row;
        row.name.assign(r.Name, strnlen(r.Name, kMaxNameLength));
        if (!ValidText(row.name, kMaxNameLength)) continue;  // nothing another board could show
        row.score = r.Score;
        if (before)
            for (const Row& old : before->rows)
                if (EqualIgnoringCase(old.name.c_str(), row.name.c_str())) row.plays = old.plays;
        if (counted && EqualIgnoringCase(caller.c_str(), row.name.c_str()) && row.plays < kMaxPlays) ++row.plays;
        users.push_back({i, std::move(row)});
    }
    std::stable_sort(users.begin(), users.end(), [](const Ranked& a, const Ranked& b) { return a.row.score > b.row.score; });
    std::vector<Row> rows;
    for (size_t i = 0; i < users.size() && i < kMaxRows; ++i) rows.push_back(std::move(users[i].row));
    return rows;
}

// The next sequence: above the last one used, and at least the clock's seconds, so that a
// board whose state file was lost still sends numbers above the ones it sent before.
uint64_t NextSequence(const Table& table, const std::string& board, std::vector<std::string>& problems) {
    uint64_t last = table.lastSequence(board);
    std::string text;
    const Read read = ReadBounded(kSequenceFile, 64, text);
    uint64_t stored = 0;
    if (read == Read::Ok && ParseUnsigned(Trim(std::string_view(text).substr(0, text.find('\n'))), INT64_MAX - 1, stored))
        last = std::max(last, stored);
    else if (read != Read::Missing)
        problems.push_back(std::string(kSequenceFile) + " holds no sequence number: the clock's seconds go on from here");
    const long now = crt::time();
    return std::max<uint64_t>(last + 1, now > 0 ? uint64_t(now) : 1);
}

}  // namespace

std::string PacketName(const std::string& board, uint64_t sequence) {
    if (sodium_init() < 0) return {};
    return "zq" + Tag(board) + "-" + std::to_string(sequence) + ".zql";
}

ImportReport Import(const League& league, Table& table) {
    ImportReport report;
    if (sodium_init() < 0) {
        report.problems.push_back("the signature library cannot start");
        return report;
    }
    Importer(league, table, report).run();
    return report;
}

ExportReport Export(const League& league, Table& table, const std::string& caller) {
    ExportReport report;
    const Config& config = league.config;
    if (sodium_init() < 0) {
        report.problems.push_back("the signature library cannot start");
        return report;
    }
    Packet packet;
    packet.league = config.name;
    packet.board = config.board;
    packet.sequence = NextSequence(table, config.board, report.problems);
    packet.time = Stamp(crt::time());
    packet.rows = OwnRows(table.find(config.board), caller, !caller.empty());
    // The number is spent before anything goes out: a failure later never sends it twice.
    if (!WriteWhole(kSequenceFile, std::to_string(packet.sequence) + "\n")) {
        report.problems.push_back(std::string(kSequenceFile) + " cannot be written: no standing is sent");
        return report;
    }
    const std::string bytes = EncodePacket(packet, league.seed);
    for (const Box& box : config.boxes) {
        std::string problem;
        if (PutInBox(box.path, config.board, packet.sequence, bytes, problem))
            report.boxes.push_back(box.path);
        else
            report.problems.push_back(problem);
    }
    Standing& own = table.take(config.board);
    own.sequence = packet.sequence;
    own.time = packet.time;
    own.received = crt::time();
    own.rows = packet.rows;
    if (!SaveTable(config, table)) report.problems.push_back(std::string(kTableFile) + " cannot be written");
    report.written = !report.boxes.empty();
    report.sequence = packet.sequence;
    report.rows = packet.rows.size();
    return report;
}

}  // namespace zqn::league
