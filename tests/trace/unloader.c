/* Loads the library named by its argument, registers a component, and goes on living after unloading it. */
#include <dlfcn.h>
#include <qz_tr.h>
#include <sys/wait.h>
#include <unistd.h>

static tr_detail_level_t level;
static const tr_category_description_t category = {0, "All", 5, 5};

int main(int argc, char** argv) {
    void* const library = dlopen(argv[argc - 1], RTLD_NOW);
    if (!library) return 1;
    __typeof__(tr_register_component_1)* const register_component = dlsym(library, "__tr_register_component_1");
    if (register_component("LOAD", &level, &category, 1) != 0 || level != 5) return 2;
    if (dlclose(library) != 0 || level != 0) return 3;

    /* A handler left behind would now be called in unmapped code. */
    int status;
    if (fork() == 0) _exit(0);
    return wait(&status) < 0 || status != 0 ? 4 : 0;
}
