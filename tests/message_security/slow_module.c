/* An encryption module whose start takes a while. It makes one file when its start begins and another when it ends. */
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

static void make(const char* path) { close(open(path, O_WRONLY | O_CREAT, 0600)); }

__attribute__((constructor)) static void start_slowly(void) {
    const struct timespec pause = {0, 300 * 1000 * 1000};
    make(SLOW_MODULE_STARTING);
    nanosleep(&pause, NULL);
    make(SLOW_MODULE_STARTED);
}

int wyn__encrypt_message(void) { return 0; }
int wyn__decrypt_message(void) { return 0; }
