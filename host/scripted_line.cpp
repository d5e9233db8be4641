// The scripted line of tests: the test plays the caller and the modem.
#include "host/line.h"

namespace host {

ScriptedLine::ScriptedLine(const LineConfig& config, LineHost& host) : Line(config, host) { markConnected(); }

// As on a real connection, the arrival is signalled to the machine.
void ScriptedLine::feed(std::string_view bytes) {
    pending_.append(bytes);
    if (!bytes.empty()) host_.requestLook();
}

std::string ScriptedLine::sent() {
    flush();
    return wire_;
}

std::string ScriptedLine::takeSent() {
    std::string s = sent();
    wire_.clear();
    return s;
}

void ScriptedLine::setCarrier(bool on) {
    carrier_ = on;
    modemChanged();
}
void ScriptedLine::setCts(bool on) {
    cts_ = on;
    modemChanged();
}
void ScriptedLine::setRing(bool on) {
    ring_ = on;
    modemChanged();
}

ModemInputs ScriptedLine::modemInputs() const {
    ModemInputs m = Line::modemInputs();
    m.cts = cts_;
    m.ri = ring_;
    return m;
}

void ScriptedLine::format(long baud, int dataBits, int parity, int stopBits) {
    baud_ = baud;
    dataBits_ = dataBits;
    parity_ = parity;
    stopBits_ = stopBits;
}

LineIo ScriptedLine::readRaw(uint8_t* buffer, size_t size, size_t& count) {
    count = std::min(size, pending_.size());
    pending_.copy(reinterpret_cast<char*>(buffer), count);
    pending_.erase(0, count);
    return count ? LineIo::Done : LineIo::Again;
}

LineIo ScriptedLine::writeRaw(const uint8_t* data, size_t size, size_t& count) {
    count = 0;
    if (stopped_) return LineIo::Again;
    wire_.append(reinterpret_cast<const char*>(data), size);
    count = size;
    return LineIo::Done;
}

void ScriptedLine::applyDtr(bool on) {
    if (on) ++dtrRaises_;
    Line::applyDtr(on);
}

void ScriptedLine::disconnect() { ++hangups_; }

std::unique_ptr<Line> makeScriptedLine(const LineConfig& config, LineHost& host) { return std::make_unique<ScriptedLine>(config, host); }

}  // namespace host
