#!/usr/bin/env python3
"""A small HTTPS (or plain HTTP) server for the update and statistics tests.

Serves the files under --root on 127.0.0.1 at a free port, which it writes to --port-file once
it listens. Every request is appended to --log as "METHOD PATH"; every POST body to --posts as
one line. --faults names a JSON file, read again at every request, that maps a request path to
what the server does instead of the plain answer:
  {"status": 404}                  answer with that status (and "body", when given)
  {"delay": 2.5}                   wait that many seconds before answering
  {"answerAfter": 4}               a POST: take and record the body, then wait that long to answer
  {"truncate": 1000}               announce the whole file but close after that many bytes
  {"endless": true}                send the file's bytes again and again, without end
  {"append": "text"}               send the text after the file
  {"body": "text"}                 send the text in place of the file
  {"redirect": "url", "status": 302}  redirect there
  {"from": "/other/path"}          serve the file of another path
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--posts", required=True)
    ap.add_argument("--faults", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    args = ap.parse_args()
    lock = threading.Lock()

    def record(path, line):
        with lock:
            with open(path, "ab") as f:
                f.write(line + b"\n")

    def faults():
        try:
            with open(args.faults, "rb") as f:
                return json.loads(f.read() or b"{}")
        except FileNotFoundError:
            return {}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *a):
            pass

        def fault(self):
            record(args.log, (self.command + " " + self.path).encode())
            f = faults().get(self.path.split("?")[0], {})
            if "delay" in f:
                time.sleep(float(f["delay"]))
            return f

        def send_bytes(self, status, data, f):
            if "redirect" in f:
                self.send_response(int(f.get("status", 302)))
                self.send_header("Location", f["redirect"])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if f.get("endless"):
                self.send_response(200)
                self.end_headers()
                chunk = data or b"x"
                try:
                    while True:
                        self.wfile.write(chunk)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                    return
            if "append" in f:
                data = data + f["append"].encode("latin-1")
            self.send_response(status)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if "truncate" in f:
                data = data[: int(f["truncate"])]
            try:
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass

        def do_GET(self):
            f = self.fault()
            path = f.get("from", self.path.split("?")[0])
            status = int(f.get("status", 200))
            if "body" in f:
                data = f["body"].encode("latin-1")
            else:
                local = os.path.join(args.root, path.lstrip("/"))
                if status == 200 and not os.path.isfile(local):
                    status, data = 404, b"not here"
                else:
                    data = open(local, "rb").read() if os.path.isfile(local) else b""
            self.send_bytes(status, data, f)

        def do_POST(self):
            f = self.fault()
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            record(args.posts, body)
            if "answerAfter" in f:
                time.sleep(float(f["answerAfter"]))
            status = int(f.get("status", 200))
            self.send_bytes(status, f.get("body", "ok").encode("latin-1"), f)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
