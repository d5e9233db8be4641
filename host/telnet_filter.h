#pragma once
// Telnet processing of a caller's line: the server's negotiation (binary both ways, server
// echo, suppress go-ahead; everything else refused), commands and subnegotiations taken out
// of the caller's bytes, IAC doubled on output, and the caller's Enter as one CR whether
// the client sent CR, CR LF or CR NUL. A request for an option that repeats the one before
// it gets no new answer, and each option gets only a few answers in all, so that a caller's
// negotiation cannot make the server talk without end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace host {

class TelnetFilter {
public:
    // Requests the caller may make about one option, on each side, before further ones go
    // unanswered: enough for any client that turns an option on and off a few times.
    static constexpr int kRequestsPerOption = 8;

    TelnetFilter();
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    // The server's opening negotiation, appended to `wire`.
    void start(std::string& wire);
    // Caller's bytes from the wire: their data is appended to `data`, answers to the
    // caller's negotiation to `wire`. Sequences may be cut anywhere between calls. The
    // answers are never more bytes than the caller's bytes that asked for them.
    void receive(const uint8_t* in, size_t length, std::string& data, std::string& wire);
    // The program's bytes for the caller, IAC doubled, appended to `wire`.
    void send(const uint8_t* out, size_t length, std::string& wire);

private:
    static void event(telnet_t* telnet, telnet_event_t* ev, void* self);
    void scan(uint8_t byte, std::string& out);
    bool answerable(uint8_t verb, uint8_t option);
    void takeData(const char* bytes, size_t length);

    telnet_t* telnet_ = nullptr;
    std::string* data_ = nullptr;  // where the current call puts the caller's data
    std::string* wire_ = nullptr;  // where it puts what goes out
    bool afterCr_ = false;         // the last data byte was CR: a following LF or NUL goes
    int state_ = 0;                // the command scanner of scan()
    uint8_t verb_ = 0;             // the negotiation verb waiting for its option
    // Per option: the caller's last request about our side (DO/DONT) and theirs
    // (WILL/WONT), 0 for none yet, and how many requests of each were passed on.
    std::array<std::array<uint8_t, 256>, 2> lastRequest_{};
    std::array<std::array<uint8_t, 256>, 2> requests_{};
};

}  // namespace host
