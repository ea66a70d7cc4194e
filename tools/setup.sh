#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need, and fetches the
# UI font, on Debian 12. As root it installs directly; as a normal user it asks sudo, and only
# when a package is missing. Quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config ninja-build clang-14 libclang-rt-14-dev clang-format
  libsdl2-dev libx11-dev libcairo2-dev libpango1.0-dev libglib2.0-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libmpv-dev libturbojpeg0-dev libpng-dev libcurl4-openssl-dev nlohmann-json3-dev
  ffmpeg libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-jetbrains-mono xvfb xauth openbox x11-utils xdotool imagemagick dbus-daemon
  ca-certificates desktop-file-utils appstream dpkg-dev file python3 openssl
)
# npm may come with a nodejs package that is not Debian's; only ask for Debian's when it is absent.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: missing packages, and sudo is not there to install them: ${missing[*]}" >&2
      exit 1
    fi
    echo "setup: installing the missing packages with sudo: ${missing[*]}" >&2
    as_root=(sudo)
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || true
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

font=assets/fonts/PretendardVariable.ttf
if [ ! -s "$font" ]; then
  mkdir -p assets/fonts
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if (cd "$work" && npm pack --silent pretendard@1.3.9 >/dev/null 2>&1); then
    tar -xzf "$work"/pretendard-1.3.9.tgz -C "$work"
    found=$(find "$work/package" -name PretendardVariable.ttf | head -n 1)
    if [ -n "$found" ]; then cp "$found" "$font"; fi
  fi
  [ -s "$font" ] || echo "setup: could not fetch the Pretendard font; the fallback font is used" >&2
fi
