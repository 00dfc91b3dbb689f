# Shared by ./run and ./test: installs the Debian packages the build needs and
# configures and builds one CMake tree. Sourced, not executed.

TARNFOX_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libisal-dev libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libxcb1-dev
)

tarnfox_missing_packages() {
  local missing=() p
  for p in "${TARNFOX_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

# Installs what is missing (apt-get as root, through sudo otherwise).
tarnfox_install_packages() {
  local missing
  missing=$(tarnfox_missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing: $missing" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >&2
}

# tarnfox_build DIR [CMAKE ARGS...] [-- TARGETS...]
# Configures DIR when it has no build files yet or was last configured with other CMAKE ARGS
# (kept in DIR/tarnfox-configure-args). Reconfiguring sets the given options; one that is no
# longer given keeps its cached value, so remove DIR to drop an option.
tarnfox_build() {
  local dir=$1; shift
  local cmake_args=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    cmake_args+=("$1"); shift
  done
  local stamp="$dir/tarnfox-configure-args" wanted
  wanted=$(printf '%s\n' "${cmake_args[@]}")
  if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    # Removed first: a configure that fails must be tried again next time.
    rm -f "$stamp"
    cmake -S . -B "$dir" -G Ninja "${cmake_args[@]}" >&2 || return
    printf '%s\n' "$wanted" > "$stamp"
  fi
  local target_args=()
  [ ${#targets[@]} -gt 0 ] && target_args=(--target "${targets[@]}")
  cmake --build "$dir" -j "$(nproc)" "${target_args[@]}" >&2
}
