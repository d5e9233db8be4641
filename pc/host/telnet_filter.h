#pragma once
// Telnet processing of a caller's line: the server's negotiation (binary both ways, server
// echo, suppress go-ahead; everything else refused), commands and subnegotiations taken out
// of the caller's bytes, IAC doubled on output, and the caller's Enter as one CR whether
// the client sent CR, CR LF or CR NUL.
#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace pc::host {

class TelnetFilter {
public:
    TelnetFilter();
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    // The server's opening negotiation, appended to `wire`.
    void start(std::string& wire);
    // Caller's bytes from the wire: their data is appended to `data`, answers to the
    // caller's negotiation to `wire`. Sequences may be cut anywhere between calls.
    void receive(const uint8_t* in, size_t length, std::string& data, std::string& wire);
    // The program's bytes for the caller, IAC doubled, appended to `wire`.
    void send(const uint8_t* out, size_t length, std::string& wire);

private:
    static void event(telnet_t* telnet, telnet_event_t* ev, void* self);
    void guard(uint8_t& byte);
    void takeData(const char* bytes, size_t length);

    telnet_t* telnet_ = nullptr;
    std::string* data_ = nullptr;  // where the current call puts the caller's data
    std::string* wire_ = nullptr;  // where it puts what goes out
    bool afterCr_ = false;         // the last data byte was CR: a following LF or NUL goes
    int state_ = 0;                // the command scanner of guard()
};

}  // namespace pc::host
