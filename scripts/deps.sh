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
  libstemmer-dev libcmark-gfm-dev libvips-dev galera-4 libgumbo-dev
)
if [[ "${1:-}" == bench ]]; then packages+=(wrk nginx-light util-linux); fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# Debian starts the system's MariaDB service on install; this project never uses it.
