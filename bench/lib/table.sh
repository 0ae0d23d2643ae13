#!/usr/bin/env bash
# Prints the table of bench/run-all.sh from its raw result lines.
#
#   table.sh RESULTS
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: table.sh RESULTS" >&2; exit 2; }

awk '
function add(key, value) { n[key]++; v[key, n[key]] = value }
# a[1..c] in ascending order
function sort_up(a, c,    i, j, t) {
  for (i = 2; i <= c; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
}
# the keys of set as numbers, ascending, in out[1..]; returns how many
function sorted_keys(set, out,    k, c) { c = 0; for (k in set) out[++c] = k + 0; sort_up(out, c); return c }
# median, min and max of the numeric values under key; sets fails[key]
function stats(key,    i, m, a, c) {
  c = 0; fails[key] = 0
  for (i = 1; i <= n[key]; i++) {
    if (v[key, i] == "fail" || v[key, i] == "") { fails[key]++; continue }
    a[++c] = v[key, i] + 0
  }
  sort_up(a, c)
  count[key] = c
  if (c == 0) { med[key] = ""; lo[key] = ""; hi[key] = ""; return }
  med[key] = (c % 2) ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
  lo[key] = a[1]; hi[key] = a[c]
}
function spread(key, fmt) {
  if (count[key] == 0) return sprintf("%-24s", "no complete run")
  return sprintf("%8s [" fmt "-" fmt "]", sprintf(fmt, med[key]), lo[key], hi[key])
}
function runs_note(key) { return fails[key] ? sprintf(" (%d of %d failed)", fails[key], n[key]) : "" }
function verdict(ok) { return ok ? "MET" : "MISSED" }
# The clients of crowd setup st in cl[1..]: Quillfen first, then the others
# in the order they were run; returns how many.
function client_order(st, cl,    ncl, ci, others) {
  ncl = 0; delete cl
  if ((" " crowdclients[st] " ") ~ / quillfen /) cl[++ncl] = "quillfen"
  split(crowdclients[st], others, " ")
  for (ci = 1; ci in others; ci++) if (others[ci] != "quillfen") cl[++ncl] = others[ci]
  return ncl
}

# The clients of a row with round trips, Quillfen first.
function client_order_rtt(row, cl,    ncl, ci, others) {
  ncl = 0; delete cl
  if ((" " rttclients[row] " ") ~ / quillfen /) cl[++ncl] = "quillfen"
  split(rttclients[row], others, " ")
  for (ci = 1; ci in others; ci++) if (others[ci] != "quillfen") cl[++ncl] = others[ci]
  return ncl
}

$1 == "meta" { k = $2; $1 = ""; $2 = ""; sub(/^ +/, ""); had = (k in meta); meta[k] = had ? meta[k] ", " $0 : $0; next }
$1 == "swarm" { add("swarm " $2 " " $3, $5); clients[$2] = clients[$2] " " $3; next }
$1 == "recheck" || $1 == "startup" { add($1 " " $2, $4); next }
$1 == "md5" { md5[$2] = $3 " " $4 " " $5; next }
$1 == "large" { add("large " $2 " " $3, $5); largesizes[$2] = 1; next }
$1 == "rss" {
  if ($5 == "fail") { add("rss " $2 " " $3 " after", "fail"); add("rss " $2 " " $3 " peak", "fail"); add("rss " $2 " " $3 " growth", "fail") }
  else { add("rss " $2 " " $3 " after", $5 / 1024); add("rss " $2 " " $3 " peak", $6 / 1024); add("rss " $2 " " $3 " growth", ($6 - $5) / 1024) }
  rsssizes[$2] = 1; rssphases[$2 " " $3] = 1; next
}
$1 == "crowdmeta" { crowdmeta[$2] = $3; next }
$1 == "crowd" {
  add("crowd " $2 " " $3, $5)
  if (!(($2 " " $3) in crowdseen)) { crowdseen[$2 " " $3] = 1; crowdclients[$2] = crowdclients[$2] " " $3 }
  crowdsetups[$2] = 1; next
}
$1 == "crowdcpu" {
  add("crowd " $2 " " $3 " clientcpu", $5); add("crowd " $2 " " $3 " seedercpu", $6)
  add("crowd " $2 " " $3 " busy", $7); add("crowd " $2 " " $3 " softirq", $8); add("crowd " $2 " " $3 " seedersent", $9)
  next
}
$1 == "crowdlinks" {
  add("crowd " $2 " " $3 " tcp", $5 + $6); add("crowd " $2 " " $3 " utp", $7 + $8); add("crowd " $2 " " $3 " holepunched", $9)
  next
}
$1 == "crowdrtt" {
  # crowdrtt ROW CLIENT RUN DELAY_MS JITTER_MS REST_MEDIAN REST_MAX LOAD_MEDIAN LOAD_MAX LOAD_LOST
  k = "crowd " $2 " " $3
  if (!($2 in rttrow)) { rttrow[$2] = 1; rttorder[++nrtt] = $2 }
  if (!(k in rttseen)) { rttseen[k] = 1; rttclients[$2] = rttclients[$2] " " $3 }
  rttdelay[$2] = ($6 + 0 > 0) ? sprintf("%s±%s", $5, $6) : $5
  if ($7 != "-") add(k " rttrest", $7)
  if ($8 != "-") add(k " rttrestmax", $8)
  if ($9 != "-") add(k " rttload", $9)
  if ($10 != "-") add(k " rttloadmax", $10)
  add(k " rttlost", $11 + 0)
  next
}
$1 == "crowdlink" { add("crowd " $2 " " $3 " cafelink", $5); next }
$1 == "servermeta" { k = $2; had = (k in srvmeta); srvmeta[k] = had ? srvmeta[k] ", " $3 : $3; next }
$1 == "server" {
  # server N SERVER CLIENT RUN SECONDS BYTES CPU_S RSS_START RSS_MID RSS_END PEAK PEERS_MAX DONE BUSY
  k = "srv " $2 " " $3 " " $4
  if (!(k in srvseen)) { srvseen[k] = 1; srvrows[$2] = srvrows[$2] " " $3 "/" $4 }
  srvn[$2] = 1
  add(k, $6); add(k " done", $14); add(k " busy", $15)
  if ($6 != "fail" && $7 > 0) {
    gib = $7 / 1073741824
    add(k " rate", $7 / $6 / 1e6); add(k " cpugib", $8 / gib)
    srvcpu[k, $5] = $8 / gib
    add(k " rss0", $9 / 1024); add(k " rssmid", $10 / 1024); add(k " rssend", $11 / 1024); add(k " peak", $12 / 1024)
    if ($13 != "-") add(k " peers", $13)
  }
  next
}
$1 == "footprint" {
  if ($4 == "fail") { add("fp " $2 " fail", 1); next }
  add("fp " $2 " main_steady", $4 / 1024); add("fp " $2 " main_peak", $5 / 1024); add("fp " $2 " main_cpu", $6)
  add("fp " $2 " web_steady", $7 / 1024); add("fp " $2 " web_peak", $8 / 1024); add("fp " $2 " web_cpu", $9)
  add("fp " $2 " web_n", $10)
  next
}

END {
  label["quillfen"] = "Quillfen engine (program settings)"
  label["quillfen+md5"] = "  ... + the program MD5 check"
  label["quillfen-production-transport"] = "Quillfen engine, production transport"
  label["quillfen-tcp-only"] = "Quillfen engine, uTP off"
  label["quillfen-utp-proportional"] = "Quillfen engine, uTP proportional"
  label["quillfen-utp-first"] = "Quillfen engine, uTP tried first"
  label["quillfen-utp-incoming"] = "Quillfen engine, TCP out, uTP in"
  label["aria2"] = "aria2c 1.36 (defaults)"
  label["transmission"] = "transmission-cli 3.00 (defaults)"
  label["transmission-tcp-only"] = "transmission-cli 3.00, uTP off (2)"
  label["qbittorrent"] = "qbittorrent-nox 4.5 (defaults)"
  label["qbittorrent-tcp-only"] = "qbittorrent-nox 4.5 (uTP off)"
  size = meta["size"] + 0; rate = meta["rate_mbit"] + 0

  printf "Quillfen benchmarks: %s mode (swarm payload %d MiB, %s runs of each figure), %s,\n", meta["mode"], size / 1048576, meta["runs"], meta["date"]
  printf "%s cores, kernel %s, %s min. Figures: median [min-max] over the runs, seconds unless stated;\n", meta["cores"], meta["kernel"], meta["minutes"]
  printf "ratio = Quillfen median / reference median, both measured in this run.\n"
  if ("failed" in meta) printf "NOT FINISHED: %s\n", meta["failed"]

  shapes[1] = "loopback"; shapes[2] = "constrained"
  title["loopback"] = "1a Swarm download, loopback: 4 seeders 127.0.0.2-5 + opentracker, time to complete file"
  title["constrained"] = "1b Swarm download, one namespace per peer, veth + tbf 200 Mbit/s each end"
  for (s = 1; s <= 2; s++) {
    shape = shapes[s]
    printf "\n%s\n", title[shape]
    if (!(shape in clients)) { printf "   not measured\n"; continue }
    split(clients[shape], list, " ")
    best = ""; bestkey = ""
    delete seen
    for (i = 1; i in list; i++) {
      c = list[i]; if (c in seen) continue; seen[c] = 1; order[shape, ++norder[shape]] = c
      key = "swarm " shape " " c; stats(key)
      if (c !~ /^quillfen/ && count[key] > 0 && (best == "" || med[key] < best)) { best = med[key]; bestkey = c }
    }
    if (shape == "loopback") { order[shape, ++norder[shape]] = "transmission-loopback" }
    printf "   %-40s %-24s %8s %8s\n", "", "median [min-max]", "vs best", (shape == "constrained") ? "of link" : ""
    for (i = 1; i <= norder[shape]; i++) {
      c = order[shape, i]
      if (c == "transmission-loopback") {
        printf "   %-40s %s\n", "transmission-cli 3.00", "n/a: it ignores peers on 127.0.0.0/8 (1)"
        continue
      }
      key = "swarm " shape " " c
      ratio = (count[key] > 0 && best != "") ? sprintf("%.2fx", med[key] / best) : "-"
      link = (shape == "constrained" && count[key] > 0) ? sprintf("%.0f%%", 100 * size * 8 / med[key] / (rate * 1e6)) : ""
      printf "   %-40s %s %8s %8s%s\n", (c in label) ? label[c] : c, spread(key, "%.2f"), ratio, link, runs_note(key)
    }
    q = "swarm " shape " quillfen"
    p = "swarm " shape " quillfen-production-transport"
    if (count[q] > 0 && count[p] > 0) {
      # The sample build speaks TCP only: the production transport against TCP alone.
      if (shape == "constrained") {
        share = size * 8 / med[p] / (rate * 1e6)
        printf "   target production transport >= 95%% of the link: %.0f%%  %s\n", 100 * share, verdict(share >= 0.95)
      } else {
        r = med[p] / med[q]
        printf "   target production transport <= 1.10x TCP only: %.2fx  %s\n", r, verdict(r <= 1.1)
      }
    }
    if (count[q] > 0 && best != "") {
      r = med[q] / best
      if (shape == "constrained") {
        share = size * 8 / med[q] / (rate * 1e6)
        printf "   target <= 1.00x fastest other (%s) and >= 85%% of the link: %.2fx, %.0f%%  %s\n", label[bestkey], r, 100 * share, verdict(r <= 1.0 && share >= 0.85)
      } else {
        printf "   target <= 1.00x fastest other (%s): %.2fx  %s\n", label[bestkey], r, verdict(r <= 1.0)
      }
    }
  }

  printf "\n2  Check at start: complete 720,760,192-byte payload, no resume data, start to seeding\n"
  stats("recheck quillfen"); stats("recheck sha1sum")
  printf "   %-40s %s%s\n", "Quillfen engine", spread("recheck quillfen", "%.2f"), runs_note("recheck quillfen")
  printf "   %-40s %s\n", "sha1sum of the file (floor)", spread("recheck sha1sum", "%.2f")
  if (count["recheck quillfen"] && count["recheck sha1sum"]) {
    r = med["recheck quillfen"] / med["recheck sha1sum"]
    printf "   target <= 1.00x sha1sum: %.2fx  %s\n", r, verdict(r <= 1.0)
  }

  printf "\n3  Verification: MD5 of a 720,760,192-byte file, warm cache (bench/md5/digest-vs-md5sum.sh)\n"
  if (("digest" in md5) && ("md5sum" in md5)) {
    split(md5["digest"], d, " "); split(md5["md5sum"], m, " ")
    printf "   %-40s %8.3f [%.3f-%.3f]\n", "quillfen-publish digest", d[1], d[2], d[3]
    printf "   %-40s %8.3f [%.3f-%.3f]\n", "md5sum (floor)", m[1], m[2], m[3]
    r = d[1] / m[1]
    printf "   target <= 0.90x md5sum: %.2fx  %s\n", r, verdict(r <= 0.9)
  } else printf "   not measured\n"

  printf "\n4  Footprint: real program seeding idle for %s s (after its window and a warm-up), MiB and %% of one core\n", meta["idle"]
  if (!(("fp quillfen main_steady") in n) && !(("fp quillfen fail") in n)) printf "   not measured\n"
  else printf "   %-40s %-22s %-22s %s\n", "", "steady RSS", "peak RSS", "CPU %"
  split("quillfen without-news", variants, " ")
  for (i = 1; i <= 2; i++) {
    if (!(("fp " variants[i] " main_steady") in n)) continue
    f = variants[i]
    stats("fp " f " main_steady"); stats("fp " f " main_peak"); stats("fp " f " main_cpu")
    stats("fp " f " web_steady"); stats("fp " f " web_peak"); stats("fp " f " web_cpu"); stats("fp " f " web_n")
    name = (f == "quillfen") ? "quillfen (news page), its own process" : "quillfen without the news page"
    printf "   %-40s %s %s %s\n", name, spread("fp " f " main_steady", "%.0f"), spread("fp " f " main_peak", "%.0f"), spread("fp " f " main_cpu", "%.2f")
    if (f == "quillfen")
      printf "   %-40s %s %s %s\n", sprintf("  web engine processes (%d)", med["fp " f " web_n"]), spread("fp " f " web_steady", "%.0f"), spread("fp " f " web_peak", "%.0f"), spread("fp " f " web_cpu", "%.2f")
  }
  a = "fp quillfen main_steady"; b = "fp without-news main_steady"
  if (count[a] && count[b]) {
    r = med[a] / med[b]
    cpu = med["fp quillfen main_cpu"]; wcpu = med["fp quillfen web_cpu"]
    printf "   target CPU < 1%% of a core: program %.2f%%, web engine %.2f%%, together %.2f%%  %s\n", cpu, wcpu, cpu + wcpu, verdict(cpu + wcpu < 1)
    printf "   target steady RSS <= 1.5x without the news page (web engine processes apart): %.2fx  %s\n", r, verdict(r <= 1.5)
    printf "   (with the web engine processes counted in: %.2fx)\n", (med[a] + med["fp quillfen web_steady"]) / med[b]
  }

  printf "\n5  Start-up: launch to the window viewable on Xvfb (polled every 10 ms)\n"
  stats("startup quillfen"); stats("startup minimal"); stats("startup without-news")
  printf "   %-40s %s%s\n", "quillfen", spread("startup quillfen", "%.3f"), runs_note("startup quillfen")
  printf "   %-40s %s%s\n", "minimal Qt Widgets window (floor)", spread("startup minimal", "%.3f"), runs_note("startup minimal")
  if (count["startup without-news"])
    printf "   %-40s %s%s\n", "quillfen without the news page", spread("startup without-news", "%.3f"), runs_note("startup without-news")
  if (count["startup quillfen"] && count["startup minimal"]) {
    r = med["startup quillfen"] / med["startup minimal"]
    printf "   target <= 1.50x the minimal window: %.2fx  %s\n", r, verdict(r <= 1.5)
  }
  printf "\n6  Large payloads (bench/large/large.sh): engine harness, complete payload, start to seeding\n"
  printf "   (check), then the program MD5 (verify); a real file, warm cache\n"
  nl = sorted_keys(largesizes, lsz)
  if (nl == 0) printf "   not measured\n"
  for (i = 1; i <= nl; i++) {
    mb = lsz[i]
    for (w = 1; w <= 4; w++) {
      what = (w == 1) ? "check" : (w == 2) ? "verify" : (w == 3) ? "sha1sum" : "md5sum"
      key = "large " mb " " what; stats(key)
    }
    c = "large " mb " check"; vv = "large " mb " verify"; sh = "large " mb " sha1sum"; md = "large " mb " md5sum"
    printf "   %d MiB\n", mb
    printf "   %-40s %s%s\n", "  check (engine, to seeding)", spread(c, "%.2f"), runs_note(c)
    printf "   %-40s %s\n", "  sha1sum of the file", spread(sh, "%.2f")
    printf "   %-40s %s\n", "  verify (the program MD5)", spread(vv, "%.2f")
    printf "   %-40s %s\n", "  md5sum of the file", spread(md, "%.2f")
    if (count[c] && count[sh] && count[vv] && count[md]) {
      r1 = med[c] / med[sh]; r2 = med[vv] / med[md]; r3 = (med[c] + med[vv]) / (med[sh] + med[md])
      printf "     target check <= 1.00x sha1sum: %.2fx  %s\n", r1, verdict(r1 <= 1.0)
      printf "     target verify <= 0.90x md5sum: %.2fx  %s\n", r2, verdict(r2 <= 0.9)
      printf "     target check + verify <= 1.00x sha1sum + md5sum: %.2fx  %s\n", r3, verdict(r3 <= 1.0)
    }
  }

  printf "\n7  Memory: engine harness resident size (MiB) once the start-up check is over, peak over the run\n"
  printf "   (check or download, then the MD5 verification), growth = peak - after the check\n"
  nr = sorted_keys(rsssizes, rsz)
  if (nr == 0) printf "   not measured\n"
  else printf "   %-40s %-22s %-22s %s\n", "", "after the check", "peak", "growth"
  for (i = 1; i <= nr; i++) {
    for (ph = 1; ph <= 2; ph++) {
      phase = (ph == 1) ? "check" : "download"
      if (!((rsz[i] " " phase) in rssphases)) continue
      k = "rss " rsz[i] " " phase
      stats(k " after"); stats(k " peak"); stats(k " growth")
      printf "   %-40s %s %s %s%s\n", sprintf("%d MiB, %s + verify", rsz[i], phase), spread(k " after", "%.0f"), spread(k " peak", "%.0f"), spread(k " growth", "%.0f"), runs_note(k " peak")
      if (count[k " growth"]) printf "     target peak <= after the check + 64 MiB: +%.0f MiB  %s\n", med[k " growth"], verdict(hi[k " growth"] <= 64)
    }
  }

  if (!("peers" in crowdmeta)) printf "\n8  Flash crowd (bench/crowd/crowd.sh)\n   not measured\n"
  else {
  printf "\n8  Flash crowd (bench/crowd/crowd.sh): %d downloaders start together, each in a namespace of its own\n", crowdmeta["peers"]
  printf "   behind %s Mbit/s up and %s Mbit/s down (tbf); the %d MiB payload from one seeder (quillfen-publish seed)\n", crowdmeta["up_mbit"], crowdmeta["down_mbit"], crowdmeta["size"] / 1048576
  printf "   with %s Mbit/s up, opentracker; time until every downloader holds the whole file, done ones seeding on.\n", crowdmeta["seed_mbit"]
  printf "   bound = max(F/u_s, F/d, N*F/(u_s + N*u)), the least time any peer-assisted distribution needs (3)\n"
  nsetup = split("seeder seeder-plain seeder-super web web-super", setuporder, " ")
  setuplabel["seeder-plain"] = sprintf("one seeder showing every peer the whole payload (--offers 0), %s Mbit/s up", crowdmeta["seed_mbit"])
  setuplabel["seeder"] = sprintf("one seeder, %s Mbit/s up", crowdmeta["seed_mbit"])
  setuplabel["seeder-super"] = sprintf("one seeder super-seeding, %s Mbit/s up", crowdmeta["seed_mbit"])
  setuplabel["web"] = sprintf("the seeder + one web seed (nginx), %s + %s Mbit/s up", crowdmeta["seed_mbit"], crowdmeta["web_mbit"])
  setuplabel["web-super"] = sprintf("the seeder super-seeding + one web seed, %s + %s Mbit/s up", crowdmeta["seed_mbit"], crowdmeta["web_mbit"])
  label["aria2-crowd"] = "aria2c 1.36 (seeding on, no DHT, no LPD)"
  label["quillfen-crowd"] = "Quillfen engine, production transport"
  measured = 0
  for (si = 1; si <= nsetup; si++) {
    st = setuporder[si]
    if (!(st in crowdsetups)) continue
    measured = 1
    fbits = crowdmeta["size"] * 8; np = crowdmeta["peers"]
    us = (crowdmeta["seed_mbit"] + ((st ~ /^web/) ? crowdmeta["web_mbit"] : 0)) * 1e6
    bound = fbits / us
    if (fbits / (crowdmeta["down_mbit"] * 1e6) > bound) bound = fbits / (crowdmeta["down_mbit"] * 1e6)
    if (np * fbits / (us + np * crowdmeta["up_mbit"] * 1e6) > bound) bound = np * fbits / (us + np * crowdmeta["up_mbit"] * 1e6)
    printf "   %s: bound %.1f s (the same upload as a plain HTTP server: N*F/u_s = %.0f s)\n", setuplabel[st], bound, np * fbits / us
    printf "   %-40s %-24s %8s %12s %6s %10s\n", "", "median [min-max]", "x bound", "seeder sent", "CPU s", "busy"
    ncl = client_order(st, cl)
    for (ci = 1; ci <= ncl; ci++) {
      c = cl[ci]; key = "crowd " st " " c
      stats(key); stats(key " seedersent"); stats(key " clientcpu"); stats(key " busy"); stats(key " softirq")
      sent = count[key " seedersent"] ? sprintf("%.2f F", med[key " seedersent"] / crowdmeta["size"]) : "-"
      cpu = count[key " clientcpu"] ? sprintf("%.0f", med[key " clientcpu"]) : "-"
      busy = count[key " busy"] ? sprintf("%.0f%% (%.0f)", med[key " busy"], med[key " softirq"]) : "-"
      printf "   %-40s %s %8s %12s %6s %10s%s\n", ((c "-crowd") in label) ? label[c "-crowd"] : c, spread(key, "%.2f"), count[key] ? sprintf("%.2fx", med[key] / bound) : "-", sent, cpu, busy, runs_note(key)
    }
    q = "crowd " st " quillfen"; a = "crowd " st " aria2"
    if (count[q]) {
      r = med[q] / bound
      printf "   target Quillfen <= 1.30x bound: %.2fx  %s\n", r, verdict(r <= 1.3)
      if (count[a]) { r = med[q] / med[a]; printf "   target Quillfen faster than aria2c: %.2fx  %s\n", r, verdict(r < 1.0) }
    }
  }
  if (!measured) printf "   not measured\n"
  printf "   (seeder sent: what the seeder uploaded, in payloads F; CPU s: the downloaders'"'"' user + system time\n"
  printf "   together; busy: the share of all %s cores busy over the crowd, whoever'"'"'s work, with the network\n", meta["cores"] ? meta["cores"] : "the"
  printf "   interrupts'"'"' share in brackets.)\n"
  }

  # Players behind routers: each topology against the flat crowd of the same run.
  if (("peers" in crowdmeta) && ("nat" in crowdsetups || "mixed" in crowdsetups || "upnp" in crowdsetups || "bare" in crowdsetups || "cafe" in crowdsetups)) {
    fbits = crowdmeta["size"] * 8; np = crowdmeta["peers"]; us = crowdmeta["seed_mbit"] * 1e6
    flat = "crowd seeder quillfen"; stats(flat)
    printf "\n8b Players behind routers (bench/crowd/crowd.sh --topology): the crowd of row 8 (one seeder) with its downloaders\n"
    printf "   behind routers (nftables masquerade, no forwarded ports), Quillfen with the production profile'"'"'s whole session\n"
    printf "   (UPnP, NAT-PMP, local discovery); x flat = against the flat crowd of row 8 in this run (%s s)\n", count[flat] ? sprintf("%.2f", med[flat]) : "not measured"
    ntopo = split("nat mixed upnp bare cafe", toporder, " ")
    topolabel["nat"] = "every downloader behind its own router that drops unsolicited packets, no UPnP"
    topolabel["mixed"] = "4 downloaders reachable, 12 behind such routers"
    topolabel["upnp"] = "every downloader behind its own router with miniupnpd (UPnP, NAT-PMP)"
    topolabel["bare"] = "every downloader behind a bare masquerade (no filter)"
    topolabel["cafe"] = sprintf("a café: every downloader on one LAN behind one router, %s/%s Mbit/s shared", crowdmeta["down_mbit"], crowdmeta["up_mbit"])
    topotarget["nat"] = 1.25; topotarget["mixed"] = 1.15; topotarget["upnp"] = 1.15
    label["aria2-topo"] = "aria2c 1.36 (seeding on, no DHT"
    for (ti = 1; ti <= ntopo; ti++) {
      st = toporder[ti]
      if (!(st in crowdsetups)) continue
      # The café shares one link: its bound is one payload through the
      # narrower of the seeder'"'"'s upload and the café'"'"'s download.
      bound = fbits / us
      if (fbits / (crowdmeta["down_mbit"] * 1e6) > bound) bound = fbits / (crowdmeta["down_mbit"] * 1e6)
      if (st != "cafe" && np * fbits / (us + np * crowdmeta["up_mbit"] * 1e6) > bound) bound = np * fbits / (us + np * crowdmeta["up_mbit"] * 1e6)
      printf "   %s: bound %.1f s%s\n", topolabel[st], bound, (st == "cafe") ? " (F over the smaller of the seeder'"'"'s upload and the café'"'"'s download)" : ""
      printf "   %-40s %-24s %7s %8s %12s  %s\n", "", "median [min-max]", "x flat", "x bound", "seeder sent", (st == "cafe") ? "café link" : "peers got over uTP / hole-punched / TCP"
      ncl = client_order(st, cl)
      for (ci = 1; ci <= ncl; ci++) {
        c = cl[ci]; key = "crowd " st " " c
        stats(key); stats(key " seedersent"); stats(key " utp"); stats(key " holepunched"); stats(key " tcp"); stats(key " cafelink")
        sent = count[key " seedersent"] ? sprintf("%.2f F", med[key " seedersent"] / crowdmeta["size"]) : "-"
        if (st == "cafe") extra = count[key " cafelink"] ? sprintf("%.2f F", med[key " cafelink"] / crowdmeta["size"]) : "-"
        else extra = count[key " utp"] ? sprintf("%.1f / %.1f / %.1f F", med[key " utp"] / crowdmeta["size"], med[key " holepunched"] / crowdmeta["size"], med[key " tcp"] / crowdmeta["size"]) : "-"
        cflat = "crowd seeder " c; stats(cflat)
        xf = (count[key] && count[cflat]) ? sprintf("%.2fx", med[key] / med[cflat]) : "-"
        printf "   %-40s %s %7s %8s %12s  %s%s\n", (c == "quillfen") ? "Quillfen engine, production session" : label[c "-topo"] (st == "cafe" ? ", LPD)" : ", no LPD)"), spread(key, "%.2f"), xf, count[key] ? sprintf("%.2fx", med[key] / bound) : "-", sent, extra, runs_note(key)
      }
      q = "crowd " st " quillfen"; a = "crowd " st " aria2"
      if (count[q] && (st in topotarget) && count[flat]) { r = med[q] / med[flat]; printf "   target Quillfen <= %.2fx flat: %.2fx  %s\n", topotarget[st], r, verdict(r <= topotarget[st]) }
      if (count[q] && st == "cafe") {
        r = med[q] / bound; printf "   target last machine <= 1.50x the café'"'"'s bound: %.2fx  %s\n", r, verdict(r <= 1.5)
        if (count[q " cafelink"]) { r = med[q " cafelink"] / crowdmeta["size"]; printf "   target café link <= 1.10 F: %.2f F  %s\n", r, verdict(r <= 1.1) }
        if (count[a]) { r = med[q] / med[a]; printf "   target no later than aria2c with LPD: %.2fx  %s\n", r, verdict(r <= 1.0) }
      }
    }
    printf "   (peers got: the payload the downloaders received, in payloads F, over uTP and TCP connections, and\n"
    printf "   the part of it over connections the library marks hole-punched, from the harness'"'"'s count.)\n"
  }

  # Carrier NAT with and without IPv6 beside it, and loss: a series of its
  # own (its own crowd size), each row against the flat crowd of the series.
  if ("v6/peers" in crowdmeta) {
    fbits = crowdmeta["v6/size"] * 8; np = crowdmeta["v6/peers"]; us = crowdmeta["v6/seed_mbit"] * 1e6
    bound = fbits / us
    if (fbits / (crowdmeta["v6/down_mbit"] * 1e6) > bound) bound = fbits / (crowdmeta["v6/down_mbit"] * 1e6)
    if (np * fbits / (us + np * crowdmeta["v6/up_mbit"] * 1e6) > bound) bound = np * fbits / (us + np * crowdmeta["v6/up_mbit"] * 1e6)
    printf "\n8c Carrier NAT, IPv6 and loss (bench/crowd/crowd.sh --series v6 --topology \"flat sym dual v6open flat:0.5 dual:0.5\"):\n"
    printf "   %d downloaders, the %d MiB payload, one seeder, links as in row 8; the topologies take turns crowd by crowd.\n", np, crowdmeta["v6/size"] / 1048576
    printf "   bound %.1f s (plain server: N*F/u_s = %.0f s); x flat = against the flat crowd of this series, same client;\n", bound, np * fbits / us
    printf "   with loss: x same = against the same topology without loss. Tracker: bittorrent-tracker (both families)\n"
    printf "   where IPv6 is in play, opentracker elsewhere.\n"
    nv6 = split("seeder sym dual v6open seeder-loss0.5 dual-loss0.5", v6order, " ")
    v6label["seeder"] = "flat: every downloader on the bridge, the program settings"
    v6label["sym"] = "sym: carrier NAT, a fresh random port per flow"
    v6label["dual"] = "dual: sym + IPv6 behind a stateful firewall"
    v6label["v6open"] = "v6open: sym + IPv6 without a firewall"
    v6label["seeder-loss0.5"] = "flat, 0.5 % loss on every downloader'"'"'s link"
    v6label["dual-loss0.5"] = "dual, 0.5 % loss on every downloader'"'"'s link"
    v6target["dual"] = 1.15; v6target["v6open"] = 1.10
    label["quillfen-v6"] = "Quillfen engine, production session"
    label["aria2-v6"] = "aria2c 1.36 (IPv6 on, no DHT, no LPD)"
    for (ti = 1; ti <= nv6; ti++) {
      st = v6order[ti]; row = "v6/" st
      if (!(row in crowdsetups)) continue
      base = (st ~ /-loss/) ? "v6/" substr(st, 1, index(st, "-loss") - 1) : "v6/seeder"
      printf "   %s\n", v6label[st]
      printf "   %-40s %-24s %7s %8s %12s  %s\n", "", "median [min-max]", (st ~ /-loss/) ? "x same" : "x flat", "x bound", "seeder sent", "peers got over uTP / hole-punched / TCP"
      ncl = client_order(row, cl)
      for (ci = 1; ci <= ncl; ci++) {
        c = cl[ci]; key = "crowd " row " " c; ref = "crowd " base " " c
        stats(key); stats(ref); stats(key " seedersent"); stats(key " utp"); stats(key " holepunched"); stats(key " tcp")
        sent = count[key " seedersent"] ? sprintf("%.2f F", med[key " seedersent"] / crowdmeta["v6/size"]) : "-"
        extra = count[key " utp"] ? sprintf("%.1f / %.1f / %.1f F", med[key " utp"] / crowdmeta["v6/size"], med[key " holepunched"] / crowdmeta["v6/size"], med[key " tcp"] / crowdmeta["v6/size"]) : "-"
        xr = (count[key] && count[ref] && row != base) ? sprintf("%.2fx", med[key] / med[ref]) : ""
        printf "   %-40s %s %7s %8s %12s  %s%s\n", ((c "-v6") in label) ? label[c "-v6"] : c, spread(key, "%.2f"), xr, count[key] ? sprintf("%.2fx", med[key] / bound) : "-", sent, extra, runs_note(key)
      }
      q = "crowd " row " quillfen"; qb = "crowd " base " quillfen"
      if (count[q] && count[qb] && (st in v6target)) { r = med[q] / med[qb]; printf "   target Quillfen <= %.2fx flat: %.2fx  %s\n", v6target[st], r, verdict(r <= v6target[st]) }
      if (count[q] && count[qb] && st ~ /-loss/) { r = med[q] / med[qb]; printf "   target Quillfen <= 1.10x without loss: %.2fx  %s\n", r, verdict(r <= 1.1) }
    }
  }

  # What the seed server sends: crowds of 8 and 16 (series s8 and s16),
  # the seeder showing each peer a few pieces at a time against the same
  # seeder showing the whole payload, both clients.
  nsd = split("s8 s16", sdorder, " ")
  sdshown = 0
  for (sdi = 1; sdi <= nsd; sdi++) {
    sr = sdorder[sdi]
    if (!((sr "/peers") in crowdmeta)) continue
    fbits = crowdmeta[sr "/size"] * 8; np = crowdmeta[sr "/peers"]; us = crowdmeta[sr "/seed_mbit"] * 1e6
    bound = fbits / us
    if (fbits / (crowdmeta[sr "/down_mbit"] * 1e6) > bound) bound = fbits / (crowdmeta[sr "/down_mbit"] * 1e6)
    if (np * fbits / (us + np * crowdmeta[sr "/up_mbit"] * 1e6) > bound) bound = np * fbits / (us + np * crowdmeta[sr "/up_mbit"] * 1e6)
    if (!sdshown) {
      printf "\n8d What the seed server sends (bench/crowd/crowd.sh --series s8|s16 --setups \"seeder seeder-plain\"): the crowd of\n"
      printf "   row 8 with 8 and 16 downloaders and a 64 MiB payload; the seeder shows each peer a few pieces at a time\n"
      printf "   (the default, --offers 1) or the whole payload (--offers 0), crowd by crowd in turn.\n"
      sdshown = 1
    }
    printf "   %d downloaders, %d MiB: bound %.1f s\n", np, crowdmeta[sr "/size"] / 1048576, bound
    printf "   %-48s %-24s %8s %12s\n", "", "median [min-max]", "x bound", "seeder sent"
    sdlabel["seeder"] = "a few pieces at a time"; sdlabel["seeder-plain"] = "the whole payload"
    label["quillfen-sd"] = "Quillfen engine"; label["aria2-sd"] = "aria2c 1.36"
    for (sti = 1; sti <= 2; sti++) {
      st = (sti == 1) ? "seeder" : "seeder-plain"; row = sr "/" st
      if (!(row in crowdsetups)) continue
      ncl = client_order(row, cl)
      for (ci = 1; ci <= ncl; ci++) {
        c = cl[ci]; key = "crowd " row " " c
        stats(key); stats(key " seedersent")
        sent = count[key " seedersent"] ? sprintf("%.2f F", med[key " seedersent"] / crowdmeta[sr "/size"]) : "-"
        printf "   %-48s %s %8s %12s%s\n", sprintf("%s, %s", sdlabel[st], ((c "-sd") in label) ? label[c "-sd"] : c), spread(key, "%.2f"), count[key] ? sprintf("%.2fx", med[key] / bound) : "-", sent, runs_note(key)
      }
    }
    q = "crowd " sr "/seeder quillfen"; a = "crowd " sr "/seeder aria2"
    if (count[q]) {
      r = hi[q " seedersent"] / crowdmeta[sr "/size"]; printf "   target seeder sends <= 1.5 F to Quillfen players (worst run): %.2f F  %s\n", r, verdict(r <= 1.5)
      r = med[q] / bound; printf "   target Quillfen <= 1.30x bound: %.2fx  %s\n", r, verdict(r <= 1.3)
      if (count[a]) { r = med[q] / med[a]; printf "   target Quillfen not behind aria2c with the same seeder: %.2fx  %s\n", r, verdict(r <= 1.0) }
    }
  }
  if (sdshown) printf "   (aria2c does not understand lt_donthave, so it is shown the whole payload by either seeder.)\n"

  # The round trips every crowd measured, and the crowds with a delay on
  # their links against the same rows without one.
  if (nrtt) {
    printf "\n8e Round trips and delay (bench/crowd/crowd.sh --delay MS[:JITTER]: every internet link delayed MS ms each way,\n"
    printf "   JITTER either side): ping from downloader 1 to the seeder, across two delayed links as between two players, in ms,\n"
    printf "   at rest (10 pings before the crowd) and during the crowd (one every 0.5 s): median of the runs'"'"' medians / the\n"
    printf "   largest maximum; late: pings unanswered within 0.5 s, all runs. x no delay = against the same row without delay.\n"
    printf "   %-36s %-24s %10s %7s %15s %15s %5s\n", "", "median [min-max]", "x no delay", "ms/way", "RTT at rest", "RTT in crowd", "late"
    for (ri = 1; ri <= nrtt; ri++) {
      row = rttorder[ri]; base = row
      sub(/-delay[0-9.]+(j[0-9.]+)?/, "", base)
      ncl = client_order_rtt(row, cl)
      for (ci = 1; ci <= ncl; ci++) {
        c = cl[ci]; key = "crowd " row " " c; ref = "crowd " base " " c
        stats(key); stats(ref); stats(key " rttrest"); stats(key " rttrestmax"); stats(key " rttload"); stats(key " rttloadmax")
        lost = 0; for (i = 1; i <= n[key " rttlost"]; i++) lost += v[key " rttlost", i]
        xr = (row != base && count[key] && count[ref]) ? sprintf("%.2fx", med[key] / med[ref]) : ""
        rest = count[key " rttrest"] ? sprintf("%.1f / %.1f", med[key " rttrest"], hi[key " rttrestmax"]) : "-"
        load = count[key " rttload"] ? sprintf("%.1f / %.1f", med[key " rttload"], hi[key " rttloadmax"]) : "-"
        printf "   %-36s %-24s %10s %7s %15s %15s %5d%s\n", row " " c, spread(key, "%.2f"), xr, rttdelay[row], rest, load, lost, runs_note(key)
      }
    }
  }

  if (length(srvn)) {
    printf "\n9  One seed server, many downloaders (bench/server/server.sh): N downloaders start together on one loopback\n"
    printf "   (no rate limit) and fetch the %d MiB payload from one server, uploading nothing to each other; in the\n", srvmeta["size"] / 1048576
    printf "   same run the same N fetch it over HTTP from nginx (sendfile, one process). Figures of the server process alone.\n"
    printf "   machine load (1/5/15 min) before: %s, after: %s\n", srvmeta["load_before"], srvmeta["load_after"]
    nn = sorted_keys(srvn, ns)
    srvlabel["nginx/http"] = "nginx 1.22, aria2c over HTTP"
    for (ni = 1; ni <= nn; ni++) {
      N = ns[ni]
      printf "   %d downloaders\n", N
      printf "   %-34s %-22s %-22s %-23s %7s %-17s %5s %5s %5s\n", "", "seconds", "server sends MB/s", "CPU s per GiB sent", "x nginx", "RSS MiB start/mid/end", "peers", "done", "busy"
      nr = split(srvrows[N], rows, " ")
      for (ri = 1; ri <= nr; ri++) {
        split(rows[ri], parts, "/"); k = "srv " N " " parts[1] " " parts[2]
        stats(k); stats(k " rate"); stats(k " cpugib"); stats(k " rss0"); stats(k " rssmid"); stats(k " rssend"); stats(k " peers"); stats(k " done"); stats(k " busy")
        # CPU per GiB against nginx of the same run, the median of the runs'"'"' ratios
        delete rr; c = 0
        for (run = 1; run <= 50; run++) if (((k, run) in srvcpu) && (("srv " N " nginx http", run) in srvcpu) && srvcpu["srv " N " nginx http", run] > 0) rr[++c] = srvcpu[k, run] / srvcpu["srv " N " nginx http", run]
        sort_up(rr, c)
        xr = c ? ((c % 2) ? rr[(c + 1) / 2] : (rr[c / 2] + rr[c / 2 + 1]) / 2) : ""
        if (parts[1] != "nginx" && xr != "") {
          nv++; vname[nv] = sprintf("%s, %s", parts[1], parts[2]); vx[nv] = xr
          vgrow[nv] = hi[k " rssend"] - lo[k " rssmid"]; vserved[nv] = (count[k " done"] && lo[k " done"] == N && !fails[k])
        }
        name = (rows[ri] in srvlabel) ? srvlabel[rows[ri]] : sprintf("%s, %s", parts[1], parts[2] == "aria2" ? "aria2c (BitTorrent)" : "Quillfen harness")
        printf "   %-34s %-22s %-22s %-23s %7s %-17s %5s %5s %4s%%%s\n", name, spread(k, "%.1f"), spread(k " rate", "%.0f"), spread(k " cpugib", "%.2f"),
          (parts[1] == "nginx" || xr == "") ? "" : sprintf("%.2fx", xr),
          count[k " rss0"] ? sprintf("%.0f/%.0f/%.0f", med[k " rss0"], med[k " rssmid"], med[k " rssend"]) : "-",
          count[k " peers"] ? sprintf("%d", hi[k " peers"]) : "-", count[k " done"] ? sprintf("%d", lo[k " done"]) : "-",
          count[k " busy"] ? sprintf("%.0f", med[k " busy"]) : "-", runs_note(k)
      }
      for (vi = 1; vi <= nv; vi++) {
        printf "   target %s: CPU per GiB <= 3x nginx'"'"'s: %.2fx  %s; all %d served: %s; resident size flat from the\n", vname[vi], vx[vi], verdict(vx[vi] <= 3), N, verdict(vserved[vi])
        printf "     middle of the crowd to its end (at most +8 MiB, largest end against smallest middle): %+.1f MiB  %s\n", vgrow[vi], verdict(vgrow[vi] <= 8)
      }
      nv = 0
    }
    printf "   (x nginx: the seeder'"'"'s CPU per GiB over nginx'"'"'s in the same run, median of the runs; peers: the most the\n"
    printf "   seeder held at once; done: downloaders with the whole, right file in the worst run; busy: all cores, anyone'"'"'s work.)\n"
  }

  printf "\n(1) Transmission treats loopback addresses as invalid peers and never connects to them.\n"
  printf "(2) On the 200 Mbit/s link Transmission runs with uTP off: with its default uTP on it connects\n"
  printf "    to our seeders over uTP and never receives a byte (3.00 does not fall back to TCP).\n"
  printf "(3) F payload bits, u_s the seeds'"'"' upload, d and u each downloader'"'"'s down- and upload, N downloaders;\n"
  printf "    the rates are the links'"'"' (tbf counts IP and Ethernet headers, about 4%% of a full packet).\n"
}' "$1"
