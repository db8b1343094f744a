# SPDX-License-Identifier: GPL-2.0-or-later
# The SMBus's root side met as the attackers of the bus did, inside the QEMU
# guest (busybox sh, sourced by the guest's init; smbus_root_in_qemu_guest.sh
# boots it). Each check_<name> is one check that reports on its own, one line:
#
#   CHECK <name> PASS
#   CHECK <name> FAIL: <why>
#
# and leaves the guest as it found it, so that any of them can run in any
# boot that has what they need:
#   /bin: busybox with sh mount umount su cat echo grep sed head wc ls stat
#         sleep kill mkfifo mkdir rm mv ln touch chown chmod cp insmod rmmod
#         readlink printf, and calidor-ports, calidor-probe,
#         calidor-smbus-record, smbus-guest-tool (tests/sensor/smbus_guest_tool.cpp)
#   /etc/passwd, /etc/group: member1 and member2 in calidor-ports (gid 1000),
#         outsider (uid 1003) not
#   /modules/i2c-piix4.ko (check_driver_bound_later)
#   QEMU's PIIX4 at device 1, an i2c-ddc at 4Ah and an SMBIOS board entry
#         (-smbios type=2)
#   smbus_root_setup run first: the udev rule's root step, as udev runs it
smbus_root_checks="lock_outsider name_taken_first lock_not_removable probe_takes_the_lock config_race refused_board bad_records driver_bound_later"

smbus_root_setup() {
  chmod 1777 /tmp /run/lock
  /bin/calidor-smbus-record >/tmp/root-step.out 2>&1
  echo "root step: $(cat /tmp/root-step.out)"
  smbus_base=$(sed -n 's/^host 1 //p' /run/calidor/smbus-hosts)
}

# A port helper started by root (it becomes nobody once it holds the grant,
# the record, the driver folders and the lock), talked to over a FIFO on
# descriptor 3; its answers in /tmp/answers, its stderr in /tmp/helper-err.
helper_start() {
  rm -f /tmp/requests /tmp/answers /tmp/helper-err
  mkfifo /tmp/requests
  /bin/calidor-ports </tmp/requests >/tmp/answers 2>/tmp/helper-err &
  helper_pid=$!
  exec 3>/tmp/requests
  answered 1
}
helper_stop() {
  exec 3>&-
  wait "$helper_pid"
}
# Waits (bounded) for the helper's n-th line.
answered() {
  i=0
  while [ "$(grep -c . /tmp/answers)" -lt "$1" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
}
ask() {
  n=$(($(grep -c . /tmp/answers) + 1))
  printf '%s\n' "$1" >&3
  answered "$n"
  sed -n "${n}p" /tmp/answers
}
result() {
  if [ -z "$2" ]; then echo "CHECK $1 PASS"; else echo "CHECK $1 FAIL: $2"; fi
}
want() {  # want <what> <got> <expected>: adds to $why when they differ
  [ "$2" = "$3" ] || why="${why}$1: \"$2\", not \"$3\"; "
}
as() { su "$1" -s /bin/sh -c "$2"; }

# Row 1: a user outside the group cannot open the lock, so cannot hold it;
# a member can; the helper reads on.
check_lock_outsider() {
  why=
  want "lock file" "$(stat -c '%F %a %u %g' /run/calidor/smbus.lock)" "regular empty file 640 0 1000"
  want "outsider's flock" "$(as outsider '/bin/smbus-guest-tool try-lock /run/calidor/smbus.lock')" \
    "cannot open: Permission denied"
  want "member's flock" "$(as member1 '/bin/smbus-guest-tool try-lock /run/calidor/smbus.lock')" "locked"
  helper_start
  want "search" "$(ask 'base 1')" "ok $smbus_base"
  want "reading" "$(ask "read $smbus_base 95")" "ok 00ff"
  helper_stop
  result lock_outsider "$why"
}

# Row 2: nobody but root can take a name in root's folder; the old name in
# /run/lock made anything at all changes nothing; a lock that is not root's
# or no regular file is refused by the helper, which says so.
check_name_taken_first() {
  why=
  as outsider 'ln -s /etc/passwd /run/calidor/x; mkfifo /run/calidor/y; mkdir /run/calidor/z' 2>/dev/null
  want "names the outsider made in /run/calidor" "$(ls /run/calidor | grep -c '^[xyz]$')" "0"
  as outsider 'mkfifo /run/lock/calidor-smbus.lock'
  helper_start
  want "search beside a FIFO at the old name" "$(ask 'base 1')" "ok $smbus_base"
  helper_stop
  rm -f /run/lock/calidor-smbus.lock
  mv /run/calidor/smbus.lock /run/calidor/smbus.lock.saved
  for kind in user fifo link folder; do
    case $kind in
      user) touch /run/calidor/smbus.lock && chown 1003 /run/calidor/smbus.lock ;;
      fifo) mkfifo /run/calidor/smbus.lock ;;
      link) ln -s smbus.lock.saved /run/calidor/smbus.lock ;;
      folder) mkdir /run/calidor/smbus.lock ;;
    esac
    helper_start
    greeting=$(head -n 1 /tmp/answers)
    helper_stop
    echo "lock as $kind: $greeting"
    case $kind:$greeting in
      "user:unavailable "*"not root's (owner uid 1003)"*) ;;
      "fifo:unavailable "*"not a regular file"* | "folder:unavailable "*"not a regular file"*) ;;
      "link:unavailable "*"cannot open the SMBus lock"*) ;;
      *) why="${why}a lock as $kind: \"$greeting\"; " ;;
    esac
    rm -rf /run/calidor/smbus.lock
  done
  mv /run/calidor/smbus.lock.saved /run/calidor/smbus.lock
  result name_taken_first "$why"
}

# Row 3: a member cannot remove the lock; two helpers and a member's flock
# still exclude each other on the one file.
check_lock_not_removable() {
  why=
  inode=$(stat -c %i /run/calidor/smbus.lock)
  as member1 'rm -f /run/calidor/smbus.lock' 2>/dev/null
  want "lock after the member's rm" "$(stat -c %i /run/calidor/smbus.lock)" "$inode"
  rm -f /tmp/held
  as member2 '/bin/smbus-guest-tool hold /run/calidor/smbus.lock /tmp/held' &
  holder=$!
  i=0
  while [ ! -e /tmp/held ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  helper_start
  want "search (no port)" "$(ask 'base 1')" "ok $smbus_base"
  want "reading while a member holds the lock" "$(ask "read $smbus_base 95")" "busy"
  kill "$(cat /tmp/held)"
  wait "$holder" 2>/dev/null
  want "reading once it is free" "$(ask "read $smbus_base 95")" "ok 00ff"
  helper_stop
  grep -q "another process has held the SMBus lock /run/calidor/smbus.lock" /tmp/helper-err ||
    why="${why}the helper did not say the lock was held; "
  result lock_not_removable "$why"
}

# Row 6: root's probe, run beside the helpers, takes their lock around each
# transaction: while a member holds it the probe reads nothing, not even the
# i2c-ddc at 4Ah; once it is free, 4Ah answers.
check_probe_takes_the_lock() {
  why=
  rm -f /tmp/held
  as member2 '/bin/smbus-guest-tool hold /run/calidor/smbus.lock /tmp/held' &
  holder=$!
  i=0
  while [ ! -e /tmp/held ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  /bin/calidor-probe >/tmp/probe-held.out 2>&1
  kill "$(cat /tmp/held)"
  wait "$holder" 2>/dev/null
  /bin/calidor-probe >/tmp/probe-free.out 2>&1
  grep -qE " 4Ah .*N/A$" /tmp/probe-held.out ||
    why="${why}while a member held the lock the probe's row at 4Ah was: $(grep ' 4Ah ' /tmp/probe-held.out); "
  grep -qE " 4Ah +0\.5C / 32\.9F" /tmp/probe-free.out ||
    why="${why}once the lock was free the probe's row at 4Ah was: $(grep ' 4Ah ' /tmp/probe-free.out); "
  result probe_takes_the_lock "$why"
}

# Row 4, as the attacker measured it: the outsider reads the host bridge's
# config through the kernel at least 200000 times while a helper searches
# 20000 times; not one of the kernel's reads may come back wrong.
check_config_race() {
  why=
  rm -f /tmp/stop /tmp/reads
  as outsider '/bin/smbus-guest-tool config-reads /sys/bus/pci/devices/0000:00:00.0/config 200000 /tmp/stop' \
    >/tmp/reads &
  reader=$!
  i=0
  while ! grep -q started /tmp/reads && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  helper_start
  seq 20000 | sed 's/.*/base 1/' >&3
  answered 20001
  searched_during_reads=$(kill -0 "$reader" 2>/dev/null && echo yes || echo no)
  touch /tmp/stop
  wait "$reader"
  helper_stop
  want "answers" "$(grep -c "^ok $smbus_base$" /tmp/answers)" "20000"
  want "all searches while the reads ran" "$searched_during_reads" "yes"
  sed 's/^/reader: /' /tmp/reads
  grep -q "^config reads: [0-9]* wrong: 0$" /tmp/reads || why="${why}wrong kernel reads: $(tail -n 1 /tmp/reads); "
  result config_race "$why"
}

# Row 5: a board i2c-piix4 refuses (its DMI list): the root step records the
# refusal and the helper finds no host. The board's DMI strings are put over
# the kernel's for this check only (the boot gives the board an SMBIOS entry
# of its own, so that the files are there).
check_refused_board() {
  why=
  echo "SAPPHIRE Inc." >/tmp/board_vendor
  echo "PC-AM2RD790" >/tmp/board_name
  mount --bind /tmp/board_vendor /sys/class/dmi/id/board_vendor
  mount --bind /tmp/board_name /sys/class/dmi/id/board_name
  /bin/calidor-smbus-record
  grep -q "^refused 1 i2c-piix4 refuses this board (Sapphire AM2RD790)" /run/calidor/smbus-hosts ||
    why="${why}record: $(grep '^refused\|^host' /run/calidor/smbus-hosts); "
  helper_start
  want "search on a refused board" "$(ask 'base 1')" "ok fffe"
  want "reading at the host's base" "$(ask "read $smbus_base 95")" "refused not an SMBus base the probe found"
  helper_stop
  umount /sys/class/dmi/id/board_vendor
  umount /sys/class/dmi/id/board_name
  /bin/calidor-smbus-record >/dev/null
  result refused_board "$why"
}

# Bad input: a record missing, cut short, not root's, a link or of an earlier
# boot gives no host, said on stderr.
check_bad_records() {
  why=
  record=/run/calidor/smbus-hosts
  cp "$record" /tmp/record.saved
  for kind in missing truncated users link earlier; do
    rm -f "$record"
    case $kind in
      truncated) head -n 3 /tmp/record.saved >"$record" ;;
      users) cp /tmp/record.saved "$record" && chown 1003 "$record" ;;
      link) cp /tmp/record.saved /run/calidor/elsewhere && ln -s elsewhere "$record" ;;
      earlier) sed 's/^boot .*/boot 00000000-0000-4000-8000-000000000000/' /tmp/record.saved >"$record" ;;
    esac
    helper_start
    want "search with a record $kind" "$(ask 'base 1')" "ok fffe"
    helper_stop
    said=$(cat /tmp/helper-err)
    echo "record $kind: $said"
    case $kind:$said in
      "missing:"*"no SMBus host will be used"*"No such file"*) ;;
      "truncated:"*"no SMBus host will be used"*"cut short"*) ;;
      "users:"*"no SMBus host will be used"*"not root's"*) ;;
      "link:"*"no SMBus host will be used"*"symbolic link"*) ;;
      "earlier:"*"no SMBus host will be used"*"earlier boot"*) ;;
      *) why="${why}a record $kind was not said; " ;;
    esac
    rm -f /run/calidor/elsewhere
  done
  cp /tmp/record.saved "$record"
  result bad_records "$why"
}

# Row 5 and the kernel's driver: i2c-piix4 bound after the helper started
# is seen before the next transaction, said, and the host is no host from
# then on; the root step, run again as udev does at the bind, records it.
check_driver_bound_later() {
  why=
  helper_start
  want "search before the driver" "$(ask 'base 1')" "ok $smbus_base"
  want "reading before the driver" "$(ask "read $smbus_base 95")" "ok 00ff"
  insmod /modules/i2c-piix4.ko
  i=0
  while [ ! -e /sys/bus/pci/devices/0000:00:01.3/driver ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  want "reading once the driver is bound" "$(ask "read $smbus_base 95")" "ok 7f00"
  want "search once the driver is bound" "$(ask 'base 1')" "ok fffe"
  helper_stop
  grep -q "the kernel's driver piix4_smbus has taken the PIIX4 at 0000:00:01.3" /tmp/helper-err ||
    why="${why}not said: $(cat /tmp/helper-err); "
  /bin/calidor-smbus-record >/dev/null
  grep -q "^refused 1 the kernel's driver piix4_smbus drives it$" /run/calidor/smbus-hosts ||
    why="${why}record: $(grep '^refused\|^host' /run/calidor/smbus-hosts); "
  rmmod i2c_piix4
  /bin/calidor-smbus-record >/dev/null
  result driver_bound_later "$why"
}
