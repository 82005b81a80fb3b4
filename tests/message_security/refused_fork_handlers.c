/* Finds no memory for the libraries' fork handlers while they are loaded, and then for the first call's try: the later
 * first calls register them. Writes its key to the file named by its argument. Exits with the number of the first
 * check that failed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <qz_ob.h>
#include <qz_tr.h>
#include <qz_wyn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static int started, refusals_after_start = 1, registered;

/* The work of pthread_atfork, which a library carries a copy of. */
int __register_atfork(void (*prepare)(void), void (*parent)(void), void (*child)(void), void* library) {
    __typeof__(__register_atfork)* const real = (__typeof__(__register_atfork)*)dlsym(RTLD_NEXT, __func__);
    Dl_info found;
    if (dladdr(library, &found) == 0 || !strstr(found.dli_fname, "/libqz_"))
        return real(prepare, parent, child, library);
    if (!started || refusals_after_start-- > 0) return ENOMEM;
    ++registered;
    return real(prepare, parent, child, library);
}

static tr_detail_level_t level;
static const tr_category_description_t category = {0, "All", 1, 0};
static const char* key_file;

static int convert(void) {
    ob_iconv_t* handle;
    const int result = ob_iconv_open_1("ISO-8859-1", 0, &handle);
    if (result == 0) ob_iconv_close_1(handle);
    return result;
}

/* Takes the node identifier's lock, whether or not the node has one. */
static void node_id(void) {
    qz_uint64_t id;
    ob_get_node_id_1(&id);
}

static int trace(void) { return tr_register_component_1("RFSD", &level, &category, 1); }

static int write_key(void) {
    sec_key_desc key;
    if (sec_generate_sym_key(SEC_C_KEYTYPE_DES_CBC, &key) != 0) return -1;
    const int result = sec_write_typed_key(key_file, &key);
    sec_release_typed_key(&key);
    return result;
}

static int all_three(void) { return convert() || trace() || write_key(); }

int main(int argc, char** argv) {
    key_file = argv[argc - 1];
    started = 1;
    if (convert() != OB_ICONV_NO_MEMORY || registered != 0) return 1;
    node_id();
    if (registered != 1) return 7;
    if (convert() != 0 || registered != 1) return 2;
    if (trace() != 0 || registered != 2) return 3;
    if (write_key() != 0 || registered != 4) return 4;
    if (all_three() != 0 || registered != 4) return 5;

    int status;
    const pid_t child = fork();
    if (child == 0) _exit(all_three());
    return child < 0 || waitpid(child, &status, 0) != child || status != 0 ? 6 : 0;
}
