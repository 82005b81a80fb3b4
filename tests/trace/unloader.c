/* Loads the library named by its argument, registers a component while tracing, and goes on living after unloading
 * it, as does a child forked before. */
#include <dlfcn.h>
#include <qz_tr.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static tr_detail_level_t level;
static const tr_category_description_t category = {0, "All", 5, 5};

/* The child's emptied file name must outlive the library. */
static int unload_in_child(void* library) {
    int status;
    const pid_t child = fork();
    if (child == 0) {
        const char* name = NULL;
        _exit(dlclose(library) != 0 || !(name = getenv("QZ_TR_FILENAME")) || strcmp(name, "") != 0);
    }
    return child < 0 || waitpid(child, &status, 0) != child || status != 0;
}

int main(int argc, char** argv) {
    setenv("QZ_TR_FILENAME", "/var/tmp/unloaded", 1);
    void* const library = dlopen(argv[argc - 1], RTLD_NOW);
    if (!library) return 1;
    __typeof__(tr_register_component_1)* const register_component = dlsym(library, "__tr_register_component_1");
    if (register_component("LOAD", &level, &category, 1) != 0 || level != 5) return 2;
    if (unload_in_child(library)) return 5;
    if (dlclose(library) != 0 || level != 0) return 3;

    /* A handler left behind would now be called in unmapped code. */
    int status;
    if (fork() == 0) _exit(0);
    return wait(&status) < 0 || status != 0 ? 4 : 0;
}
