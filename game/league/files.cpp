// The league's own files in the game's directory: league.cfg, the secret key, the table.
#include <sodium.h>

#include <cerrno>

#include "game/league/board.h"
#include "game/league/text.h"
#include "crt/files.h"

namespace zqn::league {

// Loads the league's configuration, secret key and table from disk, and writes the table back.
// ReadBounded does the reading for all three and reports a Read value, which the loaders turn into
// problem texts. Load runs in a fixed order: the configuration's lines, then its completeness,
// then, only when asked, the key file and a check that its seed makes this board's listed public
// key. LoadTable and SaveTable hand the bytes to ParseTable and EncodeTable and need a loaded
// Config for the league's name and members.
std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    const char last = directory.back();
    return last == '\\' || last == '/' ? directory + name : directory + "\\" + name;
}

Read ReadBounded(const std::string& dosName, size_t limit, std::string& out, bool noFollow) {
    out.clear();
    crt::DosFile* f = noFollow ? crt::fopenNoFollow(dosName.c_str(), "rb") : crt::fopen(dosName.c_str(), "rb");
    if (!f) {
        // errno has to be looked at before any other call can change it. EACCES is split by a
        // second look: a name whose attributes can be had exists, yet would not open as a file.
        switch (errno) {
        case ENOENT: case ENOTDIR: return Read::Missing;
        case ELOOP: return Read::Link;
        case EACCES: return crt::fileAttributes(dosName.c_str()) == -1 ? Read::Failed : Read::NotAFile;
        default: return Read::Failed;
        }
    }
    // One byte more than allowed is asked for, so that a file at the limit can be told from a
    // longer one. With a limit of 1024, a file of 1024 bytes gives n = 1024 and Ok; one of 5000
    // gives n = 1025 and TooLarge.
    out.resize(limit + 1);
    const size_t n = crt::fread(out.data(), 1, out.size(), f);
    const bool failed = crt::ferror(f) != 0;
    crt::fclose(f);
    out.resize(n);
    if (failed) return Read::Failed;
    return n > limit ? Read::TooLarge : Read::Ok;
}

bool WriteWhole(const std::string& dosName, const std::string& bytes) {
    crt::DosFile* f = crt::fopenReplace(dosName.c_str(), "wb");
    if (!f) return false;
    crt::fwrite(bytes.data(), 1, bytes.size(), f);
    return crt::fclose(f) == 0;
}

bool Configured() { return crt::fileAttributes(kConfigFile) != -1; }

std::optional<Config> LoadLines(std::vector<std::string>& problems) {
    std::string text;
    switch (ReadBounded(kConfigFile, kMaxConfigBytes, text)) {
    case Read::Ok: break;
    case Read::Missing: problems.push_back(std::string(kConfigFile) + " is missing"); return std::nullopt;
    case Read::TooLarge: problems.push_back(std::string(kConfigFile) + " is larger than 64 KB"); return std::nullopt;
    default: problems.push_back(std::string(kConfigFile) + " cannot be read"); return std::nullopt;
    }
    ConfigReading reading = ParseConfig(text, kConfigFile);
    // Faulty lines do not stop the configuration from being returned: a caller must look at the
    // problems as well as at the optional.
    problems.insert(problems.end(), reading.errors.begin(), reading.errors.end());
    return std::move(reading.config);
}

std::optional<League> Load(bool withKey, std::vector<std::string>& problems) {
    // The list may already hold the caller's entries, so success is judged by whether it grew, not
    // by whether it is empty. Errors in lines and lacks of the whole are thus reported together in
    // one run.
    const size_t before = problems.size();
    std::optional<Config> config = LoadLines(problems);
    if (!config) return std::nullopt;
    const std::vector<std::string> lacks = Incomplete(*config, kConfigFile);
    problems.insert(problems.end(), lacks.begin(), lacks.end());
    if (problems.size() != before) return std::nullopt;
    League league{std::move(*config)};
    if (!withKey) return league;

    std::string text;
    const Read read = ReadBounded(league.config.secret, 1024, text);
    if (read != Read::Ok) {
        problems.push_back("the secret key " + league.config.secret +
                           (read == Read::Missing ? " is missing: run zqn21 LEAGUE KEYGEN" : " cannot be read"));
        return std::nullopt;
    }
    const bool parsed = ParseSecret(text, league.seed);
    // Wiped before the result is looked at, so that the key's text is cleared on the failing path
    // too.
    sodium_memzero(text.data(), text.size());
    if (!parsed) {
        problems.push_back("the secret key " + league.config.secret + " is not a key of this door's");
        return std::nullopt;
    }
    // Used without a null test: a board that is not a member is among the lacks Incomplete
    // reports, and those have ended the load above.
    const Member* self = league.config.member(league.config.board);
    if (PublicOf(league.seed) != self->key) {
        problems.push_back("the secret key " + league.config.secret + " does not belong to the public key of " +
                           league.config.board + " in " + kConfigFile);
        return std::nullopt;
    }
    return league;
}

Table LoadTable(const Config& config, std::string& problem) {
    Table table;
    std::string bytes;
    switch (ReadBounded(kTableFile, kMaxTableBytes, bytes)) {
    case Read::Ok: break;
    // No table yet is the normal start of a league: it comes back empty and `problem` is left
    // untouched.
    case Read::Missing: return table;
    case Read::TooLarge: problem = std::string(kTableFile) + " is larger than 2 MB: the league starts afresh"; return table;
    default: problem = std::string(kTableFile) + " cannot be read"; return table;
    }
    std::string why;
    if (!ParseTable(bytes, config.name, table, why)) problem = std::string(kTableFile) + ": " + why + ": the league starts afresh";
    return table;
}

bool SaveTable(const Config& config, const Table& table) {
    // A board that has left the league leaves the table too, which so stays within a
    // league's size.
    Table members;
    // Filters into a copy, in the table's order; the caller's table keeps the departed boards in
    // memory.
    for (const Standing& s : table.boards)
        if (config.member(s.board)) members.boards.push_back(s);
    return WriteWhole(kTableFile, EncodeTable(members, config.name));
}

void RemoveLeftovers() {
    crt::removeStaleReplacements({kTableFile, kSequenceFile, kScreenFile});
}

// ---- Keys

namespace {
constexpr std::string_view kSecretPrefix = "ed25519-seed:";
}

std::string SecretText(const Seed& seed) {
    return std::string(kSecretPrefix) + EncodeBase64(seed.data(), seed.size()) + "\n";
}

bool ParseSecret(std::string_view text, Seed& seed) {
    text = Trim(text);
    // At most one line end is taken off, between the two trims, so that blanks standing before it
    // can go as well.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    text = Trim(text);
    if (text.substr(0, kSecretPrefix.size()) != kSecretPrefix) return false;
    std::vector<uint8_t> bytes;
    // The seed's size goes in as the length wanted, since the copy below writes into a fixed array
    // of 32 bytes.
    if (!DecodeBase64(text.substr(kSecretPrefix.size()), seed.size(), bytes)) return false;
    std::copy(bytes.begin(), bytes.end(), seed.begin());
    sodium_memzero(bytes.data(), bytes.size());
    return true;
}

PublicKey PublicOf(const Seed& seed) {
    // May run on every call: sodium_init returns 1 when the library is already set up, and only a
    // negative value is a failure.
    if (sodium_init() < 0) return {};
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    sodium_memzero(sk, sizeof sk);
    PublicKey key;
    std::copy(pk, pk + sizeof pk, key.begin());
    return key;
}

}  // namespace zqn::league
