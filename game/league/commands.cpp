// The sysop's LEAGUE commands at the prompt, and the league's three moments in a play: the
// import at its start, the export once it is stored, the standings after the top ten.
#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "door/tdoor.h"
#include "game/league.h"
#include "game/league/board.h"
#include "game/league/text.h"
#include "game/zqn21.h"
#include "crt/dos.h"
#include "crt/console.h"
#include "crt/files.h"
#include "crt/log.h"
#include "crt/runtime.h"

namespace zqn::league {
namespace {

// Runs one LEAGUE command per call, or one league step at a fixed point of a play. The steps share
// no state in memory: they read league.cfg and the table from disk again, hand both to Import,
// Export or StandingsScreen, and let the files carry the result to the next step. Commands print
// their trouble and return an exit code. The play's steps return nothing, so a broken league
// cannot stop a play. The signing key is loaded only for an export, and Export needs the user base
// in memory first.
const char kUsage[] =
    "A proper call to LEAGUE is one of:\n"
    "  ZQN21 LEAGUE KEYGEN          make this board's key pair, print its member line\n"
    "  ZQN21 LEAGUE EXPORT          write this board's standing into its box\n"
    "  ZQN21 LEAGUE IMPORT          take in what the mailer delivered\n"
    "  ZQN21 LEAGUE STATUS          the members, their last standings, refused files\n"
    "  ZQN21 LEAGUE BULLETIN PATH   write the league's standings as an ANSI bulletin\n";

void Print(const std::string& text) { crt::con::puts(text.c_str()); }

void PrintProblems(const std::vector<std::string>& problems) {
    for (const std::string& p : problems) Print("League: " + p + "\n");
}

// `after` ends each logged line, so a caller can add the consequence, as in ": no standing is
// sent".
void LogProblems(const std::vector<std::string>& problems, const std::string& after) {
    for (const std::string& p : problems) crt::log::line("league: " + crt::log::dosText(p) + after);
}

// The board's name as zqn.ctl has it (its second line), for the member line KEYGEN prints.
std::string BoardNameFromControl() {
    // The name is cut to kMaxBoardName before ValidText judges it, so a long name is shortened
    // instead of lost. A control file that is missing, over 4096 bytes, or without a usable second
    // line gives the placeholder, which the sysop can edit in the printed line.
    std::string text;
    if (ReadBounded("zqn.ctl", 4096, text) == Read::Ok) {
        const std::vector<std::string_view> lines = Lines(text);
        if (lines.size() >= 2) {
            std::string name(Trim(lines[1]));
            if (name.size() > kMaxBoardName) name.resize(kMaxBoardName);
            if (ValidText(name, kMaxBoardName)) return name;
        }
    }
    return "Your Board's Name";
}

// Works from LoadLines because a new board cannot pass the full Load yet: its own member line
// needs the key made here. Only "board =" must be present. An existing key is a success too, and
// its line is printed again.
int Keygen() {
    std::vector<std::string> problems;
    const std::optional<Config> config = LoadLines(problems);
    if (!config || config->board.empty()) {
        PrintProblems(problems);
        if (config) Print("League: league.cfg has no \"board =\" line: this board's id is needed first\n");
        return 1;
    }
    if (sodium_init() < 0) {
        Print("League: the signature library cannot start\n");
        return 1;
    }
    const Member* listed = config->member(config->board);
    const std::string name = listed ? listed->name : BoardNameFromControl();
    Seed seed;
    std::string text;
    // Anything but Missing counts as an existing file, even one that is too large or cannot be
    // read, so a key is never written over.
    const Read existing = ReadBounded(config->secret, 1024, text);
    if (existing != Read::Missing) {
        const bool parsed = existing == Read::Ok && ParseSecret(text, seed);
        // The text is wiped before the result is tested, so neither way out leaves the secret in
        // this buffer.
        sodium_memzero(text.data(), text.size());
        if (!parsed) {
            Print("League: " + config->secret + " exists and holds no key of this door's: it is left alone\n");
            return 1;
        }
        Print("A key pair exists already in " + config->secret +
              ", and it is kept (to make a new one, remove the file\nfirst, and send the new line to the "
              "coordinator). This board's member line:\n\nmember = " +
              config->board + " " + KeyText(PublicOf(seed)) + " " + name + "\n");
        sodium_memzero(seed.data(), seed.size());
        return 0;
    }
    randombytes_buf(seed.data(), seed.size());
    crt::DosFile* f = crt::fopenPrivate(config->secret.c_str(), "wb");
    if (!f) {
        sodium_memzero(seed.data(), seed.size());
        Print("League: the secret key file " + config->secret + " cannot be made\n");
        return 1;
    }
    std::string secret = SecretText(seed);
    crt::fputs(secret.c_str(), f);
    sodium_memzero(secret.data(), secret.size());
    // The file counts as written only once fclose succeeds. After a failure it is removed, because
    // the next KEYGEN would otherwise find a file without a usable key and refuse to go on.
    if (crt::fclose(f) != 0) {
        crt::remove(config->secret.c_str());
        sodium_memzero(seed.data(), seed.size());
        Print("League: the secret key file " + config->secret + " cannot be written\n");
        return 1;
    }
    // The public key must be derived before the seed is wiped on the next line.
    const PublicKey key = PublicOf(seed);
    sodium_memzero(seed.data(), seed.size());
    Print("The key pair of " + config->board + " is made. Its secret is in " + config->secret +
          ", readable by its owner alone:\nkeep it there, and give it to nobody. Send this line to the league's "
          "coordinator, who lists it\nin every board's league.cfg:\n\nmember = " +
          config->board + " " + KeyText(key) + " " + name + "\n");
    return 0;
}

int ExportCommand() {
    std::vector<std::string> problems;
    const std::optional<League> league = Load(true, problems);
    if (!league) {
        PrintProblems(problems);
        return 1;
    }
    std::string problem;
    Table table = LoadTable(league->config, problem);
    // A missing or unusable table does not stop the export. Export then takes its number from the
    // sequence file and the clock, and has no earlier play counts to carry over.
    if (!problem.empty()) Print("League: " + problem + "\n");
    // Export ranks whatever UserBase holds, so the records must be loaded before it runs. The
    // empty caller name in the next call means that no play is added to anybody.
    LoadUserBaseForRanking();
    const ExportReport report = Export(*league, table, "");
    PrintProblems(report.problems);
    // One box written is enough for success; boxes that failed have been printed above but do not
    // change the exit code.
    if (!report.written) return 1;
    std::string boxes;
    for (const std::string& b : report.boxes) boxes += (boxes.empty() ? "" : ", ") + b;
    Print("Standing " + std::to_string(report.sequence) + " of " + league->config.board + " (" +
          std::to_string(report.rows) + (report.rows == 1 ? " player" : " players") + ") written into " + boxes + "\n");
    return 0;
}

int ImportCommand() {
    std::vector<std::string> problems;
    // The key is not asked for: an import signs nothing, and a hub passes packets on with the
    // sender's own signature.
    const std::optional<League> league = Load(false, problems);
    if (!league) {
        PrintProblems(problems);
        return 1;
    }
    std::string problem;
    Table table = LoadTable(league->config, problem);
    if (!problem.empty()) {
        Print("League: " + problem + "\n");
        crt::log::line("league: " + problem);
    }
    const ImportReport r = Import(*league, table);
    PrintProblems(r.problems);
    LogProblems(r.problems, "");
    Print(std::to_string(r.accepted) + (r.accepted == 1 ? " standing" : " standings") + " taken in, " +
          std::to_string(r.refused) + " refused" + (r.refused ? " (the log says why)" : "") + ", " +
          std::to_string(r.superseded) + " overtaken by newer ones" +
          (league->config.role == Role::Hub ? ", " + std::to_string(r.forwarded) + " passed on" : "") + "\n");
    if (r.more) Print("More files are waiting in " + league->config.inbound + ": run LEAGUE IMPORT again\n");
    // Refused packets are no failure of this board and leave the exit code at 0; only problems on
    // its own side, such as a table that cannot be saved, give 1.
    return r.problems.empty() ? 0 : 1;
}

// Each unit is kept until two of the next are full: 119 gives "119 s", 120 "2 min", 7199 "119
// min", 7200 "2 h" and 172800 "2 days". A count of days is therefore never 1. A time ahead of the
// clock shows as "0 s".
std::string Age(long seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds < 120) return std::to_string(seconds) + " s";
    if (seconds < 7200) return std::to_string(seconds / 60) + " min";
    if (seconds < 172800) return std::to_string(seconds / 3600) + " h";
    return std::to_string(seconds / 86400) + " days";
}

// Text that fills its column or overruns it still gets one blank, so two columns never run
// together; that row merely shifts to the right.
std::string Pad(const std::string& s, size_t width) { return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' '); }

// Uses LoadLines so that a half-finished configuration can still be shown. What Incomplete finds
// is added to the problems, and any entry there makes the exit code 1; trouble with the table is
// only printed.
int Status() {
    std::vector<std::string> problems;
    const std::optional<Config> lines = LoadLines(problems);
    if (!lines) {
        PrintProblems(problems);
        return 1;
    }
    const std::vector<std::string> lacks = Incomplete(*lines, kConfigFile);
    problems.insert(problems.end(), lacks.begin(), lacks.end());
    const Config& c = *lines;
    Print("League \"" + c.name + "\": this board is " + c.board + ", a " + (c.role == Role::Hub ? "hub" : "member") +
          "; " + std::to_string(c.members.size()) + (c.members.size() == 1 ? " member" : " members") + "\n");
    PrintProblems(problems);
    std::string problem;
    const Table table = LoadTable(c, problem);
    if (!problem.empty()) Print("League: " + problem + "\n");
    const long now = crt::time();
    Print("\n" + Pad("Board", 16) + Pad("Name", 26) + Pad("Last standing", 21) + Pad("Age", 9) + Pad("Players", 9) +
          "Sequence\n");
    for (const Member& m : c.members) {
        const Standing* s = table.find(m.id);
        // 25 characters of the name leave one blank in the 26-wide column.
        const std::string id = Pad(m.id + (m.id == c.board ? " *" : ""), 16) + Pad(m.name.substr(0, 25), 26);
        if (!s) {
            Print(id + "none yet\n");
            continue;
        }
        Print(id + Pad(s->time, 21) + Pad(Age(now - s->received), 9) + Pad(std::to_string(s->rows.size()), 9) +
              std::to_string(s->sequence) + "\n");
    }
    Print("(* this board; the age is the time since the standing was taken in or written here)\n");

    // Counts directories and special files as well, since Import looks at those too and refuses
    // them. The bound keeps a huge inbound from holding up the command.
    int waiting = 0;
    crt::ffblk f;
    if (!c.inbound.empty())
        for (int r = crt::findfirst(Join(c.inbound, kPacketPattern).c_str(), &f, crt::FA_HIDDEN | crt::FA_SYSTEM | crt::FA_DIREC);
             r == 0 && waiting < 100000; r = crt::findnext(&f))
            ++waiting;
    Print("\nWaiting in " + (c.inbound.empty() ? std::string("(no inbound)") : c.inbound) + ": " +
          std::to_string(waiting) + "\n");

    std::vector<std::string> refused;
    for (int r = crt::findfirst(Join(c.refused, "*.*").c_str(), &f, crt::FA_HIDDEN | crt::FA_SYSTEM | crt::FA_DIREC);
         r == 0 && refused.size() < 100000; r = crt::findnext(&f))
        refused.push_back(f.ff_name);
    // Refused names begin with their time stamp, so sorting by name is sorting by age and the
    // newest are at the end. With 25 files the list starts at index 5.
    std::sort(refused.begin(), refused.end());
    Print("Refused packets in " + c.refused + ": " + std::to_string(refused.size()) +
          (refused.size() > 20 ? " (the newest 20)" : "") + "\n");
    for (size_t i = refused.size() > 20 ? refused.size() - 20 : 0; i < refused.size(); ++i) {
        // "YYYYMMDD-HHMMSS-NNN-why-name"
        const std::string& n = refused[i];
        // The dashes at 8, 15 and 19 mark a name made by Import.
        // "20261221-140207-003-special-a-b.zql" shows as "2026-12-21 14:02:07", "special" and
        // "a-b.zql": the reason ends at the first dash from position 20 on, and later dashes
        // belong to the file's name. Other names are printed as they are.
        if (n.size() > 20 && n[8] == '-' && n[15] == '-' && n[19] == '-') {
            const size_t dash = n.find('-', 20);
            const std::string when = n.substr(0, 4) + "-" + n.substr(4, 2) + "-" + n.substr(6, 2) + " " + n.substr(9, 2) +
                                     ":" + n.substr(11, 2) + ":" + n.substr(13, 2);
            Print("  " + when + "  " + Pad(n.substr(20, dash - 20), 10) + (dash == std::string::npos ? "" : n.substr(dash + 1)) + "\n");
        } else {
            Print("  " + n + "\n");
        }
    }
    return problems.empty() ? 0 : 1;
}

// True only when the file could be opened and closed without error. `replace` is set for the
// game's own screen file and not for a path the sysop typed.
bool WriteScreen(const std::string& path, const std::string& screen, bool replace) {
    crt::DosFile* f = replace ? crt::fopenReplace(path.c_str(), "wt") : crt::fopen(path.c_str(), "wt");
    if (!f) return false;
    crt::fputs(screen.c_str(), f);
    return crt::fclose(f) == 0;
}

// Checks its own argument count because it alone takes a path: program, LEAGUE, BULLETIN and PATH
// make 4. An unusable table is reported, and the bulletin is still written from an empty one.
int Bulletin(int argc, char** argv) {
    if (argc != 4) {
        Print(kUsage);
        return 2;
    }
    std::vector<std::string> problems;
    const std::optional<League> league = Load(false, problems);
    if (!league) {
        PrintProblems(problems);
        return 1;
    }
    std::string problem;
    const Table table = LoadTable(league->config, problem);
    if (!problem.empty()) Print("League: " + problem + "\n");
    if (!WriteScreen(argv[3], StandingsScreen(league->config, table), false)) {
        Print(std::string("League: the bulletin ") + argv[3] + " cannot be written\n");
        return 1;
    }
    return 0;
}

}  // namespace

// Returns 0 when done, 1 when the command failed and 2 for a wrong call. A missing word becomes
// "", which matches no command, and surplus words after the first four commands also lead to the
// usage text.
int RunCommand(int argc, char** argv) {
    if (Configured()) RemoveLeftovers();
    const char* word = argc > 2 ? argv[2] : "";
    if (EqualIgnoringCase(word, "KEYGEN") && argc == 3) return Keygen();
    if (EqualIgnoringCase(word, "EXPORT") && argc == 3) return ExportCommand();
    if (EqualIgnoringCase(word, "IMPORT") && argc == 3) return ImportCommand();
    if (EqualIgnoringCase(word, "STATUS") && argc == 3) return Status();
    if (EqualIgnoringCase(word, "BULLETIN")) return Bulletin(argc, argv);
    Print(kUsage);
    return 2;
}

// The table is local here: Import saves what it accepted, and the later steps read it back from
// disk.
void AtPlayStart() {
    if (!Configured()) return;
    RemoveLeftovers();
    std::vector<std::string> problems;
    const std::optional<League> league = Load(false, problems);
    if (!league) {
        LogProblems(problems, "");
        crt::log::line("league: the play goes on without the league");
        return;
    }
    std::string problem;
    Table table = LoadTable(league->config, problem);
    if (!problem.empty()) crt::log::line("league: " + crt::log::dosText(problem));
    LogProblems(Import(*league, table).problems, "");
}

void AfterStoredPlay(bool counted) {
    if (!Configured()) return;
    std::vector<std::string> problems;
    if (!Load(false, problems)) return;  // the start of the play has said what is wrong
    // The league has just loaded without its key, so a failure here points to the key and is worth
    // a log line of its own.
    const std::optional<League> league = Load(true, problems);
    if (!league) {
        LogProblems(problems, ": no standing is sent");
        return;
    }
    std::string problem;
    Table table = LoadTable(league->config, problem);
    // Export adds one play to the user whose name it gets; for a play that does not count, the
    // empty name leaves all counts alone. The finished play must already be in UserBase, because
    // the scores are read from there.
    LogProblems(Export(*league, table, counted ? std::string(TDUserName) : std::string()).problems, "");
}

void ShowStandings() {
    // Without a running door session, or once the session has ended unanswered, nobody is there to
    // see the screen or press Enter.
    if (!Configured() || !DoorSessionUp || crt::sessionEnd().unanswered) return;
    std::vector<std::string> problems;
    const std::optional<League> league = Load(false, problems);
    if (!league) return;
    std::string problem;
    const Table table = LoadTable(league->config, problem);
    // The screen goes through a file because TDDisplayFile shows files; if it cannot be written,
    // nothing is displayed, not even an older copy.
    if (!WriteScreen(kScreenFile, StandingsScreen(league->config, table), true)) {
        crt::log::line(std::string("league: ") + kScreenFile + " cannot be written");
        return;
    }
    TDDisplayFile(kScreenFile);
    PressEnter();
}

}  // namespace zqn::league
