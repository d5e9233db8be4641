"""The client's side of telnet: takes the commands out of the server's byte stream and answers
its negotiation as a plain client would (binary both ways, the server echoes, no go-ahead);
and the negotiation storm of a hostile client."""

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SUPPRESS_GO_AHEAD = 0, 1, 3


class TelnetDecoder:
    def __init__(self, reply):
        self.reply = reply
        self.state = "data"
        self.verb = 0

    def feed(self, data):
        """The data bytes of `data`; the negotiation is answered through `reply`."""
        out = bytearray()
        for b in data:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    out.append(b)
            elif self.state == "iac":
                if b == IAC:
                    out.append(IAC)
                    self.state = "data"
                elif b in (DO, DONT, WILL, WONT):
                    self.verb = b
                    self.state = "option"
                elif b == SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self._negotiate(self.verb, b)
                self.state = "data"
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if b == SE else "sb"
        return bytes(out)

    def _negotiate(self, verb, option):
        if verb == WILL:
            wanted = option in (BINARY, ECHO, SUPPRESS_GO_AHEAD)
            self.reply(bytes([IAC, DO if wanted else DONT, option]))
        elif verb == DO:
            ok = option in (BINARY, SUPPRESS_GO_AHEAD)
            self.reply(bytes([IAC, WILL if ok else WONT, option]))


def negotiation_storm():
    """Every request about every option (DO, WILL, DONT and WONT of all 256): sent over and
    over, far more than any answer could take."""
    return bytes(b for verb in (DO, WILL, DONT, WONT) for option in range(256)
                 for b in (IAC, verb, option))
