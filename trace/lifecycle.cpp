#include "trace/lifecycle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "common/fork_handlers.h"
#include "common/text.h"
#include "trace/components.h"
#include "trace/errors.h"
#include "trace/levels.h"
#include "trace/tracing.h"

namespace qz::tr {

constinit trace_anchor_t anchor;

namespace {

constexpr char filename_variable[] = "QZ_TR_FILENAME";
constexpr char size_variable[] = "QZ_TR_SIZE";
constexpr char levels_variable[] = "QZ_TR_TRACE_LEVELS";

constinit bool exit_handler_installed = false;

// "NAME=", an entry of the environment that gives the variable an empty value.
template <size_t size>
constexpr std::array<char, size + 1> emptied_entry(const char (&name)[size]) {
    std::array<char, size + 1> entry{};
    std::copy_n(name, size - 1, entry.begin());
    entry[size - 1] = '=';
    return entry;
}

constexpr auto emptied_filename = emptied_entry(filename_variable);

bool names_filename(const char* entry) {
    constexpr std::string_view name{filename_variable};
    return std::string_view{entry}.starts_with(name) && entry[name.size()] == '=';
}

// The empty entry, in a page of its own that is never unmapped, or null without one. The child reads it for as long as
// it runs, also after this library is unloaded, so that nothing has to copy it with setenv first, which would wait for
// the lock over the environment that another thread of the parent may have held at the fork: not tr_term, nor exit,
// which runs it. Mapping waits for no lock, as an allocator's bookkeeping in a child may.
char* lasting_emptied_filename() {
    void* const page =
        mmap(nullptr, emptied_filename.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return nullptr;
    char* const entry = static_cast<char*>(page);
    std::ranges::copy(emptied_filename, entry);
    return entry;
}

// Leaves the variable one entry, the empty one, where its first stood. A program that the child runs may read any of
// them, as a shell takes the last. Without a page for the empty entry none is left, which serves as well: no entry
// names the parent's file.
void empty_filename_in_place() {
    if (!environ) return;
    bool first = true;
    char** kept = environ;
    for (char** entry = environ; *entry; ++entry) {
        if (!names_filename(*entry)) {
            *kept++ = *entry;
        } else if (std::exchange(first, false)) {
            if (char* const emptied = lasting_emptied_filename()) *kept++ = emptied;
        }
    }
    *kept = nullptr;
}

void atfork_prepare() { pthread_mutex_lock(&anchor.gblMutex); }

void atfork_parent() { pthread_mutex_unlock(&anchor.gblMutex); }

// A file has one writer, so neither the child nor a program that it runs may take its parent's. The child's one thread
// rewrites the variable's entries itself: setenv would wait for the lock over the environment, which another thread of
// the parent may have held at the fork.
void atfork_child() {
    anchor.fileName[0] = '\0';
    if (anchor.pMap) {
        stop_trace(&anchor, Process::forked_child);
        empty_filename_in_place();
    }
    // Given back by the thread that took it, as in the parent. Made afresh instead, the thread sanitizer would still
    // see it held by that thread, and report the child's next lock by another thread as a second one.
    pthread_mutex_unlock(&anchor.gblMutex);
}

// Fails rather than cut the name, which would then be another file's.
bool make_absolute(const char* name, char (&path)[TR_FILENAME_SIZE]) {
    char directory[TR_FILENAME_SIZE] = "";
    const char* separator = "";
    if (name[0] != '/') {
        if (!getcwd(directory, sizeof directory)) return false;
        if (!std::string_view{directory}.ends_with('/')) separator = "/";
    }
    const int length = snprintf(path, sizeof path, "%s%s%s", directory, separator, name);
    return length >= 0 && length < TR_FILENAME_SIZE;
}

uint32_t size_from_environment() {
    const char* const text = getenv(size_variable);
    const unsigned long size = text ? strtoul(text, nullptr, 0) : 0;
    return static_cast<uint32_t>(size != 0 ? size : size_t{TR_DEFAULT_FILE_SIZE});
}

}  // namespace

constinit ForkHandlers fork_handlers{.prepare = atfork_prepare, .parent = atfork_parent, .child = atfork_child};

namespace {

// The one code that the library runs when it is loaded: the handlers are then in before any thread can take the mutex.
[[gnu::constructor]] void install_fork_handlers_at_load() { install_fork_handlers_once<fork_handlers>(); }

}  // namespace

void init(trace_anchor_t* pAnchor) {
    if (!std::exchange(exit_handler_installed, true)) atexit(tr_term);
    pAnchor->pageSize = sysconf(_SC_PAGESIZE);
    pAnchor->uRequestedFileSize = size_from_environment();
    const char* const name = getenv(filename_variable);
    if (!has_text(name) || !make_absolute(name, pAnchor->fileName)) pAnchor->fileName[0] = '\0';
    if (const char* const levels = getenv(levels_variable)) {
        parse_trace_spec(levels, &pAnchor->pFirstTraceSpec, &pAnchor->pLastTraceSpec);
    }
    pAnchor->bInitialized = 1;
}

}  // namespace qz::tr

using namespace qz;
using namespace qz::tr;

extern "C" void tr_term() {
    const auto uninterrupted = without_cancellation();
    const AnchorLock held;
    if (held.error()) return;
    stop_trace(&anchor);
    while (anchor.pFirstComp) remove_component(anchor.pFirstComp);
    forget_trace_specs(&anchor);
    anchor.fileName[0] = '\0';
    anchor.bInitialized = 0;
}

[[gnu::alias("tr_term")]] void __tr_term();
