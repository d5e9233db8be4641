// league.cfg: "key = value" lines, one "member =" line per board of the league.
#include <map>

#include "game/league/parts.h"
#include "game/league/text.h"

namespace zqn::league {
namespace {

// Turns the text of league.cfg into a Config and a list of errors with their line numbers.
// ParseConfig hands each line that is neither blank nor a comment to the Reader, which checks the
// value and stores it; an error drops that line and reading goes on, so one pass reports them all.
// Box lines wait until the end, because their form depends on the role, which may come later in
// the file. Incomplete is a separate step that finds what is absent or does not fit together, so a
// Config is usable only when both lists are empty.
struct Reader {
    // Both references belong to the ParseConfig call that makes the Reader, which must not outlive
    // it.
    const std::string& file;
    ConfigReading& out;
    std::map<std::string, size_t> seen;  // single settings: the line that gave them
    std::vector<std::pair<size_t, std::string>> boxes;  // interpreted once the role is known

    void error(size_t line, const std::string& what) {
        out.errors.push_back(file + ":" + std::to_string(line) + ": " + what);
    }

    // A setting that is given once; false (and the error) when it was given before.
    bool once(size_t line, const std::string& key) {
        // emplace leaves an existing entry alone, so `at` still holds the line of the first use.
        // The first value stays and the repeated one is dropped.
        auto [at, fresh] = seen.emplace(key, line);
        if (!fresh) error(line, key + " is given twice (first on line " + std::to_string(at->second) + ")");
        return fresh;
    }

    // `into` changes only when the path is good; after an error it keeps what it had.
    bool path(size_t line, const std::string& key, std::string_view value, std::string& into) {
        if (value.empty() || value.size() > kMaxPathLength) {
            error(line, key + " wants a path of 1 to 255 characters");
            return false;
        }
        if (!ValidText(value, kMaxPathLength)) {
            error(line, key + ": the path holds a control character");
            return false;
        }
        into.assign(value);
        return true;
    }

    void member(size_t line, std::string_view value) {
        // a ends the id, b starts the key and c ends it; a part not found makes the later ones
        // npos too, so one test covers them all. In "hub1 KEY Night Owl" they are 4, 5 and 8, and
        // the rest, blanks included, is the name.
        const size_t a = value.find_first_of(" \t");
        const size_t b = a == std::string_view::npos ? a : value.find_first_not_of(" \t", a);
        const size_t c = b == std::string_view::npos ? b : value.find_first_of(" \t", b);
        if (c == std::string_view::npos) {
            error(line, "member wants an id, a public key and the board's name: member = 21:1/101 ed25519:... Board");
            return;
        }
        Member m;
        m.id.assign(value.substr(0, a));
        const std::string_view key = value.substr(b, c - b), name = Trim(value.substr(c));
        if (!ValidBoardId(m.id)) return error(line, "'" + m.id + "' is no board id (an FTN address such as 21:1/101, or a short name)");
        const auto parsed = ParseKeyText(key);
        if (!parsed) return error(line, "the public key of " + m.id + " is not ed25519: and 44 characters of base64");
        m.key = *parsed;
        if (!ValidText(name, kMaxBoardName))
            return error(line, "the board name of " + m.id + " wants 1 to 40 characters and no control character");
        m.name.assign(name);
        // Ids that differ only in case count as the same board here, while Config::member compares
        // exactly. "Hub" and "hub" cannot both be listed, and other settings must spell an id as
        // its member line does.
        for (const Member& other : out.config.members) {
            if (Lower(other.id) == Lower(m.id)) return error(line, "member " + m.id + " is listed twice");
        }
        if (out.config.members.size() >= kMaxMembers) return error(line, "a league has at most 100 members");
        out.config.members.push_back(std::move(m));
    }

    void setting(size_t line, std::string_view text) {
        // Only the first '=' separates, so a value may hold more of them, as the base64 of a
        // public key does at its end.
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) return error(line, "a setting is \"key = value\"");
        const std::string key = Lower(Trim(text.substr(0, equals)));
        const std::string_view value = Trim(text.substr(equals + 1));
        Config& c = out.config;
        if (key == "member") return member(line, value);
        if (key == "box") {
            boxes.emplace_back(line, std::string(value));
            return;
        }
        // Unknown names are turned away before once() records them. The last branch below relies
        // on this: only "refused" can reach it.
        if (key != "name" && key != "board" && key != "role" && key != "inbound" && key != "secret" && key != "refused")
            return error(line, "unknown setting '" + std::string(Trim(text.substr(0, equals))) + "'");
        // Recorded before the value is judged, so a setting with a bad value still counts as
        // given, and a second line for it is an error too.
        if (!once(line, key)) return;
        if (key == "name") {
            if (!ValidText(value, kMaxLeagueName)) return error(line, "name wants 1 to 40 characters and no control character");
            c.name.assign(value);
        } else if (key == "board") {
            if (!ValidBoardId(value))
                return error(line, "'" + std::string(value) + "' is no board id (an FTN address such as 21:1/101, or a short name)");
            c.board.assign(value);
        } else if (key == "role") {
            const std::string role = Lower(value);
            if (role != "member" && role != "hub") return error(line, "role is member or hub");
            c.role = role == "hub" ? Role::Hub : Role::Member;
            // Set only for a valid role, so that Incomplete can tell a role that was given from
            // the one Config starts with.
            c.roleGiven = true;
        } else if (key == "inbound") {
            path(line, key, value, c.inbound);
        } else if (key == "secret") {
            path(line, key, value, c.secret);
        } else {
            path(line, key, value, c.refused);
        }
    }

    // A member's one box is "box = PATH"; a hub's are "box = ID PATH", one per member.
    void interpretBoxes() {
        // Must run after the last line has been read. Only boxes that pass every check are stored,
        // so a member's bad first box does not block a good second one.
        Config& c = out.config;
        for (const auto& [line, value] : boxes) {
            Box box;
            if (c.role == Role::Member) {
                if (!c.boxes.empty()) {
                    error(line, "a member has one box, the one its mailer carries to the hub");
                    continue;
                }
                if (!path(line, "box", value, box.path)) continue;
            } else {
                // The id ends at the first blank and the trimmed rest is the path, which may hold
                // blanks itself: "hub1 C:\OUT BOX" gives "hub1" and "C:\OUT BOX".
                const size_t blank = value.find_first_of(" \t");
                if (blank == std::string::npos) {
                    error(line, "a hub's box is \"box = ID PATH\", one for each member");
                    continue;
                }
                box.member = value.substr(0, blank);
                if (!ValidBoardId(box.member)) {
                    error(line, "'" + box.member + "' is no board id");
                    continue;
                }
                if (c.boxFor(box.member)) {
                    error(line, "a second box for " + box.member);
                    continue;
                }
                if (!path(line, "box", Trim(std::string_view(value).substr(blank)), box.path)) continue;
            }
            c.boxes.push_back(std::move(box));
        }
    }
};

}  // namespace

// Compares with case and returns null for an unknown id. The pointer leads into `members` and
// holds only while that vector is unchanged.
const Member* Config::member(std::string_view id) const {
    for (const Member& m : members)
        if (m.id == id) return &m;
    return nullptr;
}

// Useful for a hub only: a member's single box is stored without an id.
const Box* Config::boxFor(std::string_view id) const {
    for (const Box& b : boxes)
        if (b.member == id) return &b;
    return nullptr;
}

ConfigReading ParseConfig(std::string_view text, const std::string& file) {
    ConfigReading out;
    Reader reader{file, out, {}, {}};
    const std::vector<std::string_view> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        // '#' starts a comment only at the beginning of a line; further on it is part of the
        // value. Skipped lines still count, so i + 1 is the number an editor shows.
        if (line.empty() || line[0] == '#') continue;
        if (line.find('\0') != std::string_view::npos) {
            reader.error(i + 1, "the line holds a zero byte");
            continue;
        }
        reader.setting(i + 1, line);
    }
    reader.interpretBoxes();
    return out;
}

// An empty result means nothing is missing. These messages name the file but no line, since most
// concern something that is not there.
std::vector<std::string> Incomplete(const Config& c, const std::string& file) {
    std::vector<std::string> lacks;
    auto lack = [&](const std::string& what) { lacks.push_back(file + ": " + what); };
    if (c.name.empty()) lack("no \"name =\": the league has no name");
    if (c.board.empty()) lack("no \"board =\": this board's id is missing");
    if (!c.roleGiven) lack("no \"role =\" (member or hub)");
    if (c.inbound.empty()) lack("no \"inbound =\": the directory the mailer delivers into");
    if (c.members.empty()) lack("no \"member =\" lines");
    // Asked only when both parts exist; otherwise one missing setting would be reported twice.
    if (!c.board.empty() && !c.members.empty() && !c.member(c.board))
        lack("this board, " + c.board + ", is not among the members");
    // Without a given role neither box check runs, so a missing "role =" does not bring complaints
    // about boxes as well.
    if (c.roleGiven && c.role == Role::Member && c.boxes.empty()) lack("no \"box =\": the box the mailer carries to the hub");
    if (c.roleGiven && c.role == Role::Hub) {
        // A hub's boxes and members must match both ways: every member but this board has a box,
        // and no box names this board or a stranger.
        for (const Member& m : c.members)
            if (m.id != c.board && !c.boxFor(m.id)) lack("no \"box = " + m.id + " PATH\" for member " + m.id);
        for (const Box& b : c.boxes) {
            if (b.member == c.board) lack("a box for this board itself, " + b.member);
            else if (!c.member(b.member)) lack("a box for " + b.member + ", who is no member");
        }
    }
    return lacks;
}

}  // namespace zqn::league
