#!/usr/bin/env python3
"""Loopback HTTP server for the update tests.

Usage: httpserver.py ROOT
Listens on 127.0.0.1 on a free port and prints the port on stdout. A request's path (query left
off) is looked up in ROOT/routes.json, read anew for each request; an entry may hold
  {"status": 500, "body": "text"}            that status and body
  {"redirect": "URL"}                         302 to URL
  {"body": "text", "announce": 5000}          Content-Length 5000, the body, then the connection closes
  {"echo": true}                              200; the body is the request line and headers
  {"body": "text", "endless": true}           200 without a length: the body, then "x" lines (64 MiB)
  {"silent": true}                            reads the request and answers nothing until the client leaves
  {"body": "text", "header": 1000000}         200 with a header line of that many bytes
  {"body": "text", "hold": "NAME"}            sends the first half of the body, then the rest once the
                                              file ROOT/NAME exists
  {"body": "text", "drip": 0.5}               200, the body one byte every 0.5 s (at most as long as the
                                              body, and only while the client stays)
  {"body": "text", "chunked_cut": true}       200 chunked: the first half of the body as a chunk, then the
                                              connection closes without the last chunk
  {"large": 1000000}                          200 with a body of that many bytes (lines of "x")
  {"body": "text", "drip_headers": 0.5}       the status line and headers one byte every 0.5 s, then the body
"drip" and "large" send Content-Length unless the route has "length": false; the connection then
closes after the body.
Other paths are files under ROOT; a missing one is a 404 page of several lines.
Each request's line is appended to ROOT/requests.log as it arrives.
"""
import http.server
import json
import os
import socketserver
import sys
import threading
import time

ROOT = os.path.abspath(sys.argv[1])
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=(), announce=None):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if announce is None else announce))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if announce is not None:
            self.close_connection = True

    def endless(self, body):
        self.close_connection = True
        self.send_response(200)
        self.end_headers()
        try:
            self.wfile.write(body)
            # Far more than any client here should take; a client without a limit still ends.
            for _ in range(64 * 1024):
                self.wfile.write(b"x" * 1023 + b"\n")
        except OSError:
            pass  # the client stopped reading

    def hold(self, body, release):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        half = len(body) // 2
        self.wfile.write(body[:half])
        self.wfile.flush()
        while not os.path.exists(release):
            time.sleep(0.01)
        self.wfile.write(body[half:])
        self.wfile.flush()

    def start_body(self, size, announce_length):
        self.send_response(200)
        if announce_length:
            self.send_header("Content-Length", str(size))
        else:
            self.close_connection = True
        self.end_headers()
        self.wfile.flush()

    def drip(self, body, interval, announce_length):
        self.start_body(len(body), announce_length)
        try:
            for i in range(len(body)):
                time.sleep(interval)
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
        except OSError:
            pass  # the client gave up

    def drip_headers(self, body, interval):
        self.close_connection = True
        head = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nX-Padding: %s\r\n\r\n" % (len(body), b"p" * 64)
        try:
            for i in range(len(head)):
                time.sleep(interval)
                self.wfile.write(head[i:i + 1])
                self.wfile.flush()
            self.wfile.write(body)
            self.wfile.flush()
        except OSError:
            pass  # the client gave up

    def chunked_cut(self, body):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        half = body[: len(body) // 2]
        self.wfile.write(b"%x\r\n" % len(half) + half + b"\r\n")
        self.wfile.flush()

    def large(self, size, announce_length):
        self.start_body(size, announce_length)
        block = (b"x" * 1023 + b"\n") * 64
        try:
            while size > 0:
                self.wfile.write(block[:size])
                size -= min(size, len(block))
        except OSError:
            pass  # the client stopped reading

    def do_GET(self):
        with LOG_LOCK, open(os.path.join(ROOT, "requests.log"), "a", encoding="latin-1") as log:
            log.write(self.requestline + "\n")
        path = self.path.split("?", 1)[0]
        try:
            with open(os.path.join(ROOT, "routes.json"), encoding="utf-8") as f:
                routes = json.load(f)
        except FileNotFoundError:
            routes = {}
        route = routes.get(path)
        if route is not None:
            if route.get("echo"):
                body = (self.requestline + "\r\n" + str(self.headers)).encode("latin-1")
                return self.answer(200, body)
            if "redirect" in route:
                return self.answer(302, b"moved\n", [("Location", route["redirect"])])
            body = route.get("body", "").encode("latin-1")
            if route.get("silent"):
                self.close_connection = True
                self.rfile.read()  # until the client closes
                return
            if route.get("endless"):
                return self.endless(body)
            if "header" in route:
                try:
                    return self.answer(200, body, [("X-Filler", "a" * route["header"])])
                except OSError:
                    return  # the client refused the header
            if "drip_headers" in route:
                return self.drip_headers(body, route["drip_headers"])
            if "drip" in route:
                return self.drip(body, route["drip"], route.get("length", True))
            if route.get("chunked_cut"):
                return self.chunked_cut(body)
            if "large" in route:
                return self.large(route["large"], route.get("length", True))
            if "hold" in route:
                return self.hold(body, os.path.join(ROOT, route["hold"]))
            return self.answer(route.get("status", 200), body, announce=route.get("announce"))
        local = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
        if local.startswith(ROOT + os.sep) and os.path.isfile(local):
            with open(local, "rb") as f:
                return self.answer(200, f.read())
        return self.answer(404, b"<html>\r\n<body>404 Not Found</body>\r\n</html>\r\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def exit_with_parent():
    # The test holds our stdin open; when it ends, even by a crash, so do we.
    sys.stdin.buffer.read()
    os._exit(0)


threading.Thread(target=exit_with_parent, daemon=True).start()
with Server(("127.0.0.1", 0), Handler) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
