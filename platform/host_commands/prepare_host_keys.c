/* prepare-host-keys [HOST...]
 *
 * Stands in, on a scratch node, for the product's commands that set up host authentication: gives the node a new
 * host key pair, and a new trusted host list that holds a new public key for each HOST. */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qz_zuv.h"

static void check(qz_int32_t status) {
    ob_error_t* error;
    char* message;
    if (status == SEC_S_SUCCESS) return;
    ob_get_error_1(&error);
    ob_get_errmsg_1(error, &message);
    fputs(message, stderr);
    exit(EXIT_FAILURE);
}

/* Frees the path. The file stays empty without a token. */
static void create_file(char* path, mode_t mode, const sec_buffer_desc* token) {
    const int fd = creat(path, mode);
    if (fd < 0) {
        perror(path);
        exit(EXIT_FAILURE);
    }
    if (token) check(sec__record_hostid_token(token, path, fd));
    close(fd);
    free(path);
}

static void create_key_file(qz_int32_t which, mode_t mode, const sec_buffer_desc* token) {
    char* path = NULL;
    check(sec__get_keyfile_name(which, &path));
    create_file(path, mode, token);
}

/* Makes a key pair for another host or, given NULL, for this node. */
static void make_keys(const char* host) {
    sec_buffer_t prv = NULL, pub = NULL;
    check(sec_generate_rsa_localhost_token(SEC_C_HOSTID_RSA1024, &prv, &pub));
    if (host) {
        check(sec_store_host_token(host, pub));
    } else {
        create_key_file(SEC_C_HOSTKEY_PRIVATE, 0400, prv);
        create_key_file(SEC_C_HOSTKEY_PUBLIC, 0444, pub);
    }
    sec_release_host_token(&prv);
    sec_release_host_token(&pub);
}

int main(int argc, char** argv) {
    char* list = NULL;
    if (!getenv("SCRATCH_NODE")) {
        fputs("prepare-host-keys replaces a node's host keys, so it runs only under scratch-node.\n", stderr);
        return EXIT_FAILURE;
    }
    mkdir("/var/qz", 0755);
    mkdir("/var/qz/cfg", 0755);
    make_keys(NULL);
    check(sec__get_thl_filename(&list));
    create_file(list, 0444, NULL);
    for (int i = 1; i < argc; ++i) make_keys(argv[i]);
    return EXIT_SUCCESS;
}
