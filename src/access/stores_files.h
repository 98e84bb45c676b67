#pragma once

#include <linux/magic.h>
#include <stdint.h>
#include <sys/vfs.h>

namespace rodevirevi {

// Whether the open file lies on a file system that stores files. The kernel's own file systems
// show attributes and controls as regular files whose mode is the kernel's, or the one that init
// gave a group that must keep writing them (a cgroup's limits, a sysfs switch, an SELinux
// control): a record's 0644 there would lock that group out. Those file systems are listed here,
// and only here. A file system that cannot be told counts as none that stores files, so that the
// mode is left as it was.
inline bool stores_files(int fd) {
    // configfs keeps its magic number out of the kernel's exported headers.
    constexpr uint32_t kConfigfsMagic = 0x62656570;
    struct statfs file_system;
    if (fstatfs(fd, &file_system) != 0) {
        return false;
    }
    // The field's width and sign differ between C libraries; the magic numbers are 32 bits.
    switch (static_cast<uint32_t>(file_system.f_type)) {
        case SYSFS_MAGIC:
        case PROC_SUPER_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case kConfigfsMagic:
        case SELINUX_MAGIC:
        case SECURITYFS_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case EFIVARFS_MAGIC:
            return false;
        default:
            return true;
    }
}

}  // namespace rodevirevi
