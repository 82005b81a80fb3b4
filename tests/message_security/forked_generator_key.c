/* Forks while another thread makes the process's first key and so the key of the threads' generators, and has the
 * child make a key too. Exits with the number of the first check that failed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <qz_wyn.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile int making;

/* Keeps the library's maker of the generators' key at work long enough for the fork. */
int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    __typeof__(pthread_key_create)* const real = (__typeof__(pthread_key_create)*)dlsym(RTLD_NEXT, __func__);
    Dl_info found;
    if (dladdr(__builtin_return_address(0), &found) != 0 && strstr(found.dli_fname, "/libqz_wyn")) {
        const struct timespec pause = {0, 200 * 1000 * 1000};
        making = 1;
        nanosleep(&pause, NULL);
    }
    return real(key, destructor);
}

static int make_key(void) {
    sec_key_desc key;
    if (sec_generate_sym_key(SEC_C_KEYTYPE_DES_CBC, &key) != 0) return 1;
    sec_release_typed_key(&key);
    return 0;
}

static void* make_key_on_thread(void* result) {
    *(int*)result = make_key();
    return NULL;
}

int main(void) {
    int made = -1, status = 0;
    pthread_t maker;
    if (pthread_create(&maker, NULL, make_key_on_thread, &made) != 0) return 1;
    while (!making) usleep(1000);
    const pid_t child = fork();
    if (child == 0) _exit(make_key());
    /* Timed here: a child stuck inside fork would never set an alarm of its own. */
    const int patience_ms = 5000;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited == patience_ms) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return 2;
        }
        usleep(1000);
    }
    pthread_join(maker, NULL);
    if (made != 0) return 3;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 4;
}
