// Telnet processing on a caller's line, with the telnet library doing the protocol.
#include "pc/host/telnet_filter.h"

#include <libtelnet.h>

namespace pc::host {
namespace {

// What this server agrees to: binary both ways, it echoes, no go-ahead either way.
// The library refuses every option that is not listed.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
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

// Follows the command structure of the caller's bytes as the library parses it.
void TelnetFilter::guard(uint8_t& byte) {
    switch (state_) {
    case Data:
        if (byte == kIac) state_ = Iac;
        break;
    case Iac:
    iac:
        if (byte == kSb) state_ = SubOption;
        else if (byte >= kWill && byte <= kDont) state_ = Negotiation;
        else state_ = Data;
        break;
    case Negotiation:
        state_ = Data;
        break;
    case SubOption:
        if (byte == kCompress2) byte = kUnhandledOption;
        state_ = Sub;
        break;
    case Sub:
        if (byte == kIac) state_ = SubIac;
        break;
    case SubIac:
        if (byte == kSe) state_ = Data;
        else if (byte == kIac) state_ = Sub;
        else goto iac;  // a command inside a subnegotiation ends it and is taken as one
        break;
    }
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
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = in[i];
        // The library's own recovery from a command inside a subnegotiation drops the
        // command and takes the byte after it for one (so "IAC x SB COMPRESS2" would start
        // inflating the caller's input, and the outcome depends on where the stream was
        // cut). It is given the end it expects instead: IAC SE, then IAC and the command.
        if (state_ == SubIac && b != kSe && b != kIac) bytes += {char(kSe), char(kIac)};
        guard(b);
        bytes += char(b);
    }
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

}  // namespace pc::host
