#pragma once
// The machine as a whole: its configuration, boot and reset. One machine per process.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "host/line_config.h"
#include "pc/clock.h"

namespace pc {

enum class Adapter { VGA, CGA, Mono };
enum class ConsoleKind { Tty, None, Scripted };
enum class Multitasker { None = 0, DESQview = 1, Windows = 2, OS2_20 = 3, OS2_21 = 4 };

// What stands behind a COM port, and the callers' character sets (host/line_config.h).
using host::Charset;
using host::LineConfig;

struct MachineConfig {
    ConsoleKind console = ConsoleKind::Tty;
    Adapter adapter = Adapter::VGA;
    Multitasker multitasker = Multitasker::None;
    std::array<LineConfig, 4> com{};   // COM1..COM4
    bool fossil = false;               // a FOSSIL driver is resident (int 14h)
    // Telnet processing on a socket the board hands over by a drop file's comm handle.
    bool handOverTelnet = true;
    // The callers' character set on every line without a setting of its own.
    Charset charset = Charset::Default;
    std::map<char, std::string> drives;  // 'C' -> host directory ("/" unless configured)
    bool virtualClock = false;
    DateTime clockStart{};
    // Virtual clock only: an idle wait also waits 1/N of its length in real time on the
    // host's descriptors, so that a whole run with real connections neither spins nor
    // outruns the people (or test clients) at the other end. 0: idle waits take no real time.
    int virtualPacing = 0;
    std::string logFile = "zqn21.log";  // console output when no sysop terminal is shown
    int initialVideoMode = 3;
    // Idle waits for this long with nobody able to answer (no sysop terminal, no caller)
    // end the program as a hang-up does. 0: never.
    int unansweredLimitMs = 2000;
    // What the configuration found odd without stopping (an unknown ZQN_ variable); the
    // boot reports each in the log and on standard error.
    std::vector<std::string> warnings;
};

// Reads the machine's configuration from the environment (ZQN_* variables, see README).
// Malformed settings are reported in `error` and the function returns false.
bool configFromEnvironment(MachineConfig& out, std::string& error);
// The same from a given set of variables (name -> value); unset names are absent.
bool configFromVariables(const std::map<std::string, std::string>& variables, MachineConfig& out,
                         std::string& error);

// Builds the machine: memory, BIOS data area, vectors, controllers, BIOS and DOS services,
// the configured devices and host connections. Calling it again rebuilds from scratch.
void boot(const MachineConfig& config);

// Shuts the host side down: restores terminals, closes lines, flushes output. Once per boot.
void shutdownHost();

const MachineConfig& config();

}  // namespace pc
