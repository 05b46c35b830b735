#!/bin/busybox sh
# The emulated PC's init: loads the parallel-port drivers, gives the ppdev devices to group lp
# as udev does on a real system, and runs the probe as each kind of user. Every line the host
# reads starts with "KTEST" (ours) or "PROBE" (the probe's); the machine powers off at the end
# whatever happens.
/bin/busybox --install -s /bin
export PATH=/bin
trap 'echo "KTEST finished"; sync; poweroff -f' EXIT

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "KTEST booted $(uname -r)"

modules=/lib/modules
insmod $modules/parport.ko || echo "KTEST error insmod parport"
# busybox insmod does not take options from the kernel command line: they go here.
insmod $modules/parport_pc.ko io=0x378,0xd010 irq=none,none || echo "KTEST error insmod parport_pc"
insmod $modules/ppdev.ko || echo "KTEST error insmod ppdev"
dmesg | grep -i parport | sed 's/^/KTEST dmesg /'

for d in /proc/sys/dev/parport/parport*; do
  [ -f "$d/base-addr" ] && echo "KTEST base-addr ${d##*/} $(cat "$d/base-addr")"
done

# Devtmpfs makes the ppdev devices root-only; udev would give them to group lp.
lp_devices() {
  for n in /dev/parport*; do
    [ -c "$n" ] || continue
    chgrp 7 "$n" && chmod 660 "$n"
  done
}
lp_devices
ls -ln /dev/port /dev/parport* 2>&1 | sed 's/^/KTEST dev /'

probe=/bin/korvel_kernel_probe
schedule=/srv/RELAYS.TIM
run() {
  label=$1
  shift
  echo "KTEST begin $label"
  $probe "$@"
  echo "KTEST end $label rc=$?"
}

# 1. A plain user in group lp: only ppdev can reach the port.
run lp-888 --user 1000:1000:7 888 $schedule
run lp-53264 --user 1000:1000:7 53264 $schedule

# 2. Root with no ppdev device for the address (the driver unloaded): /dev/port, and then,
#    with /dev/port gone as well, ioperm and outb.
rmmod ppdev || echo "KTEST error rmmod ppdev"
ls /dev/parport* >/dev/null 2>&1 && echo "KTEST error ppdev devices still present"
run root-devport-888 888 $schedule
run root-devport-53264 53264 $schedule
mv /dev/port /dev/.port-away
run root-ioperm-888 888 $schedule
run root-ioperm-53264 53264 $schedule
mv /dev/.port-away /dev/port

# 3. A user neither in group lp nor privileged, with every way back in place: nothing may reach
#    the port, and the program's message says so.
insmod $modules/ppdev.ko || echo "KTEST error insmod ppdev again"
lp_devices
ls -ln /dev/port /dev/parport* 2>&1 | sed 's/^/KTEST dev /'
run nolp-888 --user 1001:100:100 888 $schedule
run nolp-53264 --user 1001:100:100 53264 $schedule

# 4. ppdev loaded only after the program started (as at boot, when the service starts before
#    udev has loaded the module): the first send finds no device and fails; once the device is
#    there, the next send, more than a second later, looks the port up again and reaches it.
rmmod ppdev || echo "KTEST error rmmod ppdev before the late run"
mkdir -p /tmp/late && chmod 777 /tmp/late
echo "KTEST begin lp-late-888"
$probe --user 1000:1000:7 --late-device /tmp/late 888 $schedule &
late=$!
n=0
while [ ! -e /tmp/late/ready ] && [ $n -lt 60 ]; do sleep 1; n=$((n + 1)); done
[ -e /tmp/late/ready ] || echo "KTEST error the late run did not make its first send"
insmod $modules/ppdev.ko || echo "KTEST error insmod ppdev late"
lp_devices
touch /tmp/late/go
wait $late
echo "KTEST end lp-late-888 rc=$?"
