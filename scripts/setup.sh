#!/usr/bin/env bash
# Installs every Debian package that building and testing need. Safe to run again: it only
# installs what is missing, quietly.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # platform
  qt6-base-dev qt6-svg-dev libgl-dev libicu-dev libssl-dev zlib1g-dev liblz4-dev liblzma-dev
  nlohmann-json3-dev libsqlite3-dev libpugixml-dev libxml2-dev
  # xmllint, which reads what the XML module writes in its tests
  libxml2-utils
  # a locale with a decimal comma, for the tests that numbers never follow the desktop's locale
  locales
  # fonts the views use, and a display server for screenshots of the views
  fonts-dejavu-core xvfb xauth
  # colour emoji, which the editor, the console and form controls fall back to
  fonts-noto-color-emoji
  # the families the style editor offers (Arial, Times New Roman, Courier New) resolve to their metric twins
  fonts-liberation2
  # tools programs reach as child processes
  zsh zip unzip
  # clipboard, notifications, speech, QR codes, language detection and the translation service
  libqrencode-dev libzxing-dev libcld2-dev libcurl4-openssl-dev espeak-ng dbus-daemon
  # Bluetooth, Location, Calendar and Contacts; picture analysis (faces, rectangles, text)
  qt6-connectivity-dev qt6-positioning-dev libqt6positioning6-plugins libical-dev
  libopencv-dev opencv-data libtesseract-dev tesseract-ocr-eng tesseract-ocr-deu
  # media modules: picture formats and filters, the Helvetica twin, PDF, sound, and screens under Xvfb
  libgif-dev qt6-image-formats-plugins fonts-urw-base35 libqpdf-dev qpdf
  libpoppler-cpp-dev libpoppler-qt6-dev poppler-utils qt6-multimedia-dev gstreamer1.0-plugins-good
  gstreamer1.0-libav pulseaudio xvfb xdotool libsndfile1-dev
  # the IMAP server the mail tests start for themselves (tests/mail/servers), and the tool that makes
  # their certificates
  dovecot-imapd openssl
  # the SMTP sink the Email module's tests send to (tests/mail/servers/smtp_sink.py)
  python3-aiosmtpd
  # Unicode's own grapheme break cases, which the character walk test holds the walker to where they are
  # installed (tests/language/CharacterWalkTest.cpp)
  unicode-data
  # CPython's e-mail test messages, which the mail decoding test reads at test time and compares with
  # what Python's email package makes of them (tests/mail/core/PythonEmailCorpusTest.cpp)
  libpython3.11-testsuite
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${#missing[@]} missing Debian packages with apt-get (quietly; a few minutes the first time)"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || echo "setup: could not build the de_DE.UTF-8 locale" >&2
  fi
fi

# Dovecot's own system service stays stopped and off: the mail tests start servers of their own, in
# folders of their own (python3 tests/mail/servers/dovecot.py --help starts one by hand).
if [ "$(id -u)" -eq 0 ] && dpkg-query -W -f='${Status}' dovecot-core 2>/dev/null | grep -q "install ok installed"; then
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
    systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
  elif [ -x /etc/init.d/dovecot ]; then
    /etc/init.d/dovecot stop >/dev/null 2>&1 || true
    update-rc.d dovecot disable >/dev/null 2>&1 || true
  fi
fi
