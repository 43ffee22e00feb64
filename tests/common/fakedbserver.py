#!/usr/bin/env python3
"""A database server that speaks just enough of the protocol to try a client as a hostile server would.

It takes one connection: sends a greeting (offering TLS when given a certificate, and naming a login
method), takes the login, and then, as --answer says, asks for another login method, refuses the
login, or accepts it and answers the first statement by asking for a local file. Everything the
client sends after the greeting is written to RECORD (the login, TLS already removed) and to
RECORD.after (what came after the server's request), when the client has gone.

usage: fakedbserver.py ADDRESS RECORD [--tls CERT KEY] [--greeting METHOD] [--answer switch:METHOD|deny|infile:PATH]
Prints the port it listens on, then serves one client and ends.
"""
import socket
import ssl
import struct
import sys

CLIENT_LONG_PASSWORD = 0x1
CLIENT_FOUND_ROWS = 0x2
CLIENT_LONG_FLAG = 0x4
CLIENT_CONNECT_WITH_DB = 0x8
CLIENT_LOCAL_FILES = 0x80
CLIENT_PROTOCOL_41 = 0x200
CLIENT_SSL = 0x800
CLIENT_TRANSACTIONS = 0x2000
CLIENT_SECURE_CONNECTION = 0x8000
CLIENT_MULTI_RESULTS = 0x20000
CLIENT_PLUGIN_AUTH = 0x80000
CLIENT_PLUGIN_AUTH_LENENC = 0x200000

SCRAMBLE = b"abcdefghijklmnopqrst"


class Link:
    def __init__(self, sock):
        self.sock = sock
        self.seq = 0

    def read(self):
        head = self._exactly(4)
        if head is None:
            return None
        length = head[0] | head[1] << 8 | head[2] << 16
        self.seq = (head[3] + 1) % 256
        return self._exactly(length)

    def send(self, payload):
        self.sock.sendall(struct.pack("<I", len(payload))[:3] + bytes([self.seq]) + payload)
        self.seq = (self.seq + 1) % 256

    def _exactly(self, n):
        data = b""
        while len(data) < n:
            try:
                chunk = self.sock.recv(n - len(data))
            except (OSError, ssl.SSLError):
                return None
            if not chunk:
                return None
            data += chunk
        return data


def greeting(tls, method):
    caps = (CLIENT_LONG_PASSWORD | CLIENT_FOUND_ROWS | CLIENT_LONG_FLAG | CLIENT_CONNECT_WITH_DB | CLIENT_LOCAL_FILES
            | CLIENT_PROTOCOL_41 | CLIENT_TRANSACTIONS | CLIENT_SECURE_CONNECTION | CLIENT_MULTI_RESULTS
            | CLIENT_PLUGIN_AUTH | CLIENT_PLUGIN_AUTH_LENENC)
    if tls:
        caps |= CLIENT_SSL
    return (b"\x0a" + b"5.5.5-10.11.0-fake\x00" + struct.pack("<I", 7) + SCRAMBLE[:8] + b"\x00"
            + struct.pack("<H", caps & 0xFFFF) + b"\x21" + struct.pack("<H", 2) + struct.pack("<H", caps >> 16)
            + bytes([len(SCRAMBLE) + 1]) + b"\x00" * 10 + SCRAMBLE[8:] + b"\x00" + method.encode() + b"\x00")


def error(text):
    return b"\xff" + struct.pack("<H", 1045) + b"#28000" + text.encode()


def main():
    args = sys.argv[1:]
    address, record = args[0], args[1]
    tls = None
    method = "mysql_native_password"
    answer = "deny"
    i = 2
    while i < len(args):
        if args[i] == "--tls":
            tls = (args[i + 1], args[i + 2])
            i += 3
        elif args[i] == "--greeting":
            method = args[i + 1]
            i += 2
        elif args[i] == "--answer":
            answer = args[i + 1]
            i += 2
        else:
            sys.exit("unknown argument " + args[i])

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, 0))
    listener.listen(1)
    # Ends by itself should the client never come.
    listener.settimeout(60)
    print(listener.getsockname()[1], flush=True)
    try:
        sock, _ = listener.accept()
    except socket.timeout:
        sys.exit("no client came")
    sock.settimeout(30)
    link = Link(sock)
    login = b""
    after = b""
    link.send(greeting(tls, method))
    packet = link.read()
    # A TLS request is the login's first 32 bytes alone; TLS starts right after it.
    if packet is not None and tls and len(packet) == 32 and struct.unpack("<I", packet[:4])[0] & CLIENT_SSL:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        try:
            link.sock = context.wrap_socket(sock, server_side=True)
            packet = link.read()
        except (OSError, ssl.SSLError):
            packet = None
    # A client that goes while the server still writes ends the exchange, not the record.
    try:
        if packet is not None:
            login = packet
            if answer.startswith("switch:"):
                name = answer[len("switch:"):]
                data = {"mysql_old_password": SCRAMBLE[:8] + b"\x00", "dialog": b"\x04Password: "}.get(name, SCRAMBLE + b"\x00")
                link.send(b"\xfe" + name.encode() + b"\x00" + data)
                packet = link.read()
                if packet is not None:
                    after = packet
                    link.send(error("Access denied (fake server)"))
            elif answer.startswith("infile:"):
                link.send(b"\x00\x00\x00\x02\x00\x00\x00")
                link.seq = 0
                query = link.read()
                if query is not None:
                    link.seq = 1
                    link.send(b"\xfb" + answer[len("infile:"):].encode())
                    while True:
                        packet = link.read()
                        if not packet:
                            break
                        after += packet
                    link.send(error("fake server"))
            else:
                link.send(error("Access denied (fake server)"))
            # Whatever else comes until the client goes.
            while True:
                packet = link.read()
                if packet is None:
                    break
                after += packet
    except (OSError, ssl.SSLError):
        pass
    with open(record, "wb") as f:
        f.write(login)
    with open(record + ".after", "wb") as f:
        f.write(after)


if __name__ == "__main__":
    main()
