// A real serial device through termios: the rate from the UART's divisor, the format from
// its line control, DTR and RTS to the modem-control lines, DCD, CTS, DSR and RI from them.
// Lowering DTR here is the modem's business: it drops the carrier, and DCD tells.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

#include "host/fd_line.h"

namespace host {
namespace {

// The host's rate at or just below the one asked for.
speed_t speedFor(long baud) {
    static const struct {
        long baud;
        speed_t speed;
    } kRates[] = {{115200, B115200}, {57600, B57600}, {38400, B38400}, {19200, B19200}, {9600, B9600},
                  {4800, B4800},     {2400, B2400},   {1800, B1800},   {1200, B1200},   {600, B600},
                  {300, B300},       {150, B150},     {110, B110},     {75, B75},       {50, B50}};
    for (const auto& r : kRates)
        if (baud >= r.baud) return r.speed;
    return B50;
}

// The device as the line drives it until the port is programmed: raw, 8N1 at 9600, the
// receiver on, opened whatever the modem lines (CLOCAL), the modem hung up at the last close.
void deviceMode(termios& t) {
    t.c_iflag = IGNBRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = tcflag_t(CS8 | CREAD | CLOCAL | HUPCL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
}

class SerialDeviceLine final : public FdLine {
public:
    explicit SerialDeviceLine(const LineConfig& config, LineHost& host) : FdLine(config, host) {
        const int fd = ::open(config.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            setProblem("cannot open " + config.device + ": " + std::strerror(errno));
            return;
        }
        hold(fd, Ownership::Owned, deviceMode);
        readModemLines();
        lookAtModemLinesLater();
        markConnected();
    }

    void close() override {
        FdLine::close();
        modemLines_->cancel();
    }

    void pump() override {
        readModemLines();  // once a pump, not at every status read
        Line::pump();
        if (fd() >= 0 && modemLines_->due()) lookAtModemLinesLater();
    }

    ModemInputs modemInputs() const override {
        ModemInputs m;
        m.cts = cts_;
        m.dsr = dsr_;
        m.ri = ri_;
        m.dcd = carrier();
        return m;
    }

    void setRts(bool on) override {
        Line::setRts(on);
        setModemLine(TIOCM_RTS, on);
    }

    void format(long baud, int dataBits, int parity, int stopBits) override {
        termios t;
        if (fd() < 0 || ::tcgetattr(fd(), &t) != 0) return;
        static const tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
        t.c_cflag |= kSizes[(dataBits - 5) & 3];
        if (parity) t.c_cflag |= PARENB | (parity == 2 ? PARODD : 0);
        if (stopBits == 2) t.c_cflag |= CSTOPB;
        if (baud > 0) {
            cfsetispeed(&t, speedFor(baud));
            cfsetospeed(&t, speedFor(baud));
        }
        ::tcsetattr(fd(), TCSANOW, &t);
    }

protected:
    bool carrierDetect() const override { return dcd_; }
    void applyDtr(bool on) override { setModemLine(TIOCM_DTR, on); }
    void disconnect() override { close(); }

private:
    // The modem lines give no descriptor an event when they change: while the program
    // sleeps, they are read once a tick of the BIOS clock.
    void lookAtModemLinesLater() { modemLines_->arm(host_.nextTickMicros()); }

    void setModemLine(int bit, bool on) {
        int bits = 0;
        if (fd() < 0 || ::ioctl(fd(), TIOCMGET, &bits) != 0) return;
        bits = on ? (bits | bit) : (bits & ~bit);
        ::ioctl(fd(), TIOCMSET, &bits);
    }
    // A device without modem lines (a plain adapter, a pseudo-terminal) counts as a modem
    // that is always connected and ready.
    void readModemLines() {
        const bool was[4] = {dcd_, cts_, dsr_, ri_};
        int bits = 0;
        if (fd() < 0) {
            dcd_ = false;
        } else if (::ioctl(fd(), TIOCMGET, &bits) != 0) {
            dcd_ = cts_ = dsr_ = true;
            ri_ = false;
        } else {
            dcd_ = bits & TIOCM_CAR;
            cts_ = bits & TIOCM_CTS;
            dsr_ = bits & TIOCM_DSR;
            ri_ = bits & TIOCM_RNG;
        }
        if (was[0] != dcd_ || was[1] != cts_ || was[2] != dsr_ || was[3] != ri_) modemChanged();
    }

    std::unique_ptr<Deadline> modemLines_ = host_.deadline("a serial device's modem lines");
    bool dcd_ = false, cts_ = true, dsr_ = false, ri_ = false;
};

}  // namespace

std::unique_ptr<Line> makeSerialDeviceLine(const LineConfig& config, LineHost& host) {
    return std::make_unique<SerialDeviceLine>(config, host);
}

}  // namespace host
