"""The moment the door creates a file in its directory (inotify), so that a fault can be made
while the user base's replacement file exists."""
import ctypes
import os
import struct

_libc = ctypes.CDLL(None, use_errno=True)
IN_CREATE = 0x100
EVENT = struct.Struct("iIII")  # watch, mask, cookie, length of the name that follows


class CreationWatch:
    def __init__(self, directory):
        self.fd = _libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, directory.encode(), IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def names(self):
        """The names created since the last call."""
        out = []
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return out
        pos = 0
        while pos + EVENT.size <= len(data):
            length = EVENT.unpack_from(data, pos)[3]
            start = pos + EVENT.size
            out.append(data[start:start + length].split(b"\0")[0].decode())
            pos = start + length
        return out

    def close(self):
        os.close(self.fd)
