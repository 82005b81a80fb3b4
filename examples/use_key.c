/* use_key KEY_FILE
 *
 * Makes a key, stores it in a key file, and uses it as two services that share the file would: one signs and
 * encrypts a message, the other decrypts and verifies it.
 *
 *     cc use_key.c -lqz_wyn -lqz_ob
 */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qz_ob.h>
#include <qz_wyn.h>

/* A failed call leaves its reason as the thread's error. */
static void check(qz_int32_t status) {
    ob_error_t* error;
    char* reason;
    if (status == SEC_S_SUCCESS) return;
    ob_get_error_1(&error);
    ob_get_errmsg_1(error, &reason);
    fputs(reason, stderr);
    ob_rel_errmsg_1(reason);
    ob_rel_error_1(error);
    exit(EXIT_FAILURE);
}

int main(int argc, char** argv) {
    char text[] = "node 3 takes over";
    sec_buffer_desc message = {(qz_int32_t)strlen(text), text};
    sec_buffer_desc signature, encrypted, received;
    sec_key_desc sender_key, receiver_key = {0};

    if (argc != 2) {
        fputs("usage: use_key KEY_FILE\n", stderr);
        return EXIT_FAILURE;
    }

    check(sec_generate_sym_key(SEC_C_KEYTYPE_AES256_MD5, &sender_key));
    check(sec_write_typed_key(argv[1], &sender_key));
    printf("stored a new AES-256 key as version %d\n", sender_key.version);

    /* Encryption alone would not show that a message was changed. */
    check(sec_sign_message(&sender_key, &message, &signature));
    check(sec_encrypt_message(&sender_key, &message, &encrypted));
    printf("sent %d encrypted bytes and a signature of %d\n", encrypted.length, signature.length);

    check(sec_read_typed_key(argv[1], SEC_C_KEYVERSION_ACTIVE, &receiver_key));
    check(sec_decrypt_message(&receiver_key, &encrypted, &received));
    check(sec_verify_message(&receiver_key, &received, &signature));
    printf("received and verified: %.*s\n", received.length, (char*)received.value);

    text[strlen("node ")] = '4';
    if (sec_verify_message(&receiver_key, &message, &signature) == SEC_S_SIGNATURE_ERR) printf("refused: %s\n", text);

    free(signature.value);
    free(encrypted.value);
    free(received.value);
    sec_release_typed_key(&sender_key);
    sec_release_typed_key(&receiver_key);
    return EXIT_SUCCESS;
}
