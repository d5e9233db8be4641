"""The drop files a board writes for a caller's session, as boards of each family lay them
out: DOOR.SYS (52 lines), DOOR32.SYS, CHAIN.TXT."""
import os


def _write(directory, name, lines, line_end="\r\n", encoding="cp437"):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write((line_end.join(lines) + line_end).encode(encoding))
    return path


def write_door_sys(directory, name, com="COM1:", rate=38400, minutes=60, alias=None,
                   encoding="cp437"):
    """A DOOR.SYS for a caller on `com` at `rate` with `minutes` left, its text in `encoding`
    (a DOS board's code page 437, or the UTF-8 of a Linux board)."""
    lines = [com, str(rate), "8", "1", str(rate), "Y", "N", "Y", "Y", name, "Springfield, ST",
             "555-555-0100", "555-555-0101", "PASSWORD", "100", "12", "12/20/26", str(minutes * 60),
             str(minutes), "GR", "23", "N", "1,2,3", "1", "12/31/99", "7", "Z", "0", "0", "0",
             "9999", "01/01/80", "C:\\BBS", "C:\\BBS\\GEN", "Demo Sysop", alias or name, "00:00",
             "Y", "N", "Y", "7", "0", "12/20/26", "10:00", "09:00", "9999", "0", "0", "0",
             "", "5", "3"]
    return _write(directory, "DOOR.SYS", lines, encoding=encoding)


def write_door32(directory, handle, name, comm_type=2, node=1, crlf=False):
    """A door32.sys: the comm type (0 local, 2 telnet) and handle, rate, board, record, real
    name, alias, security, minutes left, ANSI, node; line ends as the board writes them."""
    lines = [str(comm_type), str(handle), "38400", "Harbour Lights BBS 2.4", "17", name,
             name.split()[0], "50", "45", "1", str(node)]
    return _write(directory, "door32.sys", lines, "\r\n" if crlf else "\n")


def write_chain_txt(directory, name, seconds_left):
    lines = ["1", "Tock", name, "", "40", "M", "  16097.00", "12/20/26", "80", "25", "100", "0",
             "0", "1", "1", "  %d.00" % seconds_left, "C:\\GFILES", "C:\\DATA", "261220.LOG",
             "38400", "1", "Demo Board", "Demo Sysop"]
    return _write(directory, "CHAIN.TXT", lines)
