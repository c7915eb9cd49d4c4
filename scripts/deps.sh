#!/usr/bin/env bash
# Installs the Debian packages the project needs; quiet and quick when all are there.
#   scripts/deps.sh         what building, running and testing need
#   scripts/deps.sh bench   also what the benchmarks need
set -euo pipefail

packages=(
  g++ cmake make ninja-build pkg-config git python3 openssl ca-certificates clang-format
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libmariadb-dev mariadb-server libssl-dev libicu-dev libpugixml-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libbrotli-dev zlib1g-dev python3-websocket chromium nginx-light curl
  python3-feedparser tzdata
  libstemmer-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libvips-dev galera-4 libgumbo-dev
)
if [[ "${1:-}" == bench ]]; then packages+=(wrk nginx-light util-linux); fi

# Node and npm only for the browser tests' npm packages; a machine that has them
# from elsewhere keeps its own.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$p")
done
# The browser tests' npm packages (axe-core), as package-lock.json pins them.
install_e2e_packages() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/test/e2e"
  [[ -f "$dir/node_modules/axe-core/axe.min.js" ]] && return 0
  echo "Installing the npm packages of test/e2e"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}

if [[ ${#missing[@]} -eq 0 ]]; then
  install_e2e_packages
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# Debian starts the system's MariaDB service on install; this project never uses it.
install_e2e_packages
