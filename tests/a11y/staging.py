"""What the walk stages around the program to bring up its short-lived windows: a database server that
takes the connection and never answers, an update server that holds its downloads halfway, and the
settings files that lead the program to them."""
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
HTTP_SERVER = os.path.join(HERE, "..", "common", "httpserver.py")
SIGN_INSTALLER = os.path.join(HERE, "..", "..", "scripts", "sign-installer")


def write_config(source, target, server=None, connection=(), update=()):
    """A copy of the settings file `source` at `target`, with another [Connection] Server and the lines
    `connection` added there, and the lines `update` in [Update]. It holds the password, so only its
    owner may read it."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    if server is not None:
        text = re.sub(r"^Server=.*$", lambda _: "\n".join(["Server=" + server] + list(connection)), text, count=1,
                      flags=re.M)
    if update:
        if not re.search(r"^\[Update\]\s*$", text, re.M):
            text = text.rstrip("\n") + "\n\n[Update]\n"
        # [Update] is the file's last section.
        text = text.rstrip("\n") + "\n" + "".join(line + "\n" for line in update)
    fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)


class SilentServer:
    """Listens where a database server would, takes each connection and sends nothing: the client
    waits for a greeting that never comes. The connections stay open until close()."""

    def __init__(self, address):
        self.socket = socket.create_server((address, 0))
        self.address = "%s:%d" % (address, self.socket.getsockname()[1])
        self.taken = []
        self.closing = False
        self.thread = threading.Thread(target=self.take, daemon=True)
        self.thread.start()

    def take(self):
        while not self.closing:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.taken.append(connection)

    def close(self):
        """Stops listening and breaks off every connection taken: the client's wait ends in an error."""
        self.closing = True
        try:
            # Wakes the accept() waiting in the thread; a bare close would leave the port listening.
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()
        for connection in self.taken:
            connection.close()


class UpdateServer:
    """The loopback HTTP server of the update tests, offering a newer build: a version file and its
    signed installer, each of which stops halfway until release() lets the rest go. The installer is a
    script that, were it ever started, would leave the file `ran` in the program folder."""

    def __init__(self, work, program_folder):
        self.root = os.path.join(work, "http")
        os.makedirs(self.root)
        keys = os.path.join(work, "keys")
        os.makedirs(keys)
        public, secret = os.path.join(keys, "key.pub"), os.path.join(keys, "key.sec")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret], check=True,
                       stdout=subprocess.DEVNULL)
        with open(public, encoding="utf-8") as f:
            self.public_key = f.read().splitlines()[1]
        self.marker = os.path.join(program_folder, "ran")
        script = os.path.join(work, "installer")
        with open(script, "w", encoding="utf-8") as f:
            # Padded, so that half of it is a visible part of the whole.
            f.write("#!/bin/sh\n: > '%s'\nexit 0\n" % self.marker + "#" * 60000 + "\n")
        installer = os.path.join(work, "setuppawd.exe")
        subprocess.run([SIGN_INSTALLER, secret, script, installer, "2099-12-31 23:59:59"], check=True)
        with open(installer, "rb") as f:
            self.installer = f.read()
        self.version = b"[pawDesk]\r\npawdesk.exe 2099-12-31 23:59:59.000\r\n"
        # httpserver.py sends a route's body as Latin-1, which carries any bytes.
        routes = {"/soubory/setuppawd.ver": {"body": self.version.decode("latin-1"), "hold": "release-ver"},
                  "/soubory/setuppawd.exe": {"body": self.installer.decode("latin-1"), "hold": "release-exe"}}
        with open(os.path.join(self.root, "routes.json"), "w", encoding="utf-8") as f:
            json.dump(routes, f)
        self.process = subprocess.Popen([shutil.which("python3") or "/usr/bin/python3", HTTP_SERVER, self.root],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.host = "127.0.0.1:%d" % int(self.process.stdout.readline())

    def release(self, which):
        """Lets the rest of the version file ("ver") or the installer ("exe") go."""
        open(os.path.join(self.root, "release-" + which), "w").close()

    def requests(self):
        try:
            with open(os.path.join(self.root, "requests.log"), encoding="latin-1") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def close(self):
        # The server ends with its standard input; a held download's thread goes with it.
        self.release("ver")
        self.release("exe")
        self.process.stdin.close()
        self.process.wait(timeout=30)


def program_copy(program, work):
    """The program file copied into a folder of its own: the update check keeps its files beside the
    program file, and the build's folder is no place for them."""
    folder = os.path.join(work, "program")
    os.makedirs(folder)
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy(program, copy)
    return folder, copy


def temporary_folder():
    return tempfile.TemporaryDirectory(prefix="pawdesk-a11y.")
