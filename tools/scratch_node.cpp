// scratch-node COMMAND [ARGUMENT...]
//
// Runs a command on a node of its own: an empty /var, throw-away overlays on the other folders that
// hold the libraries' fixed paths, the encryption modules of this build in place, and no right to
// restart the machine. All of it is gone when the command's last process ends.

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "common/file.h"

namespace {

namespace fs = std::filesystem;

constexpr int cannot_start = 125;

struct Overlay {
    fs::path folder;
    // Copied beforehand, since an ordinary user may not change root's files even through an overlay.
    std::vector<const char*> editable;
    // What a real node keeps here and a scratch node must not inherit.
    std::vector<const char*> hidden;
};

void check(bool succeeded, const std::string& step) {
    if (!succeeded) throw std::system_error{errno, std::generic_category(), step};
}

void write_setting(const char* path, const std::string& text) {
    check(static_cast<bool>(std::ofstream{path} << text << std::flush), path);
}

void enter_namespaces() {
    const uid_t user = geteuid();
    const gid_t group = getegid();
    check(unshare(user == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER) == 0, "unshare");
    if (user != 0) {
        write_setting("/proc/self/setgroups", "deny");
        write_setting("/proc/self/uid_map", "0 " + std::to_string(user) + " 1");
        write_setting("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
    }
    check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "making the mounts private");
}

void mount_empty_var() { check(mount("tmpfs", "/var", "tmpfs", 0, "mode=755") == 0, "mounting /var"); }

void mount_overlay(const Overlay& overlay) {
    const fs::path layers = "/var" / overlay.folder.relative_path();
    const fs::path upper = layers / "upper";
    const fs::path work = layers / "work";
    fs::create_directories(upper);
    fs::create_directories(work);
    for (const char* name : overlay.editable) {
        if (fs::exists(overlay.folder / name)) fs::copy_file(overlay.folder / name, upper / name);
    }
    for (const char* name : overlay.hidden) {
        // An overlay takes the character device 0:0 for a deleted file.
        if (fs::exists(overlay.folder / name)) check(mknod((upper / name).c_str(), S_IFCHR, 0) == 0, name);
    }
    const std::string options =
        "lowerdir=" + overlay.folder.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
    check(mount("overlay", overlay.folder.c_str(), "overlay", 0, options.c_str()) == 0,
          "mounting an overlay on " + overlay.folder.string());
}

void mount_node() {
    // The checkout may itself lie below /var; it is then brought back into view.
    std::vector<std::pair<fs::path, qz::File>> kept;
    for (const char* folder : {QZ_SOURCE_DIR, QZ_BINARY_DIR})
        kept.emplace_back(folder, open(folder, O_PATH | O_CLOEXEC));

    mount_empty_var();
    mount_overlay(
        {"/etc", {"hosts", "resolv.conf", "nsswitch.conf", "group", "passwd", "locale.alias"}, {"qz_node_id"}});
    mount_overlay({"/usr/sbin", {}, {"mivo"}});
    mount_overlay(
        {"/usr/lib", {}, {"qzwyn_des.cm", "qzwyn_3des.cm", "qzwyn_aes256.cm", "qzwyn_rsa512.cm", "qzwyn_rsa1024.cm"}});
    mount_empty_var();  // covers the overlays' layers

    for (const auto& [folder, handle] : kept) {
        if (!handle || fs::exists(folder)) continue;
        fs::create_directories(folder);
        const std::string source = "/proc/self/fd/" + std::to_string(handle.fd());
        check(mount(source.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0, folder);
    }
}

void install_encryption_modules() {
    std::error_code not_built;
    for (const auto& entry : fs::directory_iterator{QZ_BINARY_DIR "/lib", not_built}) {
        const fs::path& file = entry.path();
        if (file.extension() == ".cm") fs::copy_file(file, "/usr/lib" / file.filename());
    }
}

void give_up_reboot() {
    check(prctl(PR_CAPBSET_DROP, CAP_SYS_BOOT, 0, 0, 0) == 0, "dropping the reboot capability");
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3];
    check(syscall(SYS_capget, &header, sets) == 0, "capget");
    auto& set = sets[CAP_TO_INDEX(CAP_SYS_BOOT)];
    for (__u32* bits : {&set.effective, &set.permitted, &set.inheritable}) *bits &= ~CAP_TO_MASK(CAP_SYS_BOOT);
    check(syscall(SYS_capset, &header, sets) == 0, "capset");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: scratch-node COMMAND [ARGUMENT...]\n";
        return cannot_start;
    }
    try {
        enter_namespaces();
        mount_node();
        install_encryption_modules();
        give_up_reboot();
    } catch (const std::exception& failure) {
        std::cerr << "scratch-node: " << failure.what() << "\n"
                  << "A scratch node needs mount namespaces and overlay mounts and, for an ordinary user, user\n"
                  << "namespaces. In a container, allow them or run it privileged. Nothing was run.\n";
        return cannot_start;
    }
    // The sanitizers' shadow memory collides with the widest address randomisation of newer kernels.
    if (QZ_SANITIZED) personality(ADDR_NO_RANDOMIZE);
    setenv("SCRATCH_NODE", "1", 1);
    execvp(argv[1], argv + 1);
    std::cerr << "scratch-node: " << argv[1] << ": " << strerror(errno) << "\n";
    return cannot_start;
}
