#pragma once

#include <linux/magic.h>
#include <stdint.h>
#include <sys/vfs.h>

namespace rodevirevi {

// The magic numbers of the kernel's own file systems that its exported headers keep to its
// sources, or gained only after the headers of a device's tree.
namespace kernel_magic {
constexpr uint32_t kApparmorfs = 0x5a3c69f0;
constexpr uint32_t kBinderfs = 0x6c6f6f70;
constexpr uint32_t kBinfmtMisc = 0x42494e4d;
constexpr uint32_t kConfigfs = 0x62656570;
constexpr uint32_t kDaxfs = 0x64646178;
constexpr uint32_t kDevmem = 0x454d444d;
constexpr uint32_t kDlmfs = 0x76a9f425;
constexpr uint32_t kDmaBuf = 0x444d4142;
constexpr uint32_t kFunctionfs = 0x0a647361;
constexpr uint32_t kFusectl = 0x65735543;
constexpr uint32_t kGadgetfs = 0xaee71ee7;
constexpr uint32_t kGuestMemfd = 0x474d454d;
constexpr uint32_t kHypfs = 0x00687970;
constexpr uint32_t kIbmasmfs = 0x66726f67;
constexpr uint32_t kMqueue = 0x19800202;
constexpr uint32_t kNfsd = 0x6e667364;
constexpr uint32_t kNullfs = 0x4e554c4c;
constexpr uint32_t kOprofilefs = 0x6f70726f;
constexpr uint32_t kPidfs = 0x50494446;
constexpr uint32_t kQibfs = 0x00726a77;
constexpr uint32_t kResctrl = 0x07655821;
constexpr uint32_t kRpcPipefs = 0x67596969;
constexpr uint32_t kSecretmem = 0x5345434d;
constexpr uint32_t kSpufs = 0x23c9b64e;
}  // namespace kernel_magic

// Whether the open file lies on a file system that stores files. The kernel's own file systems
// show attributes, controls and endpoints as files whose mode is the kernel's, or the one that
// init gave a group that must keep using them (a cgroup's limits, a sysfs switch, an SELinux
// control, adbd's USB endpoints): a record's 0644 there would lock that group out. Those file
// systems are listed here, and only here; every other stores its callers' files, on a disk, in
// memory or across a network. A file system that cannot be told counts as none that stores files,
// so that the mode is left as it was.
inline bool stores_files(int fd) {
    using namespace kernel_magic;
    struct statfs file_system;
    if (fstatfs(fd, &file_system) != 0) {
        return false;
    }
    // The field's width and sign differ between C libraries; the magic numbers are 32 bits.
    switch (static_cast<uint32_t>(file_system.f_type)) {
        // The kernel's and its drivers' attributes and switches, and what firmware keeps.
        case SYSFS_MAGIC:
        case PROC_SUPER_MAGIC:
        case kConfigfs:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case EFIVARFS_MAGIC:
        case OPENPROM_SUPER_MAGIC:
        case XENFS_SUPER_MAGIC:
        case kHypfs:
        case kSpufs:
        case kIbmasmfs:
        case kQibfs:
        case kOprofilefs:
        // Control groups, and the processor's resource groups.
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case kResctrl:
        // The security modules' policies and switches.
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case kApparmorfs:
        // Endpoints of devices and services, whose files are ports rather than data: terminals,
        // USB gadgets and devices, binder, FUSE connections, program loaders, the NFS server and
        // RPC, message queues, cluster locks, mount triggers.
        case DEVPTS_SUPER_MAGIC:
        case kFunctionfs:
        case kGadgetfs:
        case USBDEVICE_SUPER_MAGIC:
        case kBinderfs:
        case kFusectl:
        case kBinfmtMisc:
        case kNfsd:
        case kRpcPipefs:
        case kMqueue:
        case kDlmfs:
        case AUTOFS_SUPER_MAGIC:
        // The kernel's internal ones, never mounted (or, as the empty one under the root, holding
        // nothing): their files reach a path only through /proc, as a namespace, a pidfd, a pipe,
        // or a guest's, secret or device memory.
        case ANON_INODE_FS_MAGIC:
        case BDEVFS_MAGIC:
        case kDaxfs:
        case kDmaBuf:
        case kDevmem:
        case FUTEXFS_SUPER_MAGIC:
        case kGuestMemfd:
        case MTD_INODE_FS_MAGIC:
        case NSFS_MAGIC:
        case kNullfs:
        case kPidfs:
        case PIPEFS_MAGIC:
        case kSecretmem:
        case SOCKFS_MAGIC:
            return false;
        default:
            return true;
    }
}

}  // namespace rodevirevi
