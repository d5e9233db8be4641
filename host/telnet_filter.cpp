// Telnet processing on a caller's line, with the telnet library doing the protocol.
#include "host/telnet_filter.h"

#include <libtelnet.h>

namespace host {
namespace {

// What this server agrees to: binary both ways, it echoes, no go-ahead either way.
// The library refuses every option that is not listed.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDo = 253, kDont = 254;
// The library would start inflating the caller's input on a bare "IAC SB COMPRESS2 IAC SE",
// which this server never asked for. Such a subnegotiation is renamed to an option nobody
// handles, so that it is only taken out like any other.
constexpr uint8_t kCompress2 = 86, kUnhandledOption = 0x80;

enum Scan { Data, Iac, Negotiation, SubOption, Sub, SubIac };

}  // namespace

TelnetFilter::TelnetFilter() : telnet_(telnet_init(kOptions, &TelnetFilter::event, 0, this)) {}

TelnetFilter::~TelnetFilter() {
    if (telnet_) telnet_free(telnet_);
}

void TelnetFilter::event(telnet_t*, telnet_event_t* ev, void* self) {
    auto* filter = static_cast<TelnetFilter*>(self);
    switch (ev->type) {
    case TELNET_EV_DATA:
        filter->takeData(ev->data.buffer, ev->data.size);
        break;
    case TELNET_EV_SEND:
        if (filter->wire_) filter->wire_->append(ev->data.buffer, ev->data.size);
        break;
    default:  // commands, negotiation results, subnegotiations, warnings: nothing for the door
        break;
    }
}

void TelnetFilter::takeData(const char* bytes, size_t length) {
    if (!data_) return;
    for (size_t i = 0; i < length; ++i) {
        char b = bytes[i];
        if (afterCr_ && (b == '\n' || b == '\0')) {  // CR LF and CR NUL are one Enter
            afterCr_ = false;
            continue;
        }
        afterCr_ = b == '\r';
        *data_ += b;
    }
}

// Follows the command structure of the caller's bytes and passes them on to the library in
// `out`. An IAC at the top level is held back until its command shows what it is, so that a
// negotiation that gets no answer never reaches the library at all.
void TelnetFilter::scan(uint8_t byte, std::string& out) {
    switch (state_) {
    case Data:
        if (byte == kIac) state_ = Iac;
        else out += char(byte);
        return;
    case Iac:
        if (byte >= kWill && byte <= kDont) {
            verb_ = byte;
            state_ = Negotiation;
            return;
        }
        out += char(kIac);
        out += char(byte);
        state_ = byte == kSb ? SubOption : Data;
        return;
    case Negotiation:
        if (answerable(verb_, byte)) {
            out += char(kIac);
            out += char(verb_);
            out += char(byte);
        }
        state_ = Data;
        return;
    case SubOption:
        out += char(byte == kCompress2 ? kUnhandledOption : byte);
        state_ = Sub;
        return;
    case Sub:
        out += char(byte);
        if (byte == kIac) state_ = SubIac;
        return;
    case SubIac:
        if (byte == kSe || byte == kIac) {
            out += char(byte);
            state_ = byte == kSe ? Data : Sub;
            return;
        }
        // A command inside a subnegotiation. The library's own recovery drops the command
        // and takes the byte after it for one (so "IAC x SB COMPRESS2" would start inflating
        // the caller's input, and the outcome would depend on where the stream was cut). It
        // is given the end it expects instead, IAC SE, and the command is taken as one.
        out += char(kSe);
        state_ = Iac;
        scan(byte, out);
        return;
    }
}

// A request that repeats the caller's last one about the same option and side asks for
// nothing new; beyond a few requests per option, none is answered.
bool TelnetFilter::answerable(uint8_t verb, uint8_t option) {
    const int side = (verb == kDo || verb == kDont) ? 0 : 1;
    uint8_t& last = lastRequest_[size_t(side)][option];
    if (last == verb) return false;
    last = verb;
    uint8_t& count = requests_[size_t(side)][option];
    if (count >= kRequestsPerOption) return false;
    ++count;
    return true;
}

void TelnetFilter::start(std::string& wire) {
    if (!telnet_) return;
    wire_ = &wire;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    wire_ = nullptr;
}

void TelnetFilter::receive(const uint8_t* in, size_t length, std::string& data, std::string& wire) {
    if (!telnet_) return;
    data_ = &data;
    wire_ = &wire;
    std::string bytes;
    bytes.reserve(length + 8);
    for (size_t i = 0; i < length; ++i) scan(in[i], bytes);
    if (!bytes.empty()) telnet_recv(telnet_, bytes.data(), bytes.size());
    data_ = nullptr;
    wire_ = nullptr;
}

void TelnetFilter::send(const uint8_t* out, size_t length, std::string& wire) {
    if (!telnet_) {
        wire.append(reinterpret_cast<const char*>(out), length);
        return;
    }
    wire_ = &wire;
    telnet_send(telnet_, reinterpret_cast<const char*>(out), length);
    wire_ = nullptr;
}

}  // namespace host
