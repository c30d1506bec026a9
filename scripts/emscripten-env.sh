# Sourced by the web build's scripts: what Debian's emscripten needs to run
# here. Its tools are node programs that look for their modules (acorn and
# the like) where Debian installs node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if ! command -v emcc >/dev/null; then
  echo "emcc not found: install Debian's emscripten (scripts/deps.sh web)" >&2
  exit 1
fi
