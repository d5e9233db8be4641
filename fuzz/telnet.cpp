// The caller's bytes through the telnet layer of a line. The first input byte seeds how the
// stream is cut into pieces; the rest is what the caller's client sends.
//
// The caller's data does not depend on where the stream was cut, nor do the server's
// answers, which are never more than the requests; an Enter reaches the door as one CR
// whether the client sent CR, CR LF or CR NUL; data never grows; and what the door sends
// comes back intact through a peer's telnet layer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "host/telnet_filter.h"

namespace {

// The caller's data and the server's wire output for a stream cut into pieces whose lengths
// come from `seed` (0: the whole stream at once).
void Receive(const uint8_t* in, size_t length, uint8_t seed, std::string& data, std::string& wire) {
    host::TelnetFilter filter;
    filter.start(wire);
    uint32_t state = seed;
    while (length > 0) {
        size_t piece = length;
        if (seed != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min<size_t>(length, 1 + (state >> 16) % 7);
        }
        filter.receive(in, piece, data, wire);
        in += piece;
        length -= piece;
    }
}

// A caller's Enter as the door takes it: CR LF and CR NUL become CR.
std::string OneCrPerEnter(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        out += in[i];
        if (in[i] == '\r' && i + 1 < in.size() && (in[i + 1] == '\n' || in[i + 1] == '\0')) ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    const uint8_t seed = input[0];
    const uint8_t* stream = input + 1;
    const size_t length = size - 1;

    std::string whole, wholeWire, cut, cutWire;
    Receive(stream, length, 0, whole, wholeWire);
    Receive(stream, length, uint8_t(seed | 1), cut, cutWire);
    FUZZ_CHECK(cut == whole);
    FUZZ_CHECK(cutWire == wholeWire);
    FUZZ_CHECK(whole.size() <= length);
    // The server's answers never outgrow the caller's requests, so that a caller's bytes
    // bound what the line has to send back.
    std::string offers;
    host::TelnetFilter opening;
    opening.start(offers);
    FUZZ_CHECK(wholeWire.size() <= offers.size() + length);
    // Without commands in it the stream is all data: as sent, with each Enter one CR.
    const std::string sent(reinterpret_cast<const char*>(stream), length);
    if (sent.find('\xff') == std::string::npos) FUZZ_CHECK(whole == OneCrPerEnter(sent));

    // The door's output for the caller: IAC doubled, and nothing else changed (no CR in it,
    // since a peer takes CR LF as one Enter).
    std::string out(reinterpret_cast<const char*>(stream), length);
    std::erase(out, '\r');
    std::string wire;
    host::TelnetFilter server;
    server.send(reinterpret_cast<const uint8_t*>(out.data()), out.size(), wire);
    std::string doubled;
    for (char c : out) {
        doubled += c;
        if (uint8_t(c) == 0xFF) doubled += c;
    }
    FUZZ_CHECK(wire == doubled);
    std::string back, answers;
    host::TelnetFilter peer;
    peer.receive(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), back, answers);
    FUZZ_CHECK(back == out);
    FUZZ_CHECK(answers.empty());
    return 0;
}
