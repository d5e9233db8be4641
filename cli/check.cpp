// The sysop's check of the game's directory (zqn21 --check): everything a start would need,
// looked at as the door would use it, by this user, with these settings, without touching
// anything. One line per finding, with what to do about it; exit code 0 only when a caller
// could play.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/check.h"
#include "game/zqn21.h"
#include "crt/dos.h"
#include "crt/files.h"
#include "host/log_file.h"
#include "crt/lock_file.h"
#include "pc/machine.h"
#include "cli/sysop_check.h"
#include "pc/unzip.h"
#include "game/question_files.h"

// POSIX leaves it to the program to declare this; RunCheck walks it up to the null that ends the
// list.
extern char** environ;

namespace {

// Indexed by bit number in CheckArchive: entry n is the category fed by data(n+1).dat, so the
// order must follow the file numbers.
const char* const kCategories[] = {"People and Places", "Fun Times", "Sci and Tech",
                                   "Culture",           "Nature",    "Games and Sports"};

// `missed` is a clause without a capital or full stop, because CheckScreens puts it in the middle
// of two different sentences.
struct Screen {
    const char* name;
    const char* missed;
};
// CheckScreens spells these names out again in its closing line, so a new entry needs that text
// changed as well.
const Screen kScreens[] = {
    {"1.ans", "callers see no title screen"},
    {"2.ans", "a caller who has played all of today's games sees no screen that says so"},
    {"3.ans", "callers see the menu without its play screen"},
    {"4.ans", "a caller turned away while the game is in use sees no screen that says so"},
    {"instruct.txt", "a caller who asks for the rules sees none"},
};

// Prints each finding at once and keeps only the number of errors. That number alone decides the
// exit code of RunCheck, so a finding that should not fail the check must be a warning.
class Findings {
public:
    void ok(const std::string& text) { say("ok", text); }
    void warning(const std::string& text) { say("warning", text); }
    void error(const std::string& text) {
        say("error", text);
        ++errors_;
    }
    int errors() const { return errors_; }

private:
    static void say(const char* level, const std::string& text) { std::printf("%-8s %s\n", level, text.c_str()); }
    int errors_ = 0;
};

// Pads with zeros to at least `digits`: 0755 with 4 gives "0755". The buffer holds seven digits
// and the null, enough for modes that facts() has cut to 07777.
std::string Octal(unsigned mode, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*o", digits, mode);
    return text;
}

// "copy it from /usr/share/zqn21/1.ans", where the installation has it.
std::string CopyFrom(const std::string& name) {
    // Empty when no installed copy was found; the advice then names no path.
    const std::string share = cli::check::shippedFiles();
    return share.empty() ? "copy it from the game's installed files" : "copy it from " + share + "/" + name;
}

void CheckDirectory(Findings& f, const std::string& here, const std::string& user) {
    const cli::check::Facts d = cli::check::facts(here);
    // cli::check::user() gives "games (groups games, dialout)"; the part before the first blank is
    // the bare name, "games".
    const std::string who = user.substr(0, user.find(' '));
    if (cli::check::canMakeFilesIn(here)) {
        f.ok("the directory can be written by " + who + " (" + d.owner + ", mode " + Octal(d.mode, 4) + ")");
        return;
    }
    f.error("the directory cannot be written by " + who + " (" + d.owner + ", mode " + Octal(d.mode, 4) +
            "): no start can make inuse.flg; make it the group's of the door's user and writable by it (the "
            "package's: root:games, mode 2775), or run the door as a user that may write it");
}

// Reports the first obstacle and returns, since each later test needs the earlier ones passed: the
// file exists, can be read, and is an archive. A missing category is only a warning, because the
// other five can still be played.
void CheckArchive(Findings& f) {
    // facts() takes a host path, so the game's name is translated first; memberSet below is given
    // the name itself.
    const std::string path = crt::hostPath("question.dat");
    const cli::check::Facts q = cli::check::facts(path);
    if (!q.exists) {
        f.error("question.dat is missing: every category a caller picks ends the turn without a question; " +
                CopyFrom("question.dat"));
        return;
    }
    if (!q.regular || !q.readable) {
        f.error("question.dat cannot be read by this user (" + q.owner + ", mode " + Octal(q.mode, 4) +
                "): make it readable for the door's user");
        return;
    }
    std::string why;
    // A negative result means the archive could not be used, with the reason in `why`. Otherwise
    // bit n is set when data(n+1).dat is in it.
    const int members = pc::memberSet("question.dat", zqn::QuestionFileNames(), why);
    if (members < 0) {
        f.error("question.dat is no question archive the door can read (" + why + "): " + CopyFrom("question.dat") +
                ", or pack your own with the question tool");
        return;
    }
    // 0x3F is six set bits, one for each question file.
    if (members == 0x3F) {
        f.ok("question.dat holds all six question files");
        return;
    }
    // With members 0x3D (binary 111101) bit 1 is clear, so the one warning names data2.dat and
    // "Fun Times".
    for (int n = 0; n < 6; ++n)
        if (!(members & (1 << n)))
            f.warning("question.dat holds no data" + std::to_string(n + 1) + ".dat: a caller who picks " +
                      kCategories[n] + " gets no question; pack it into the archive");
}

// Every gap here is a warning, so absent screens never change the exit code. The ok line comes
// only when all entries were found readable; otherwise the warnings speak for themselves.
void CheckScreens(Findings& f) {
    int present = 0;
    for (const Screen& s : kScreens) {
        const cli::check::Facts file = cli::check::facts(crt::hostPath(s.name));
        if (!file.exists) {
            f.warning(std::string(s.name) + " is missing: " + s.missed + "; " + CopyFrom(s.name));
        } else if (!file.regular || !file.readable) {
            f.warning(std::string(s.name) + " cannot be read by this user: " + s.missed +
                      "; make it readable for the door's user");
        } else {
            ++present;
        }
    }
    if (present == int(std::size(kScreens))) f.ok("the screens and the rules are there: 1.ans to 4.ans, instruct.txt");
}

// A file the door reads and replaces: it must be readable (an unreadable user base would be
// taken for none, and a fresh one would replace it) and never a link (not written).
void CheckKeptFile(Findings& f, const char* name, const char* what, const char* absent) {
    // The order of the tests matters. facts() looks through a link when it sets `regular`, so a
    // link to a good file would pass as a plain file if `link` were not asked first.
    const cli::check::Facts file = cli::check::facts(crt::hostPath(name));
    if (!file.exists) {
        f.ok(std::string(name) + " is not there yet: " + absent);
    } else if (file.link) {
        f.error(std::string(name) + " is a symbolic link: the door reads " + what + " through it but never writes "
                "it, and every play ends with exit code 255; put the file itself here");
    } else if (!file.regular) {
        f.error(std::string(name) + " is not a file: put " + what + " here, or remove it");
    } else if (!file.readable) {
        f.error(std::string(name) + " cannot be read by this user (" + file.owner + ", mode " + Octal(file.mode, 4) +
                "): make it readable for the door's user, or " + what + " is taken for none");
    } else {
        f.ok(std::string(name) + " can be read and replaced");
    }
}

// Accepts a line that holds one decimal number and nothing else but blanks before it and blanks or
// line ends after it: " 12 " gives 12, while "12a" and an empty line fail. A sign is accepted, so
// "-3" succeeds and the caller must test the range itself.
bool WholeNumber(const std::string& line, long& value) {
    const char* p = line.c_str();
    while (*p == ' ') ++p;
    char* end = nullptr;
    value = std::strtol(p, &end, 10);
    // strtol leaves `end` at the start when it found no digits; without this test an empty line
    // would pass as 0.
    if (end == p) return false;
    while (*end == ' ' || *end == '\r' || *end == '\n') ++end;
    return *end == '\0';
}

// Reads the first four lines of zqn.ctl: two names, then the turns per play and the plays a day.
// Both numbers are tested before returning, so one run shows both errors.
void CheckControl(Findings& f) {
    crt::DosFile* ctl = crt::fopen("zqn.ctl", "rt");
    if (!ctl) {
        // The open failed, but a file that still has attributes is there and merely unreadable;
        // the two cases need different advice.
        const bool exists = crt::fileAttributes("zqn.ctl") != -1;
        f.error(exists ? "zqn.ctl cannot be read by this user: make it readable for the door's user"
                       : "zqn.ctl is missing: a caller is told that the game is not set up yet; run zqn21 CONFIG here "
                         "as the door's user");
        return;
    }
    std::vector<std::string> lines;
    char chunk[256];
    std::string line;
    // fgets hands over at most 255 characters at a time, so a longer line arrives in pieces.
    // `line` collects them until a newline closes it, which keeps one long name from being counted
    // as two lines.
    while (lines.size() < 4 && crt::fgets(chunk, sizeof chunk, ctl)) {
        line += chunk;
        if (line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    // The last line may end with the file instead of a newline; it still counts as a line.
    if (!line.empty() && lines.size() < 4) lines.push_back(line);
    crt::fclose(ctl);
    const std::string fix = "; run zqn21 CONFIG here as the door's user";
    // This return must come before the tests below, which index lines[2] and lines[3].
    if (lines.size() < 4) {
        f.error("zqn.ctl has " + std::to_string(lines.size()) + " of its four lines" + fix);
        return;
    }
    long turns = 0, plays = 0;
    bool good = true;
    if (!WholeNumber(lines[2], turns) || turns <= 0) {
        f.error("zqn.ctl gives no turns per play (line 3 is \"" + lines[2] + "\"): a caller cannot spin" + fix);
        good = false;
    }
    if (!WholeNumber(lines[3], plays) || plays <= 0) {
        f.error("zqn.ctl gives no plays a day (line 4 is \"" + lines[3] +
                "\"): every caller goes straight to the top ten" + fix);
        good = false;
    }
    // Missing names are a warning and leave `good` alone, so the ok line with the numbers can
    // still follow.
    if (lines[0].empty() || lines[1].empty()) f.warning("zqn.ctl names no sysop or no board" + fix);
    if (good)
        f.ok("zqn.ctl: " + std::to_string(turns) + " turns a play, " + std::to_string(plays) + " plays a day");
}

void CheckFlag(Findings& f) {
    std::string found;
    const zqn::FlagHolder holder = [&] {
        // Fills `found` with the flag's text as well as telling the lock's state, so it has to run
        // before ParseFlag.
        const crt::LockState state = crt::lockFileState("inuse.flg", found);
        const zqn::FlagHolder h = zqn::ParseFlag(found);
        switch (state) {
        case crt::LockState::None: f.ok("no inuse.flg: the game is free"); break;
        case crt::LockState::Held:
            f.ok("inuse.flg: " + zqn::DescribeHolder(h) + " (it holds the flag; callers of other nodes see 4.ans "
                 "until it ends)");
            break;
        // A flag without a lock is harmless only when it names a run that FlagLeftBehind accepts
        // as gone. Any other unheld flag is an error.
        case crt::LockState::Unheld:
            if (zqn::FlagLeftBehind(h))
                f.ok("inuse.flg was left by process " + std::to_string(h.process) +
                     ", which is gone: the next start takes it over");
            else
                f.error("inuse.flg stands and nobody holds it, but it is not a run's of this host that has gone: " +
                        zqn::DescribeHolder(h));
            break;
        // Without a lock state the text is the only evidence. No text although the file exists is
        // an error; otherwise the holder is described and the result stays a warning.
        case crt::LockState::Unknown:
            if (found.empty() && crt::fileAttributes("inuse.flg") != -1)
                f.error("inuse.flg is there but is no flag this user can read: every caller is turned away; remove it");
            else
                f.warning("inuse.flg: whether a run holds it cannot be told here (" + zqn::DescribeHolder(h) + ")");
            break;
        }
        return h;
    }();
    (void)holder;
}

// Asks whether the log can be opened for writing without opening it. `explicitLog` tells whether
// ZQN_LOG was set to something: a log the sysop named is an error when it cannot be written, the
// default one only a warning.
void CheckLog(Findings& f, const pc::MachineConfig& config, bool explicitLog) {
    const std::string pattern = config.logFile;
    const bool perNode = host::logfile::namesNode(pattern);
    // A pattern with the node in it has no single file, so node 1 stands for all of them.
    const std::string path = host::logfile::pathForNode(pattern, 1);
    const cli::check::Facts log = cli::check::facts(path);
    // "logs/a.log" gives "logs" and a bare name gives ".". For "/a.log" the part before the slash
    // is empty, which the next line turns into the root.
    std::string directory = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    if (directory.empty()) directory = "/";
    bool ok;
    // An existing log needs write permission on the file itself. A missing one has to be created,
    // and so may the files of other nodes, so in those cases the directory decides.
    if (log.exists && !perNode)
        ok = log.regular && log.writable;
    else
        ok = cli::check::canMakeFilesIn(directory);
    const std::string name = perNode ? pattern + " (for node 1: " + path + ")" : path;
    if (ok) {
        f.ok("the log " + name + " can be written");
    } else if (explicitLog) {
        f.error("the log " + name + " cannot be written by this user: every start stops (ZQN_LOG); make it writable "
                "or name another");
    } else {
        f.warning("the log " + name + " cannot be written by this user: its lines go to standard error instead; "
                  "make it writable or set ZQN_LOG");
    }
}

// Gives one finding for each line that is set, and one for the whole when none is. `handed` has
// the fd:N settings by port number, 1 to 4, while config.com counts from 0.
void CheckLines(Findings& f, const pc::MachineConfig& config, const std::map<int, std::string>& handed) {
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const pc::LineConfig& line = config.com[size_t(i)];
        const std::string setting = "ZQN_COM" + std::to_string(i + 1);
        // Must come before the switch: RunCheck passed these lines on as "none", so their kind no
        // longer shows that they were set.
        if (handed.count(i + 1)) {
            any = true;
            f.ok(setting + "=" + handed.at(i + 1) + ": the board's descriptor, which only its start can tell");
            continue;
        }
        switch (line.kind) {
        // `continue` goes on with the outer loop and so skips `any = true` below; a `break` here
        // would count the absent line as set.
        case pc::LineConfig::Kind::Absent: continue;
        case pc::LineConfig::Kind::Stdio:
            f.ok(setting + ": the caller on the door's standard input and output");
            break;
        case pc::LineConfig::Kind::Socket:
            f.ok(setting + ": the caller's connection handed over as descriptor " + std::to_string(line.fd));
            break;
        case pc::LineConfig::Kind::Telnet:
            // Ports below 1024 are reserved for privileged users by default; a port from 1024 on
            // passes without asking.
            if (line.port < 1024 && !cli::check::mayListenBelow1024())
                f.error(setting + ": this user may not listen on port " + std::to_string(line.port) +
                        ": choose a port from 1024 on");
            else
                f.ok(setting + ": a telnet server for one caller on " + line.address + ":" + std::to_string(line.port));
            break;
        case pc::LineConfig::Kind::Connect:
            f.ok(setting + ": a connection to the board's port " + line.address + ":" + std::to_string(line.port) +
                 ", made when the door opens the port");
            break;
        case pc::LineConfig::Kind::Serial: {
            const cli::check::Facts device = cli::check::facts(line.device);
            if (!device.exists) {
                f.error(setting + ": there is no " + line.device + ": name the node's serial device");
            } else if (!cli::check::canReadAndWrite(line.device)) {
                // Empty when joining a group would not help, and the hint is then left out.
                const std::string group = cli::check::groupOf(line.device);
                f.error(setting + ": " + line.device + " cannot be opened by this user (" + device.owner + ", mode " +
                        Octal(device.mode, 4) + ")" +
                        (group.empty() ? "" : ": add the door's user to group " + group));
            } else {
                f.ok(setting + ": the serial device " + line.device);
            }
            break;
        }
        // Prints nothing, but the line still counts as set.
        case pc::LineConfig::Kind::Scripted: break;
        }
        any = true;
    }
    if (!any)
        f.ok("no ZQN_COMn is set: a caller comes through a DOOR32.SYS's handle, or a session is local");
}

}  // namespace

namespace zqn {

// Runs all checks and does not stop at the first error, so the sysop sees everything in one pass.
// Returns 0 when no check reported an error, whatever the number of warnings.
int RunCheck() {
    const std::string here = crt::hostPath(".");
    const std::string user = cli::check::user();
    const unsigned mask = cli::check::umask();
    std::printf("zqn21 --check in %s, as %s, umask %s\n", here.c_str(), user.c_str(), Octal(mask, 4).c_str());
    Findings f;

    // The settings as the door reads them. A descriptor handed over by the board (fd:N) is
    // open only in the board's start: here it is reported, not tried.
    std::map<std::string, std::string> vars;
    std::map<int, std::string> handed;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq || std::strncmp(*e, "ZQN_", 4) != 0) continue;
        std::string name(*e, size_t(eq - *e)), value = eq + 1;
        // For ZQN_COM2=fd:7, handed[2] becomes "fd:7" and the parser sees "none", so it never
        // meets the descriptor. The size test limits this to names with one character after
        // ZQN_COM.
        if (name.size() == 8 && name.compare(0, 7, "ZQN_COM") == 0 && value.compare(0, 3, "fd:") == 0) {
            handed[name[7] - '0'] = value;
            value = "none";
        }
        vars[name] = value;
    }
    pc::MachineConfig config;
    std::string problem;
    // On failure `config` is not used: CheckLog and CheckLines are skipped further down, while the
    // checks that need no settings still run.
    const bool settings = pc::configFromVariables(vars, config, problem);
    if (!settings) {
        f.error(problem + ": every start stops at once; mend the setting");
    } else {
        for (const std::string& warning : config.warnings) f.warning(warning);
        if (config.warnings.empty()) f.ok("the ZQN_ settings are valid");
    }

    CheckDirectory(f, here, user);
    // 020 is the group's write bit. A umask of 0022 takes it from new files, which matters only
    // where the directory is meant to be shared.
    if (mask & 020) {
        const cli::check::Facts d = cli::check::facts(here);
        // Either the set-group-ID bit (02000) or group write permission (00020) is enough to take
        // the directory for a shared one.
        if (d.mode & 02020)
            f.warning("umask " + Octal(mask, 4) + ": the files the door makes here are not writable by the other "
                      "users of the directory's group; run the door with umask 0002 (the package's units do)");
    }
    CheckArchive(f);
    CheckScreens(f);
    CheckControl(f);
    CheckKeptFile(f, "userbase.dat", "the user base", "the first play makes it");
    CheckKeptFile(f, "scores.dat", "the top ten", "the first play's end writes it");
    CheckFlag(f);
    if (settings) {
        // count() is asked first, so the [] after it finds an existing entry and adds none. A
        // ZQN_LOG that is set but empty counts as not set.
        CheckLog(f, config, vars.count("ZQN_LOG") && !vars["ZQN_LOG"].empty());
        CheckLines(f, config, handed);
    }

    if (f.errors() == 0) {
        std::printf("A caller could play here.\n");
        return 0;
    }
    std::printf("A caller could not play here: %d %s to mend.\n", f.errors(), f.errors() == 1 ? "problem" : "problems");
    return 1;
}

}  // namespace zqn
