#!/usr/bin/env bash
# Authenticode with Debian's osslsigncode, as a publisher signs quillfen.exe
# (docs/publisher.md): a throw-away certificate authority and a code-signing
# certificate it issued, in a PKCS#12 file; the signed copy must verify
# against that authority, and neither the unsigned program nor a signed copy
# with one byte of its code changed may verify. A copy with a timestamp
# still verifies once the certificate has ended; one without does not.
set -euo pipefail
export LC_ALL=C.UTF-8
build=${QUILLFEN_BUILD_DIR:?}
exe=$build/quillfen.exe
[ -f "$exe" ] || { echo "windows_signing: no $exe" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-windows-signing.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "windows_signing: FAIL: $*" >&2; exit 1; }
step() { echo "[windows_signing] $*"; }

step "a throw-away authority and a code-signing certificate issued by it"
openssl req -x509 -newkey rsa:3072 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Quillfen test authority" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:3072 -nodes -keyout signer.key -out signer.csr -subj "/CN=Orvanel test publisher/O=Orvanel" \
  2>/dev/null
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning > signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile signer.ext \
  -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout pass:throw-away \
  -out signer.p12
printf '%s\n' throw-away > signer.pass
# A timestamp authority of the same issuer, served by osslsigncode itself
# (a publisher names the authority's server with -ts instead).
openssl req -newkey rsa:3072 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Quillfen test timestamps" 2>/dev/null
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=critical,timeStamping \
  > tsa.ext
openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile tsa.ext -out tsa.pem \
  2>/dev/null

# What this osslsigncode offers: Debian 12's own (2.5) has neither a
# timestamp authority of its own nor -ignore-cdp (it fetches no revocation
# lists for certificates that name none); later ones (Debian's backports)
# have both.
tool_help=$(osslsigncode --help 2>&1 || true)
tool_version=$(osslsigncode --version 2>&1 | head -n 1 | sed "s/,.*//")
no_cdp=()
case "$tool_help" in *-ignore-cdp*) no_cdp=(-ignore-cdp) ;; esac
own_tsa=0
case "$tool_help" in *-TSA-certs*) own_tsa=1 ;; esac

step "signing ($tool_version)"
osslsigncode sign -pkcs12 signer.p12 -pass throw-away -h sha256 -n "《Lumatrel》客户端下载器" \
  -i https://www.example.com/ -in "$exe" -out signed.exe > sign.log 2>&1 || { cat sign.log; fail "osslsigncode sign"; }
cmp -s "$exe" signed.exe && fail "the signed copy is the unsigned program"

if [ $own_tsa = 1 ]; then
  osslsigncode sign -pkcs12 signer.p12 -readpass signer.pass -h sha256 -n "《Lumatrel》客户端下载器" \
    -TSA-certs tsa.pem -TSA-key tsa.key -in "$exe" -out stamped.exe > stamp.log 2>&1 ||
    { cat stamp.log; fail "osslsigncode sign with a timestamp"; }
fi

step "verifying the signed copy"
osslsigncode verify -CAfile ca.pem "${no_cdp[@]}" -in signed.exe > verify.log 2>&1 ||
  { cat verify.log; fail "the signed copy does not verify against its authority"; }
grep -q "Signature verification: ok" verify.log || { cat verify.log; fail "no 'Signature verification: ok'"; }
grep -q "Orvanel test publisher" verify.log || { cat verify.log; fail "the signer is not named"; }

later=$(($(date +%s) + 3 * 86400))
if [ $own_tsa = 1 ]; then
  step "after the certificate's end, only the timestamped copy still verifies"
  osslsigncode verify -CAfile ca.pem -TSA-CAfile ca.pem "${no_cdp[@]}" -time "$later" -in stamped.exe > stamped.log 2>&1 ||
    { cat stamped.log; fail "the timestamped copy does not verify after the certificate's end"; }
else
  step "LEFT OUT: the timestamped copy ($tool_version has no timestamp authority of its own to sign against here)"
  step "after the certificate's end, the copy without a timestamp no longer verifies"
fi
if osslsigncode verify -CAfile ca.pem "${no_cdp[@]}" -time "$later" -in signed.exe > late.log 2>&1; then
  cat late.log; fail "a copy without a timestamp verified after the certificate's end"
fi

step "the unsigned program and a changed signed copy must not verify"
if osslsigncode verify -CAfile ca.pem "${no_cdp[@]}" -in "$exe" > unsigned.log 2>&1; then
  cat unsigned.log; fail "the unsigned program verified"
fi
cp signed.exe tampered.exe
# One byte in the middle of the code (.text), far from the signature at the end.
text=$(x86_64-w64-mingw32-objdump -h tampered.exe | awk '$2 == ".text" { print $6; exit }')
[ -n "$text" ] || fail "no .text section in quillfen.exe"
offset=$((16#$text + 4096))
byte=$(od -An -tu1 -j "$offset" -N1 tampered.exe | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of=tampered.exe bs=1 seek="$offset" conv=notrunc status=none
cmp -s signed.exe tampered.exe && fail "the copy was not changed"
if osslsigncode verify -CAfile ca.pem "${no_cdp[@]}" -in tampered.exe > tampered.log 2>&1; then
  cat tampered.log; fail "a signed copy with its code changed verified"
fi
grep -q "MISMATCH" tampered.log || { cat tampered.log; fail "the changed copy failed, but not on its digest"; }
step "PASS"
