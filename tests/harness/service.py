#!/usr/bin/python3
"""HTTPS test service for the private test network.

Serves static test pages from --root for every host name, and answers scripted replies per path.
Control endpoints (any host), all JSON:
  POST /__test/script   {"path": "/api/x", "status": 200, "body": "...", "headers": {...},
                         "delay": seconds before the head, "stall": seconds after the head,
                         "times": replies before the script is used up (default: for ever),
                         "cut": bytes of the body sent, then the stall, then the connection
                                dropped (the head still gives the whole length),
                         "when": text the request body must contain for the script to apply}
                        Several scripts for one path are used in order; the first that applies
                        answers.
  POST /__test/reset    forget scripts, requests and reports
  GET  /__test/requests every request received outside /__test/ (method, host, path, query, headers, body)
  POST /__test/report   a page's report: {"name": ..., ...}; stored in arrival order with a timestamp
  GET  /__test/reports  every report so far
Every reply carries Access-Control-Allow-Origin: * so that pages on any test host can report.
With --plain it speaks plain HTTP (for example a second instance on port 80) and needs no
certificate.
"""
import argparse
import json
import mimetypes
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

lock = threading.Lock()
scripts = {}     # path -> list of script dicts
requests = []
reports = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    timeout = 60   # an idle kept-alive connection is dropped after this

    def setup(self):
        super().setup()
        # The TLS handshake runs here, on the connection's own thread: a client that opens a
        # connection and says nothing (a browser's preconnect) must not stall the accept loop.
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.do_handshake()

    def log_message(self, *args):
        pass

    def _body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def _send(self, status, body=b"", headers=None, stall=0.0, cut=None):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        hdrs = {"Content-Type": "application/json", "Access-Control-Allow-Origin": "*",
                "Access-Control-Allow-Headers": "*", "Cache-Control": "no-store"}
        hdrs.update(headers or {})
        for k, v in hdrs.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            if cut is not None:   # part of the body, the stall, then the connection dropped
                self.wfile.write(body[:cut])
                self.wfile.flush()
                time.sleep(stall)
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.flush()
            if stall:
                time.sleep(stall)
            self.wfile.write(body)
        except OSError:
            pass

    def _control(self, path, body):
        global scripts, requests, reports
        if path == "/__test/script":
            s = json.loads(body)
            with lock:
                scripts.setdefault(s["path"], []).append(s)
            return self._send(200, "{}")
        if path == "/__test/reset":
            with lock:
                scripts, requests, reports = {}, [], []
            return self._send(200, "{}")
        if path == "/__test/requests":
            with lock:
                return self._send(200, json.dumps(requests))
        if path == "/__test/report":
            try:
                r = json.loads(body or b"{}")
            except ValueError:
                r = {"raw": body.decode("utf-8", "replace")}
            r["_t"] = time.time()
            r["_host"] = self.headers.get("Host", "")
            with lock:
                reports.append(r)
            return self._send(200, "{}")
        if path == "/__test/reports":
            with lock:
                return self._send(200, json.dumps(reports))
        return self._send(404, "{}")

    def _handle(self):
        url = urlsplit(self.path)
        body = self._body()
        if url.path.startswith("/__test/"):
            return self._control(url.path, body)
        with lock:
            requests.append({"method": self.command, "host": self.headers.get("Host", ""),
                             "path": url.path, "query": url.query,
                             "headers": {k: v for k, v in self.headers.items()},
                             "body": body.decode("utf-8", "replace"), "t": time.time()})
            queue = scripts.get(url.path) or []
            text = body.decode("utf-8", "replace")
            script = next((s for s in queue if s.get("when", "") in text), None)
            if script is not None and "times" in script:
                script["times"] -= 1
                if script["times"] <= 0:
                    queue.remove(script)
        if script is not None:
            time.sleep(script.get("delay", 0))
            return self._send(script.get("status", 200), script.get("body", ""),
                              script.get("headers"), script.get("stall", 0), script.get("cut"))
        return self._static(url.path)

    def _static(self, path):
        file = os.path.normpath(os.path.join(self.root, path.lstrip("/")))
        if not file.startswith(os.path.abspath(self.root)):
            return self._send(403, "")
        if os.path.isdir(file):
            file = os.path.join(file, "index.html")
        if not os.path.isfile(file):
            return self._send(404, "not found", {"Content-Type": "text/plain"})
        ctype = mimetypes.guess_type(file)[0] or "text/html"
        with open(file, "rb") as f:
            return self._send(200, f.read(), {"Content-Type": ctype})

    do_GET = do_POST = do_PUT = do_DELETE = _handle

    def do_OPTIONS(self):
        self._send(204, "")


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # Clients that go away mid-request or fail the handshake are no news in tests.
        if not isinstance(sys.exc_info()[1], (OSError, ssl.SSLError)):
            super().handle_error(request, client_address)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--plain", action="store_true", help="plain HTTP, no TLS")
    ap.add_argument("--root", default=".")
    ap.add_argument("--port", type=int, default=443)
    ap.add_argument("--address", default="127.0.0.1")
    ap.add_argument("--ready", help="file to create once listening")
    a = ap.parse_args()
    if not a.plain and not (a.cert and a.key):
        ap.error("--cert and --key are needed unless --plain is given")
    Handler.root = os.path.abspath(a.root)
    server = Server((a.address, a.port), Handler)
    server.daemon_threads = True
    if not a.plain:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    if a.ready:
        open(a.ready, "w").close()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
