#!/usr/bin/env bash
# Serves the web build on 127.0.0.1 and prints its address:
#   scripts/serve-web.sh [DIR|ZIP] [--port N]
# DIR is the page's folder (the one holding index.html; default: the last
# build's, build-web/page/solstara-2006-invitation-<version>-web); a zip
# from dist/ is unpacked into a temporary folder first. --port 0 takes a free
# port (the default is 8027). Only files inside the folder are served, to
# this machine only; Ctrl-C stops it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="" port=8027
while [ $# -gt 0 ]; do
  case "$1" in
  --port) port=${2:-}; shift 2 || { echo "serve-web: --port needs a number" >&2; exit 2; } ;;
  -h | --help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  -*) echo "serve-web: unknown option $1" >&2; exit 2 ;;
  *) [ -z "$dir" ] || { echo "serve-web: one folder only" >&2; exit 2; }; dir=$1; shift ;;
  esac
done
[[ "$port" =~ ^[0-9]{1,5}$ ]] && [ "$port" -le 65535 ] || { echo "serve-web: --port $port is not a port number" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir="$root/build-web/page/solstara-2006-invitation-$(head -n1 "$root/VERSION")-web"
fi
if [ -f "$dir" ] && [[ "$dir" == *.zip ]]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$dir" "$tmp"
  dir=$(dirname "$(find "$tmp" -name index.html | head -n1)")
fi
if [ ! -f "$dir/index.html" ]; then
  echo "serve-web: no index.html in $dir (build it with scripts/build-web.sh, or name the unpacked folder)" >&2
  exit 1
fi
exec python3 -u - "$dir" "$port" <<'PY'
import gzip, http.server, os, sys, threading

root = os.path.realpath(sys.argv[1])
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".txt": "text/plain; charset=utf-8", ".png": "image/png"}
# Compressed once per file and kept (the data package is 43 MB, 11 MB so).
compressed, lock = {}, threading.Lock()

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def resolve(self):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        try:
            from urllib.parse import unquote
            path = unquote(path, errors="strict")
        except UnicodeDecodeError:
            return None
        if "\0" in path or "\\" in path:
            return None
        if path.endswith("/"):
            path += "index.html"
        full = os.path.realpath(os.path.join(root, path.lstrip("/")))
        # Inside the folder only: no "..", no link that leads out.
        if full != root and not full.startswith(root + os.sep):
            return None
        return full if os.path.isfile(full) else None

    def answer(self, head):
        full = self.resolve()
        if full is None:
            body = b"Not found\n"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head:
                self.wfile.write(body)
            return
        with open(full, "rb") as f:
            body = f.read()
        ext = os.path.splitext(full)[1]
        gz = "gzip" in self.headers.get("Accept-Encoding", "") and ext in (".wasm", ".data", ".js", ".html")
        if gz:
            key = (full, os.path.getmtime(full))
            with lock:
                if key not in compressed:
                    compressed[key] = gzip.compress(body, 6)
                body = compressed[key]
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        if gz:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def do_GET(self):
        self.answer(False)

    def do_HEAD(self):
        self.answer(True)

    def log_message(self, fmt, *args):
        sys.stderr.write("serve-web: %s\n" % (fmt % args))

server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), Handler)
print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
