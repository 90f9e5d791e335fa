#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A slow share for the tests: a FUSE passthrough of SOURCE at MOUNTPOINT that adds a set
# latency to every file-system call, and that can be paused, as a NAS over Wi-Fi, an sshfs mount
# or a disk that spins down.
#
#   slow_share.py SOURCE MOUNTPOINT LATENCY_MS
#
# Commands on standard input, one a line: "latency MS"; "calls": one line "OP PATH COUNT" for
# every kind of call the share has had for each path (getattr, opendir, readdir, open, read...);
# "pause": the server stops (SIGSTOP to itself, once the calls under way have been answered at
# once), so that calls wait in the kernel unanswered, as with a file server that went away;
# SIGCONT from the test resumes it. It prints "ready" once mounted and "ok" after each command
# (before it stops). The test unmounts it (fusermount -u -z) and ends it; the end of standard
# input also ends it. With SLOW_SHARE_LOG set, every call goes to stderr as it comes, stamped
# with the monotonic clock (seconds): "TIME OP PATH" ("TIME read PATH SIZE@OFFSET"). With SLOW_SHARE_DIRECT_IO set, the kernel
# keeps no cache of the files' contents and reads nothing ahead: each read goes to the share as
# the program asks it, as with a share mounted without a cache.

import collections
import errno
import os
import signal
import sys
import threading
import time

import fusepy as fuse

LOG = bool(os.environ.get('SLOW_SHARE_LOG'))  # every call on stderr, for debugging
DIRECT_IO = bool(os.environ.get('SLOW_SHARE_DIRECT_IO'))
NO_KINDS = bool(os.environ.get('SLOW_SHARE_NO_KINDS'))


class Gate:
    def __init__(self, latency_ms):
        self.latency = latency_ms / 1000.0

    def wait(self):
        if self.latency > 0:
            time.sleep(self.latency)


class SlowShare(fuse.Operations):
    def __init__(self, root, gate):
        self.root = root
        self.gate = gate
        self.mutex = threading.Lock()  # not "lock": that name is the file-lock call
        self.calls = collections.Counter()  # (op, path) -> count

    def __call__(self, op, path, *args):
        with self.mutex:
            self.calls[(op, path)] += 1
            if LOG:  # one write a line: calls come from several threads at once
                what = ' %d@%d' % args[:2] if op == 'read' else ''  # a read's size and offset
                sys.stderr.write('%.6f %s %s%s\n' % (time.monotonic(), op, path, what))
                sys.stderr.flush()
        self.gate.wait()
        return super().__call__(op, path, *args)

    def report(self):
        with self.mutex:
            for (op, path), n in sorted(self.calls.items()):
                print('%s %s %d' % (op, path, n), flush=True)

    def _full(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def access(self, path, mode):
        if not os.access(self._full(path), mode):
            raise fuse.FuseOSError(errno.EACCES)

    def getattr(self, path, fh=None):
        st = os.lstat(self._full(path))
        return {k: getattr(st, k) for k in ('st_atime', 'st_ctime', 'st_gid', 'st_mode',
                                            'st_mtime', 'st_nlink', 'st_size', 'st_uid',
                                            'st_ino')}

    def readdir(self, path, fh):
        if NO_KINDS:
            return ['.', '..'] + os.listdir(self._full(path))
        # (name, attributes, 0): only the kind of the file and its inode number are read from
        # the attributes (a link is a link, as lstat says; an entry of inode 0 would be hidden);
        # 0 hands the whole listing over at once.
        entries = [('.', None, 0), ('..', None, 0)]
        with os.scandir(self._full(path)) as listing:
            for e in listing:
                st = e.stat(follow_symlinks=False)
                entries.append((e.name, {'st_mode': st.st_mode, 'st_ino': st.st_ino}, 0))
        return entries

    def readlink(self, path):
        return os.readlink(self._full(path))

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        return {k: getattr(st, k) for k in ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize',
                                            'f_favail', 'f_ffree', 'f_files', 'f_flag',
                                            'f_frsize', 'f_namemax')}

    def chmod(self, path, mode):
        os.chmod(self._full(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._full(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._full(path), times)

    def mkdir(self, path, mode):
        os.mkdir(self._full(path), mode)

    def rmdir(self, path):
        os.rmdir(self._full(path))

    def unlink(self, path):
        os.unlink(self._full(path))

    def rename(self, old, new):
        os.rename(self._full(old), self._full(new))

    def open(self, path, flags):
        return os.open(self._full(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._full(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self._full(path), length)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)


def commands(gate, share):
    print('ready', flush=True)
    for line in sys.stdin:
        words = line.split()
        if words == ['calls']:
            share.report()
        if words == ['pause']:
            # Calls under way end at once; those that come next are not read while stopped.
            # (A call the server had read would hold its caller until answered, whatever
            # signal the caller gets; one left in the kernel's queue does not.)
            gate.latency = 0
            time.sleep(0.2)
            print('ok', flush=True)
            os.kill(os.getpid(), signal.SIGSTOP)
            continue
        if len(words) == 2 and words[0] == 'latency':
            gate.latency = int(words[1]) / 1000.0
        print('ok', flush=True)
    os._exit(0)


def main():
    source, mountpoint, latency = sys.argv[1], sys.argv[2], int(sys.argv[3])
    gate = Gate(latency)
    share = SlowShare(source, gate)
    # Say "ready" once the mount is there (fuse_main blocks in C from the start).
    def announce():
        while not os.path.ismount(mountpoint):
            time.sleep(0.01)
        commands(gate, share)
    threading.Thread(target=announce, daemon=True).start()
    # use_ino: files keep their own inode numbers, as on NFS and SMB. Without it, libfuse numbers
    # a file anew each time the kernel forgets it (under memory pressure, or drop_caches), and a
    # file that did not change reads as another one.
    fuse.FUSE(share, mountpoint, foreground=True, nothreads=False, default_permissions=True,
              use_ino=True, direct_io=DIRECT_IO)


if __name__ == '__main__':
    main()
