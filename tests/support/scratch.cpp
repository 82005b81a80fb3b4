/*
 * Puts the running program on a scratch node and prepares files, small or full file systems and
 * locales there. enter_scratch_node comes first, since other functions write below /var or mount.
 * mount_disk_image and make_locale work through run_command, whose status comes from exit_status.
 * Failed system calls throw through fail, which reads errno.
 */
#include "tests/support/scratch.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace qz::test {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::system_error{errno, std::generic_category(), what}; }

}  // namespace

// Replaces the process by the launcher, which gets this program's path and its arguments without
// argv[0]. execv returns only on failure, so fail follows it unconditionally. The restarted
// program must find SCRATCH_NODE set, or it would start the launcher again.
void enter_scratch_node(char** argv) {
    if (!getenv("SCRATCH_NODE")) {
        std::string launcher = QZ_BINARY_DIR "/bin/scratch-node";
        std::string self = fs::read_symlink("/proc/self/exe");
        std::vector<char*> command{launcher.data(), self.data()};
        while (*++argv) command.push_back(*argv);
        command.push_back(nullptr);
        execv(launcher.c_str(), command.data());
        fail(launcher);
    }
    for (const char* folder : {"/var/qz/cfg", "/var/qz/lck", "/var/tmp"}) fs::create_directories(folder);
}

void write_file(const std::string& path, std::string_view contents) {
    fs::create_directories(fs::absolute(path).parent_path());
    // Without the flush, a full disk could go unnoticed until the stream's destructor, which
    // reports nothing.
    if (!(std::ofstream{path, std::ios::binary} << contents << std::flush)) fail("writing " + path);
}

std::string read_file(const std::string& path) {
    const std::ifstream file{path, std::ios::binary};
    if (!file) fail("reading " + path);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void mount_small_file_system(const std::string& folder, size_t size) {
    fs::create_directories(folder);
    const std::string options = "size=" + std::to_string(size);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) fail("mounting " + folder);
}

bool mount_disk_image(const std::string& folder, const DiskImage& image) {
    fs::create_directories(folder);
    const std::string path = "/var/tmp/" + std::to_string(std::hash<std::string>{}(folder)) + ".img";
    // The name depends only on the folder, so an earlier image is removed first. A mount still
    // using that one keeps the old inode, which truncating in place would damage.
    fs::remove(path);
    write_file(path, "");
    fs::resize_file(path, image.size);
    const std::string owner = std::to_string(image.owner);
    const std::string make = "PATH=$PATH:/usr/sbin:/sbin mkfs.ext2 -q -F -b " + std::to_string(image.block) + " -m " +
                             std::to_string(image.percent_kept_for_root) + " -E root_owner=" + owner + ":" + owner +
                             " " + path;
    if (run_command(make).status != 0) return false;
    return run_command("mount -o loop " + path + " " + folder).status == 0;
}

// Even a one-byte file takes up a block. With blocks_left 2, spare0 and spare1 claim theirs before
// the filler takes the rest, and removing them at the end gives those two back.
void fill_file_system(const std::string& folder, int blocks_left) {
    const auto spare = [&](int number) { return folder + "/spare" + std::to_string(number); };
    for (int number = 0; number < blocks_left; ++number) write_file(spare(number), "s");
    const std::string filler = folder + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) fail("creating " + filler);
    // A write that finds room for part of it writes that part, and the next finds none.
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const int error = errno;
    close(fd);
    errno = error;
    if (error != ENOSPC) fail("filling " + folder);
    for (int number = 0; number < blocks_left; ++number) fs::remove(spare(number));
}

std::string make_locale(const std::string& source, const std::string& code_set) {
    const std::string folder = "/var/tmp/locales";
    // The system library has built-in locales under the name "C".
    const std::string name = (source == "C" ? "xx_XX" : source) + "." + code_set;
    fs::create_directories(folder);
    // With -c, localedef writes the locale despite warnings and may still exit nonzero, so success
    // is judged by LC_CTYPE and not by the status.
    const Outcome made = run_command("localedef -c -i " + source + " -f " + code_set + " " + folder + "/" + name);
    if (!fs::exists(folder + "/" + name + "/LC_CTYPE")) throw std::runtime_error{"localedef: " + made.output};
    setenv("LOCPATH", folder.c_str(), 1);
    return name;
}

int exit_status(int wait_status) {
    constexpr int killed = 128;
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : killed + WTERMSIG(wait_status);
}

Outcome run_command(const std::string& shell_command) {
    // The exec redirects the shell itself, so the errors of every command in the string are
    // caught, not just the last one's.
    FILE* pipe = popen(("exec 2>&1; " + shell_command).c_str(), "r");
    if (!pipe) fail(shell_command);
    std::string output;
    for (int c; (c = getc(pipe)) != EOF;) output += static_cast<char>(c);
    return {exit_status(pclose(pipe)), output};
}

size_t open_descriptor_count() {
    // The iterator's own descriptor is counted too, so compare two counts instead of taking one as
    // exact.
    return static_cast<size_t>(std::distance(fs::directory_iterator{"/proc/self/fd"}, fs::directory_iterator{}));
}

std::string from_hex(std::string_view digits) {
    std::string packed{digits};
    std::erase_if(packed, isspace);
    if (packed.size() % 2 != 0) throw std::invalid_argument{"odd number of digits: " + packed};
    std::string bytes;
    for (size_t i = 0; i < packed.size(); i += 2)
        bytes += static_cast<char>(std::stoi(packed.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string to_hex(std::string_view bytes) {
    std::string digits;
    // unsigned char keeps both indexes within 0 to 15: 0xab gives 10 and 11, hence "ab". A
    // negative char would index before the table.
    for (const unsigned char byte : bytes) digits += {"0123456789abcdef"[byte / 16], "0123456789abcdef"[byte % 16]};
    return digits;
}

std::string to_hex(const void* bytes, size_t size) { return to_hex({static_cast<const char*>(bytes), size}); }

}  // namespace qz::test
