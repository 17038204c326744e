#!/usr/bin/env bash
# Installs every Debian package that building, testing and running VORN needs
# (with --tools, also what the offline asset generators under tools/assets need).
# Non-interactive and idempotent: when everything is present it returns at once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  juce-modules-source juce-tools
  libeigen3-dev nlohmann-json3-dev
  libfftw3-dev   # FFTW's static single-precision library under JUCE's FFT
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev jackd2 jack-tools
  libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
  libflac-dev libvorbis-dev libogg-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
  xvfb xauth python3 python3-numpy python3-scipy sox
  xdotool x11-apps imagemagick   # the window test: find the window, take it, compare it
  fonts-dejavu-core   # the interface's one face, plain and bold, with every symbol its texts use
  fonts-wqy-microhei   # Chinese and Japanese capture names (1.6 MB; fonts-noto-cjk is 57 MB)
  clang libclang-rt-14-dev   # the capture-loader fuzz target: libFuzzer and the sanitizer runtimes
)

# The offline asset generators (art, capture training) need a little more; only on request.
if [ "${1:-}" = "--tools" ]; then
  PACKAGES+=(python3-pil python3-torch fonts-dejavu-core)   # gen_art.py letters with DejaVu Sans Bold
  PACKAGES+=(optipng)   # tools/regen-gallery.sh: lossless recompression of the reference pictures
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# jackd2 asks whether to enable real-time priority; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
