/* A server authenticates a client over a UNIX-domain socket and prints who it is.
 *
 *     cc authenticate_client.c -o authenticate_client -lqz_sec -lqz_ob
 *
 * It needs a configured mechanism and, for the groups, a library with sec_idm_get_groups in the process.
 */
#define _POSIX_C_SOURCE 200809L

#include <qz_ob.h>
#include <qz_sec.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

/* The security calls leave their details here, and check reads them when a call returns
   SEC_S_MPM_ERR. */
static sec_status_desc status;

static void die(const char* why) {
    fprintf(stderr, "%s\n", why);
    exit(1);
}

/* Returns SEC_S_SUCCESS or SEC_S_CONTINUE. */
static qz_int32_t check(qz_int32_t result) {
    ob_error_t* error;
    char* message;

    if (result == SEC_S_SUCCESS || result == SEC_S_CONTINUE) return result;
    if (result == SEC_S_MPM_ERR) {
        fprintf(stderr, "%s failed with status %u/%u\n", status.desc, status.maj_stat, status.min_stat);
        exit(1);
    }
    /* Other failures are described by the thread's error instead. Neither it nor the message is
       released, as die ends the process. */
    ob_get_error_1(&error);
    ob_get_errmsg_1(error, &message);
    die(message);
    return result;
}

/* The library makes the blocks and the program carries them; this socket keeps them apart. */
static void send_block(int socket, sec_buffer_t block) {
    /* An empty block is not sent: the receiver could not tell a record of length 0 from a closed
       connection, and next_block would give up. */
    if (block->length > 0 && send(socket, block->value, block->length, 0) != block->length) die("cannot send");
    sec_release_buffer(block);
}

static sec_buffer_t next_block(int socket) {
    /* The buffer is reused, so a block is good only until the next call. That suffices here,
       because each block is consumed by the call it is passed to. */
    static char bytes[65536];
    static sec_buffer_desc block = {0, bytes};

    block.length = (qz_int32_t)recv(socket, bytes, sizeof bytes, 0);
    if (block.length <= 0) die("the peer has gone");
    return &block;
}

static void run_client(int socket, sec_token_t service, sec_token_t* context) {
    sec_buffer_desc block;
    qz_uint32_t count;
    qz_int32_t step;

    /* The order mirrors run_server: the client offers its methods, gets the reconciled list back,
       and only then starts the context with it. Each next_block waits for the server's answer to
       the block sent before. */
    check(sec_get_auth_methods(&block, &count));
    send_block(socket, &block);
    step = check(sec_start_sec_context(&status, service, next_block(socket), "demo", "localhost", 0, context, &block));
    send_block(socket, &block);
    /* Once a step succeeds, no further block is read; the last one is still passed to send_block
       in case the server needs it. */
    while (step == SEC_S_CONTINUE) {
        step = check(sec_complete_sec_context(&status, next_block(socket), context, &block));
        send_block(socket, &block);
    }
}

static void print_groups(sec_token_t identity) {
    sec_buffer_t area, groups;
    qz_int32_t count = 0, i;

    /* The result is left unchecked, since being refused for lack of space is expected here. A
       count still at 0 means there is nothing to print. */
    sec_get_client_groups(identity, NULL, &count, &groups); /* only asks for the size */
    if (count == 0) return;
    if (!(area = malloc(count))) die("no memory");
    /* count changes its meaning in this call: it goes in as the size of area in bytes and comes
       out as the number of groups. */
    check(sec_get_client_groups(identity, area, &count, &groups));
    for (i = 0; i < count; ++i) {
        printf("group: %s\n", (const char*)groups[i].value);
        sec_release_buffer(&groups[i]);
    }
    free(area);
}

static void run_server(int socket, sec_token_t service, sec_token_t* context) {
    sec_buffer_desc block;
    sec_token_t identity;
    qz_uint32_t flags;
    qz_int32_t step;
    char mechanism[SEC_MNEMONIC_SIZE], *name, *user;

    check(sec_login_as_service(&status, "demo", service));
    check(sec_reconcile_auth_methods(next_block(socket), &block));
    send_block(socket, &block);
    /* The client sends a token before it looks at its own step, so there is at least one to
       receive. */
    do {
        step = check(sec_receive_sec_context(&status, service, next_block(socket), context, &block));
        send_block(socket, &block);
    } while (step == SEC_S_CONTINUE);

    /* An established context need not be an authenticated one. */
    check(sec_get_ctx_attribute(&status, *context, SEC_ATTR_FLAGS, &flags));
    if (!(flags & SEC_F_AUTHENTICATED)) die("the client is not authenticated");

    check(sec_get_ctx_attribute(&status, *context, SEC_ATTR_MNEMONIC, mechanism));
    check(sec_create_id_context(&status, service, SEC_F_IDCTX_SECCTX, *context, &identity));
    check(sec_get_client_identity(&status, identity, &name, &user, NULL));
    /* user may be null, which printf must not be given for %s. */
    printf("mechanism: %s\nclient: %s\nlocal user: %s\n", mechanism, name, user ? user : "(none)");
    print_groups(identity);
    sec_release_name(name);
    sec_release_name(user);
    /* Only the identity ends here; main ends the context from which it was made. */
    sec_end_context(&status, identity, NULL);
}

int main(void) {
    sec_token_t service, context;
    int ends[2], is_client, client_status = 0;
    pid_t child;

    /* The pair must exist before the fork, so that both processes inherit it. */
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0 || (child = fork()) < 0) die("cannot start the client");
    /* The child is the client and takes ends[1]; the parent is the server and takes ends[0]. */
    is_client = child == 0;
    /* Each process closes the end it does not use. If it kept a copy of its peer's end open, recv
       would never report that the peer has gone, and next_block would wait forever. */
    close(ends[!is_client]);

    check(sec_start(&status, 0, &service));
    check(sec_setup_socket(service, ends[is_client], SEC_F_SOCKET_UNIX | SEC_F_SOCKET_NO_BIND, NULL, &context));
    (is_client ? run_client : run_server)(ends[is_client], service, &context);
    sec_end_context(&status, context, NULL);
    check(sec_end(&status, 0, service));

    /* A client that exits with 1 makes this status nonzero, so the server's exit code reports
       failures on either side. In the client it stays 0. */
    if (!is_client) wait(&client_status);
    return client_status != 0;
}
