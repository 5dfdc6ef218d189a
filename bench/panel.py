#!/usr/bin/python3
"""A realistic panel over a home connection, for the network start-up benchmark.

As a module: build(root) writes the panel under root/panel/ with the reply headers a CDN would
give (hashed assets cached for a year and immutable, the HTML revalidated with its ETag) and
answers its address.
As a program: the test service (tests/harness/service.py, same arguments) that also serves the
panel with those headers, answers If-None-Match with 304, and, once told by
POST /__test/link {"rtt": seconds}, adds that round trip before every panel reply, every sign-in
reply and every TLS handshake (the connection's set-up).

It also signs in as the service does: POST /__test/signin {"user": ID} issues a refresh token;
/api/auth/refresh takes a live one, retires it and answers an access token and the next refresh
token (401 for any other); /api/sso/ticket mints a one-time ticket for a live access token;
/api/sso/session takes the ticket, sets a session cookie and redirects to its "next" path.
"""
import hashlib
import json
import random
import secrets
import struct
import sys
import time
import zlib
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

PANEL = "/panel/index.html"
MANIFEST = "panel-headers.json"
IMMUTABLE = "public, max-age=31536000, immutable"
BUNDLE_BYTES = 4 << 20
STYLE_BYTES = 1 << 20


def _png(width, height, rng):
    """A valid PNG of noise: images compress no better than real photos."""
    rows = b"".join(b"\0" + rng.randbytes(width * 3) for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def _bundle(rng, size):
    """Script that parses and runs like a bundle: many small functions and a large data table."""
    parts = ['"use strict";\nconst registry = Object.create(null);\n']
    n = 0
    while sum(map(len, parts)) < size // 4:
        parts.append(f"registry.m{n} = function (a, b) {{ const x = a * {n} + (b | 0); "
                     f"return x > {n} ? x - {n} : [a, b, x].join('-'); }};\n")
        n += 1
    parts.append("const table = [\n")
    total = sum(map(len, parts))
    while total < size - 200:
        s = rng.randbytes(48).hex()
        parts.append(f'"{s}",\n')
        total += len(s) + 4
    parts.append("];\nwindow.__panelBundle = {modules: Object.keys(registry).length, rows: table.length};\n")
    return "".join(parts).encode()


def _style(size):
    parts, n = [], 0
    while sum(map(len, parts)) < size:
        parts.append(f".c{n} {{ color: #{n % 4096:03x}; margin: {n % 7}px {n % 5}px; "
                     f"border-radius: {n % 9}px; }}\n")
        n += 1
    return "".join(parts).encode()


def build(root):
    """Writes the panel under root/panel and its reply headers to root/panel-headers.json;
    answers the panel's path."""
    rng = random.Random(14)
    base = Path(root) / "panel"
    (base / "assets").mkdir(parents=True, exist_ok=True)
    headers = {}

    def put(name, data, ctype, cache=IMMUTABLE, etag=False):
        h = hashlib.sha256(data).hexdigest()[:10]
        if "{h}" in name:
            name = name.format(h=h)
        (base / name).write_bytes(data)
        hdrs = {"Content-Type": ctype, "Cache-Control": cache}
        if etag:
            hdrs["ETag"] = f'"{h}"'
        headers[f"/panel/{name}"] = hdrs
        return f"/panel/{name}"

    bundle = put("assets/app.{h}.js", _bundle(rng, BUNDLE_BYTES), "text/javascript")
    style = put("assets/app.{h}.css", _style(STYLE_BYTES), "text/css")
    small = []
    for i in range(12):
        body = "".join(f"export const v{i}_{j} = {j};\n" for j in range(150 + 40 * i))
        small.append(("script", put(f"assets/chunk-{i}.{{h}}.js", f"window.__chunk{i} = (() => {{ {body.replace('export ', '')} return {i}; }})();\n".encode(), "text/javascript")))
    for i in range(14):
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48"><circle cx="24" cy="24" '
               f'r="{10 + i}" fill="#{rng.randrange(1 << 24):06x}"/></svg>').encode()
        small.append(("icon", put(f"assets/icon-{i}.{{h}}.svg", svg + b"<!--" + b"x" * 900 + b"-->", "image/svg+xml")))
    for i in range(3):
        small.append(("style", put(f"assets/theme-{i}.{{h}}.css", _style(3000 + 1000 * i), "text/css")))
    images = [put("assets/hero.{h}.png", _png(400, 250, rng), "image/png")]
    images += [put(f"assets/tile-{i}.{{h}}.png", _png(180, 180, rng), "image/png") for i in range(6)]

    head = [f'<link rel="stylesheet" href="{style}">']
    head += [f'<link rel="stylesheet" href="{p}">' for kind, p in small if kind == "style"]
    head += [f'<script src="{bundle}" defer></script>']
    head += [f'<script src="{p}" defer></script>' for kind, p in small if kind == "script"]
    body = [f'<img src="{images[0]}" width="400" height="250" alt="">']
    body += [f'<img src="{p}" width="180" height="180" alt="">' for p in images[1:]]
    body += [f'<img src="{p}" width="48" height="48" alt="">' for kind, p in small if kind == "icon"]
    filler = "".join(f'<li class="c{i}">Channel {i}</li>' for i in range(600))
    html = f"""<!doctype html>
<html><head><meta charset="utf-8"><title>panel bench</title>
{chr(10).join(head)}
</head><body>
<header>kelto bench panel</header>
<main>{''.join(body)}<ul>{filler}</ul></main>
<script>
  // The service stamps the beacon's arrival: the load is finished when it is sent. The run's
  // name rides in the fragment, which no cache sees.
  addEventListener("load", () => {{
    const run = new URLSearchParams(location.hash.slice(1)).get("run");
    navigator.sendBeacon("/__test/report", JSON.stringify({{name: "panel-loaded", run,
        bundle: window.__panelBundle || null}}));
  }});
</script>
</body></html>
""".encode()
    put("index.html", html, "text/html; charset=utf-8", cache="no-cache", etag=True)
    (Path(root) / MANIFEST).write_text(json.dumps(headers))
    return PANEL


SIGNIN_PATHS = ("/api/auth/refresh", "/api/sso/ticket", "/api/sso/session")


class SigninState:
    """Live refresh tokens, access tokens and tickets; each refresh token and ticket works once."""
    def __init__(self):
        self.refresh, self.access, self.tickets = {}, {}, {}

    def issue_refresh(self, user):
        token = secrets.token_urlsafe(32)
        self.refresh[token] = user
        return token

    def refresh_reply(self, body):
        try:
            token = json.loads(body or b"{}").get("refreshToken")
        except (ValueError, AttributeError):
            token = None
        user = self.refresh.pop(token, None) if isinstance(token, str) else None
        if user is None:
            return 401, {"error": "invalid refresh token"}
        access = secrets.token_urlsafe(24)
        self.access[access] = user
        return 200, {"token": access, "refreshToken": self.issue_refresh(user)}

    def ticket_reply(self, authorization):
        user = self.access.get(authorization.removeprefix("Bearer "))
        if user is None:
            return 401, {"error": "invalid access token"}
        ticket = secrets.token_urlsafe(24)
        self.tickets[ticket] = user
        return 200, {"ticket": ticket}

    def session_redirect(self, query):
        """The redirect's headers: to the "next" path (a path on this site only), with a session
        cookie when the ticket was live."""
        q = parse_qs(query)
        nxt = q.get("next", ["/"])[0]
        if not nxt.startswith("/") or nxt.startswith("//"):
            nxt = "/"
        headers = {"Location": nxt}
        if self.tickets.pop(q.get("ticket", [""])[0], None) is not None:
            headers["Set-Cookie"] = f"kt_session={secrets.token_urlsafe(16)}; Path=/; Secure; HttpOnly"
        return headers


def serve():
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "harness"))
    import service

    signin = SigninState()

    class PanelHandler(service.Handler):
        rtt = 0.0
        headers_of = None

        def _handle(self):
            url = urlsplit(self.path)
            if url.path not in SIGNIN_PATHS:
                return super()._handle()
            body = self._body()
            with service.lock:
                service.requests.append({"method": self.command, "host": self.headers.get("Host", ""),
                                         "path": url.path, "query": url.query, "headers": dict(self.headers.items()),
                                         "body": body.decode("utf-8", "replace"), "t": time.time()})
                if url.path == "/api/sso/session":
                    reply = None
                    redirect = signin.session_redirect(url.query)
                elif url.path == "/api/auth/refresh":
                    reply = signin.refresh_reply(body)
                else:
                    reply = signin.ticket_reply(self.headers.get("Authorization", ""))
            time.sleep(PanelHandler.rtt)
            if reply is None:
                return self._send(302, "", dict(redirect, **{"Content-Type": "text/plain"}))
            return self._send(reply[0], json.dumps(reply[1]))

        do_GET = do_POST = _handle

        def setup(self):
            if PanelHandler.rtt:
                time.sleep(PanelHandler.rtt)
            super().setup()

        def _control(self, path, body):
            if path == "/__test/link":
                PanelHandler.rtt = float(json.loads(body)["rtt"])
                return self._send(200, "{}")
            if path == "/__test/signin":
                with service.lock:
                    token = signin.issue_refresh(json.loads(body)["user"])
                return self._send(200, json.dumps({"refreshToken": token}))
            return super()._control(path, body)

        def _static(self, path):
            # The panel is built while the service runs, before the first of its requests.
            if PanelHandler.headers_of is None and (Path(self.root) / MANIFEST).exists():
                PanelHandler.headers_of = json.loads((Path(self.root) / MANIFEST).read_text())
            hdrs = (PanelHandler.headers_of or {}).get(path)
            if hdrs is None:
                return super()._static(path)
            time.sleep(PanelHandler.rtt)
            if "ETag" in hdrs and self.headers.get("If-None-Match") == hdrs["ETag"]:
                # No body and no length: a cache keeps the length of what it holds.
                self.send_response(304)
                for k in ("ETag", "Cache-Control"):
                    self.send_header(k, hdrs[k])
                self.end_headers()
                return None
            return self._send(200, (Path(self.root) / path.lstrip("/")).read_bytes(), hdrs)

    service.Handler = PanelHandler
    return service.main()


if __name__ == "__main__":
    sys.exit(serve())
