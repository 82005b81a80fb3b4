/* Host authentication: host identifier tokens, the trusted host list and the node's own host keys.
 * Link with -lqz_wyn.
 *
 * Unless it says otherwise, a call returns a status of qz_sec.h and records a failure as the thread's error; it
 * returns -1 if even that fails. No call clears the thread's error. Beside the statuses that it lists, a call returns
 * SEC_S_MEMORY_ERR when memory runs out, and for a bad argument SEC_S_ARGS_ERR or, if its name begins with sec__,
 * SEC_S_INTERNAL_ERR.
 *
 * One that uses a file may also return SEC_S_CONFIG_ERR (missing, damaged, or its file system is full),
 * SEC_S_AUTH_ERR (no permission), SEC_S_LOCK_ERR or SEC_S_INTERNAL_ERR. SEC_S_LOCK_ERR says that a lock of the file
 * did not come free within one to two seconds of trying, a wait that each lock of the call has: another process held
 * the file so long or, for a lock to write, other processes read it in turn. Their read locks overlap, so readers
 * that each hold the file only briefly can keep a writer out for the whole wait: a few processes that read a large
 * file in a loop do. */
#ifndef QZ_ZUV_H
#define QZ_ZUV_H

#include <sys/types.h>

#include "qz_ob.h"
#include "qz_wyn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ----------------------------------------------------------------------------------------------------------------
 * Host identifier tokens
 *
 * A token is an allocated buffer record whose value is a sec_host_token_s with big-endian words.
 * ---------------------------------------------------------------------------------------------------------------- */

/* Begins a token, a host key file and the contents of a record of the trusted host list. */
#define SEC_C_HOSTID_MAGIC 0xc5ec0001

/* Identifier types. Tokens may have any from FIRST to LAST; only the RSA keys have a meaning here. */
#define SEC_C_HOSTID_RSA512 0x2001
#define SEC_C_HOSTID_RSA1024 0x2002
#define SEC_C_HOSTID_FIRST 0x100
#define SEC_C_HOSTID_LAST SEC_C_HOSTID_RSA1024

typedef struct sec_host_token_s {
    qz_uint32_t sht_magic;
    qz_uint32_t sht_type;
    unsigned char sht_key[1]; /* the identifier, to the end of the token: for RSA a key blob of zelkit.h */
} sec_host_token_desc, *sec_host_token_t;

/* Makes a token of key bytes. The host name must not be empty, but is not kept. *token must be NULL. */
qz_int32_t sec_create_host_token(const char* hostname, qz_int32_t key_length, const void* key, qz_uint32_t type,
                                 sec_buffer_t* token);

/* Makes a token of the key bytes that hexadecimal digits spell. *token need not be NULL: a token that it holds is
 * written over and not released. Returns SEC_S_IDENTITY_ERR for an odd length. */
qz_int32_t sec_set_host_token(const char* hex, qz_uint32_t type, sec_buffer_t* token);

/* Wipes and frees a token that any call here has made, and stores NULL. Always succeeds. */
qz_int32_t sec_release_host_token(sec_buffer_t* token);

/* Stores the key bytes in lower-case hexadecimal, and "rsa512", "rsa1024" or "?". Free both strings. */
qz_int32_t sec_print_host_token(const sec_buffer_desc* token, char** hex, char** method);

/* Stores a copy whose two words are in the HOST'S byte order, and the number of its key bytes.
 * A wrong magic number or type is a bad argument, and stores NULL. */
qz_int32_t sec_parse_host_token(const sec_buffer_desc* token, qz_int32_t* key_length, sec_host_token_t* parsed);

/* Frees such a copy, WITHOUT wiping it, and stores NULL. Always succeeds. */
qz_int32_t sec_release_parsed_token(sec_host_token_t* parsed);

/* ----------------------------------------------------------------------------------------------------------------
 * The trusted host list
 *
 * /var/qz/cfg/qz_zuv.thl, which must exist; it may be empty. Host names are given in the code set that the process had
 * at its first call, kept in UTF-8 and compared without regard to the case of ASCII letters; SEC_S_CODESET_ERR says
 * that one cannot be converted. A record's name is its thl_namelen bytes, and a NUL follows them; matching,
 * deactivating a host's later records and making a token all read it so. In an active record that is not struck out, a
 * name that holds a NUL or is followed by another byte is damage (SEC_S_CONFIG_ERR) to every call that reaches the
 * record, and so is no name (thl_namelen 0), which no writer makes; a store or delete then fails and changes nothing.
 * So a store or delete that succeeds leaves exactly what the next lookup finds. The calls exclude other processes and
 * threads as needed. A change is on disk when its call returns.
 *
 * A change that fails before it writes leaves the file byte for byte as it was: so does a store that finds no room
 * (SEC_S_CONFIG_ERR) or that would take the file past the process's limit on the size of files (SEC_S_INTERNAL_ERR,
 * as the write would), also where remains of an unfinished append (below) follow the list; where the blocks that the
 * remains hold are what makes room, the store succeeds. Room is tested twice before anything changes:
 * - against the free blocks that the file system counts, of which 3 percent of all its blocks are kept for others,
 *   counting those that the remains hold as free. A file system that counts no blocks, as one held in memory without
 *   a size, passes.
 * - by the file system itself, which sets aside the blocks that the new record fills, and for a replacement those of
 *   the old slot, which its strike-out writes once the new record is in force; and so refuses what that count
 *   cannot foresee: blocks kept for root, where the caller is not root; a block that the file needs to find its data;
 *   blocks that the file's size counts but it does not hold, a hole, as a copy that keeps holes leaves.
 *   A file system that cannot set blocks aside (ext2 and ext3 among them) is given zeros instead, where the file holds
 *   no bytes of its own: in its holes and past its end, after the remains, if any, have been overwritten with zeros
 *   and those are on disk. A refusal cuts off the zeros past the end and writes the remains back; a crash meanwhile
 *   leaves zeros in their place, which the searches read as the same unfinished append.
 * Once the blocks are set aside, the remains are overwritten with zeros and what follows the new record is cut off,
 * so that the record's blocks stay the file's. A write over them then fails for room only on a file system that
 * writes every change to new blocks (copy-on-write). A failed write of an appended record is taken back, and the
 * remains are then gone. A later failure, of a flush or of the write of one word or of a strike-out (an I/O error, or
 * no room on a file system that writes every change to new blocks), is returned with what was written kept, and every
 * host as before the call or as the call was to make it: an appended record not yet activated stays at the end, whole
 * and deactivated, which searches skip, and a host's new record that is active after its old one is hidden by it, as
 * below. A store or delete whose last flush fails returns that failure with the change made.
 *
 * A change sets the mode of the list to 0644 and back to 0444 through a descriptor, and only once it has opened the
 * file and found a regular one: at a FIFO, or a link to anything but a regular file, it fails with SEC_S_CONFIG_ERR
 * and changes no mode. It makes the list writable and opens it for writing under its read lock, and makes it
 * read-only again under its write lock, so that writers, an owner who is not root among them, do not refuse each
 * other with SEC_S_AUTH_ERR. A change that fails before it has the write lock sets the mode back without it, and a
 * writer that then finds the list read-only makes it writable again. A change waits for the read lock and then for
 * the write lock, each as long as a lock is waited for, and lookups by other processes in turn can keep the write
 * lock from coming free for all of its wait.
 *
 * A change that a crash or a power cut interrupts leaves every host as it was before the call or as the call was to
 * make it, also where the file system writes an append's sectors in any order or saves the file's new size before
 * its data, and the next calls work. While a change is under way the list holds:
 * - for an added host, after the last whole record, what of its record has reached the disk. The record is appended
 *   deactivated and, once it is on disk, activated by one word. Every slot keeps the magic number. An append that did
 *   not finish is the last thing in the file, since the next one overwrites it with zeros, cuts off what lies past
 *   its own record and has that on disk before it writes; of its record it leaves
 *   the first part, or any of its 512-byte sectors and zeros for the others. So searches take a record that cannot be
 *   read for one only where the file ends within one record's largest size from its start, no whole record that they
 *   can read begins after it, and an append of some record could leave those bytes so. Such a record holds the bytes
 *   that stand in each sector with a byte other than zero; its size reaches the end of the file and holds its name and
 *   identifier, its magic number is the list's, and what was kept of its activity word shows it deactivated, as every
 *   append writes it until it is on disk. So remains whose activity word was not kept (the file ends before it, or it
 *   lies in a sector of zeros) are taken for such an append too, as are bytes too few for a size word. The list then
 *   ends before them, and the next store clears them before it appends. Any other damage is reported, and no change
 *   cuts off a whole record that the searches can read: a record cut short whose kept bytes show it active, struck out
 *   or not, or show a magic number other than the list's, is damage wherever it stands.
 * - for a replaced host, its old record and, appended after it, the new one, both active until the old one is
 *   deactivated; the new record is on disk before that. Searches find the first, the old one. The host's next store
 *   or delete deactivates the later records first, the last of them first. The old slot is struck out and not
 *   used again.
 * - for a deleted host, its record, whose one word of activity is either value.
 * ---------------------------------------------------------------------------------------------------------------- */

/* Makes the host's token; *token must be NULL. Returns SEC_S_HOST_ERR when the host is not listed. */
qz_int32_t sec_get_host_token(const char* hostname, sec_buffer_t* token);

/* Adds the host, or replaces its identifier. Name and identifier together have at most 4063 bytes. */
qz_int32_t sec_store_host_token(const char* hostname, const sec_buffer_desc* token);

/* Returns SEC_S_HOST_ERR when the host is not listed. */
qz_int32_t sec_delete_host_token(const char* hostname);

/* ----------------------------------------------------------------------------------------------------------------
 * The node's own host keys
 *
 * Every place for a token or a string must hold NULL.
 * ---------------------------------------------------------------------------------------------------------------- */

#define SEC_C_HOSTKEY_PRIVATE 1 /* /var/qz/cfg/qz_zuv.qkf */
#define SEC_C_HOSTKEY_PUBLIC 2  /* /var/qz/cfg/qz_zuv.pkf */

/* A host key file, with big-endian words. What follows the key is ignored. */
typedef struct sec_kfdata_s {
    qz_uint32_t kf_magic;
    qz_uint32_t kf_type;
    qz_uint32_t kf_length;
    unsigned char kf_key[1];
} sec_kfdata_desc, *sec_kfdata_t;

/* Reads one of the two files as a token. */
qz_int32_t sec_get_localhost_token(qz_int32_t which, sec_buffer_t* token);

/* sec_print_host_token of the public key: what another node needs in order to trust this one. */
qz_int32_t sec_print_localhost_token(char** hex, char** method);

/* Makes a new key pair as two tokens, and writes no file. Returns SEC_S_INTERNAL_ERR for a type that is not RSA. */
qz_int32_t sec_generate_rsa_localhost_token(qz_uint32_t type, sec_buffer_t* prv_token, sec_buffer_t* pub_token);

/* Writes a token as a host key file from offset 0, and flushes it. It neither locks nor shortens the file.
 * Written over a key in place, the file is torn if the process or the machine stops part-way, and the node has lost
 * its key. To replace a key safely, give this a descriptor of a new file beside the old one (same folder, same mode),
 * and once it has succeeded rename the new file over the old one and fsync the folder. A crash then leaves either
 * the old key or the new one. Rewrite a key file in place only where a torn file can be put right from elsewhere. */
qz_int32_t sec__record_hostid_token(const sec_buffer_desc* token, const char* filename, int fd);

/* The file's path, to free. */
qz_int32_t sec__get_keyfile_name(qz_int32_t which, char** filename);

/* Key blobs, to release with sec__safe_free. `bits` must be what the private blob says. */
qz_int32_t sec__create_rsa_private_key(qz_int32_t bits, unsigned char** prv_key, qz_int32_t* prv_length);
qz_int32_t sec__create_rsa_public_key(qz_int32_t bits, const unsigned char* prv_key, qz_int32_t prv_length,
                                      unsigned char** pub_key, qz_int32_t* pub_length);
/* Both at once. The further arguments are the places prv_key, prv_length, pub_key and pub_length. */
qz_int32_t sec__create_localhost_hostids(qz_uint32_t type, ...);
/* The byte source behind them: wyn__random_byte. */
unsigned char sec__randnum(void);

/* sec_create_host_token without its checks. */
qz_int32_t sec__create_hostid_token(const void* key, qz_int32_t key_length, qz_uint32_t type, sec_buffer_t* token);

/* ----------------------------------------------------------------------------------------------------------------
 * For the product's commands: records of the trusted host list
 *
 * The list is a plain sequence of slots. A routine that takes a descriptor locks nothing and, unless it reads,
 * works on the record at the current offset and returns there. `filename` serves only for messages.
 * ---------------------------------------------------------------------------------------------------------------- */

#define SEC_C_THL_DEACTIVATED 1
#define SEC_C_THL_ACTIVE 2 /* as is anything but SEC_C_THL_DEACTIVATED */

/* The words are big-endian in the file and in the host's order in memory.
 * Release a record with sec__safe_free over thl_recsize bytes. */
typedef struct sec_thl_entry_s {
    qz_uint32_t thl_recsize; /* the bytes of the slot, at most 4092 */
    qz_uint32_t thl_length;  /* the bytes in use; 0 when the record is struck out */
    qz_uint32_t thl_magic;
    qz_uint32_t thl_active;
    qz_uint32_t thl_idtype;
    qz_uint32_t thl_idlen;
    qz_uint32_t thl_namelen;
    char thl_nameid[1]; /* the name in UTF-8, a NUL, the identifier, and zeros to the end of the slot */
} sec_thl_entry_desc, *sec_thl_entry_t;

/* The list's path, to free. *filename must be NULL. */
qz_int32_t sec__get_thl_filename(char** filename);

/* Makes an active record; *entry must be NULL. */
qz_int32_t sec__create_thl_entry(const char* hostname, const sec_buffer_desc* token, sec_thl_entry_t* entry);
/* Refuses as a bad argument a record whose name does not end with a NUL where thl_namelen says. */
qz_int32_t sec__create_token_from_entry(const sec_thl_entry_desc* entry, sec_buffer_t* token);

/* Reads the next record, or stores NULL at the end, which what an append that did not finish left also is (as the
 * trusted host list's section says); the offset is then left at the end of the whole records. *count is the number of
 * bytes after the size word. An active record that is not struck out and has no name, or whose name does not end with
 * a NUL where thl_namelen says, is damage; the name of any other record is not read. */
qz_int32_t sec__read_entry_from_thl(int fd, sec_thl_entry_t* entry, qz_int32_t* count);

/* Reads the host's first active record and moves to its start; *entry must be NULL. The conversion handles must be
 * set up. Returns SEC_S_HOST_ERR when there is none, and moves to the end of the list's whole records. Damage that it
 * meets before the host's record is SEC_S_CONFIG_ERR, and it moves to the start of the slot that cannot be read. */
qz_int32_t sec__find_host_in_thl(const char* hostname, int fd, sec_thl_entry_t* entry);

qz_int32_t sec__deactivate_thl_entry(const char* filename, int fd);
/* Empties a slot, but for its size, magic number and activity. */
qz_int32_t sec__strikeout_thl_entry(qz_uint32_t recsize, const char* filename, int fd);
/* Writes a record that the searches would read, and refuses any other as a bad argument (position 1), writing nothing.
 * It reads the whole list from its start first, and where a search would meet damage it reports that as the search
 * does, SEC_S_CONFIG_ERR, and writes nothing, wherever the offset is. It writes only at the start of a slot, as the
 * searches walk the list from its start, or at the end of the list's whole records, where a search that does not
 * find a host leaves the offset; any other offset, inside a record or past what the searches end the list before,
 * is a bad argument (position 3), and nothing is written.
 * At the end of the list's whole records it appends, and first clears what follows them, an append that did not
 * finish, as a store does. It appends as a store does: the record deactivated, a flush, then its own activity in one
 * word, which the caller flushes. It fails as a store does: no room, by either test, or a record past the limit on
 * the size of files, changes no byte; a failed write is taken back; after a failed flush or activation the record
 * stays, whole and deactivated. An append that a crash or a power cut stops part-way leaves the record whole, in
 * force or deactivated, or what searches take for an unfinished append, before which they end the list and which the
 * next append clears; never damage, nor a record in force that differs from the one given. At a slot's start it fills
 * the slot, which keeps its size, once the file system has set aside the blocks that the record fills, or zeros have
 * filled the slot's holes; that can leave a crash a record that is neither the old one nor the new one, and so can a
 * write that fails part-way on a file system that writes every change to new blocks. A record larger than the slot
 * is refused as a bad argument (position 1), one that would reach past the limit on the size of files as that write
 * would fail (SEC_S_INTERNAL_ERR), and one whose blocks the file system refuses for room (SEC_S_CONFIG_ERR); nothing
 * is written then, and the old record stays in force as it was. */
qz_int32_t sec__write_host_to_thl(const sec_thl_entry_desc* entry, const char* filename, int fd);
/* Refuses, as bad arguments, an old record whose name cannot be read and a new one that the searches would not read
 * or would skip (deactivated or struck out), or whose name is not the old one's host as they compare names: once the
 * old one is retired, nobody who asks for the host would find it.
 * It reads the whole list from its start first and, as sec__write_host_to_thl does, reports damage that a search would
 * meet (SEC_S_CONFIG_ERR) and refuses an offset where no slot begins (position 4), or a slot whose size is not the old
 * record's (position 1), changing nothing.
 * Sets aside the old slot's blocks, and appends the new record, whatever its size, after the list's whole records, as
 * a store does, and has it on disk and active; a refusal for room by either changes no byte. Then it deactivates the
 * host's active records between the two, which a replacement that did not finish can leave, and has that on disk; and
 * only then deactivates and strikes out the old one. A search finds the old identifier until that deactivation and the
 * new one after it. The offset is left at the new record's start. */
qz_int32_t sec__replace_host_in_thl(const sec_thl_entry_desc* old_entry, const sec_thl_entry_desc* new_entry,
                                    const char* filename, int fd);

/* Flags of sec__modify_thl: one of the first two, and the third at will. */
#define SEC_C_THL_STORE 0x1
#define SEC_C_THL_DELETE 0x2
#define SEC_C_THL_FLUSH 0x80000000

/* Opens and locks the list, and stores the record or deactivates the host. The mode is changed as for
 * sec_store_host_token. A record to store that the searches would not read or would skip (deactivated or struck
 * out), or whose name is not the host's as they compare names, is a bad argument, and nothing is written. */
qz_int32_t sec__modify_thl(const char* hostname, const sec_thl_entry_desc* entry, qz_uint32_t flags);

/* ----------------------------------------------------------------------------------------------------------------
 * For the product's commands: pieces of a typed key file
 *
 * The file is a header and then the keys, each as sec_marshal_typed_key writes it. These routines take no lock on a
 * descriptor, and return SEC_S_ARGS_ERR for a bad argument.
 *
 * The typed key calls of qz_wyn.h change a file so that a crash at any moment, of the process or of the machine,
 * leaves it as it was before the call or as the call was to make it. Readers read sth_count keys from sth_first and
 * nothing past sth_first + sth_fsize, the end of the keys; the calls rely on that. While a change is under way:
 * - A file without a header, one of no bytes or of no more than a header's worth of zeros, is one whose creator has
 *   not yet written it: a file system that saves a file's size before its data can leave the zeros. Readers find no
 *   keys in it; the first writer under the write lock writes the header, and flushes it, before its own work.
 * - An append writes the key at the end of the keys and flushes it before it writes the header. Until then the new
 *   bytes lie past the end, where nobody reads them, and the next append writes over them and cuts off what lies
 *   past its own key. Then it flushes the header and the folder, which holds the name of a file just made.
 * - A deletion first writes a journal past the end: a magic number, the header before and after, where the later keys
 *   go, their bytes and a checksum; and flushes it. Then it writes the later keys in their new place, the new header
 *   and the new end of the file, flushing after each. Until the new header is written, the file still begins with the
 *   header that the journal calls "before": the read calls then read the file as the journal will leave it, and the
 *   next writer completes the journal. A journal that is torn, or whose header has been written, is read by
 *   nobody: the next append writes over it and cuts off what lies past its own key, the next deletion writes its own
 *   journal over it and its new end cuts off the rest, and a call that fails before it writes leaves it. The deletion
 *   needs room on the file system for a copy of the keys after the one it deletes.
 * Room for a key or a journal is tested as for the host list, but a write may take every free block; and the file
 * system then sets aside the blocks that it fills before anything is cut, or, where it cannot, is given zeros where
 * the file holds no bytes of its own past the end of the keys, which a refusal cuts off again. So a call refused for
 * room changes no byte. Once the blocks are set aside, a write fails for room only on a file system that writes every
 * change to new blocks (copy-on-write); what it leaves then lies past the end of the keys, or is a journal that the
 * next writer completes.
 * A command that reads such a file with these routines, under the file's lock, sees it as the read calls do once a
 * writer has come; sec_read_typed_keyfile sees it so at once.
 * ---------------------------------------------------------------------------------------------------------------- */

#define SEC__C_TYPEDKEYFILE_MAGIC_V1 0xc5ecf001

/* The words are big-endian in the file and in the host's order in memory. */
typedef struct sec_tkfhdr_s {
    qz_uint32_t sth_magic;
    qz_uint32_t sth_ktype;
    qz_int32_t sth_count;
    qz_int32_t sth_lastv;  /* the active version; -1 until the file has held a key */
    qz_uint32_t sth_first; /* the offset of the first key */
    qz_uint32_t sth_fsize; /* the bytes of all keys */
} sec_tkfhdr_desc, *sec_tkfhdr_t;

sec_boolean_t sec__typedkf_check_type(qz_uint32_t type);

/* Creates a file without keys, with mode 0600, and has it and its name on disk. Returns SEC_S_INTERNAL_ERR when the
 * name is taken or the folder cannot be flushed, SEC_S_ACCESS_ERR, or SEC_S_FILEIO_ERR when there is no such folder
 * or no room. A failure once the file is made leaves it without a header, which is a file still being created:
 * another writer may already be filling it, and the next key written completes it. */
qz_int32_t sec__typedkf_v1create(const char* filename, qz_uint32_t type);

/* At offset 0. *offset is where the writing ended. */
qz_int32_t sec__typedkf_read_hdr(const char* filename, int fd, sec_tkfhdr_t header);
qz_int32_t sec__typedkf_write_v1hdr(const char* filename, int fd, const sec_tkfhdr_desc* header, qz_uint32_t* offset);

/* At the current offset. Reading leaves the key's schedule alone. A write that the room on the file system, by either
 * test, the limit on the size of files or an end past 2^32 - 1 would refuse fails before it writes. One that fails
 * part-way all the same takes back what it added past the file's end, and leaves what it wrote over. */
qz_int32_t sec__typedkf_read_v1key(const char* filename, int fd, sec_key_t key);
qz_int32_t sec__typedkf_write_v1key(const char* filename, int fd, const sec_key_desc* key, qz_uint32_t* offset);

/* Wipe and free the values, but not the schedules, of one key or of an array of that many bytes, and zero them. */
void sec__typedkf_free_key(sec_key_t key);
void sec__typedkf_free_list(sec_key_t list, qz_int32_t bytes);

/* ----------------------------------------------------------------------------------------------------------------
 * For the product's commands: files, code sets and messages
 *
 * `caller` names the calling routine in messages.
 * ---------------------------------------------------------------------------------------------------------------- */

/* The built-in texts of "qzzuv.cat", by message number. */
extern const char* const ob_mesgtbl_qzzuv_msg[150];
extern const char ob_badid_qzzuv_msg[];

/* Wipes and frees. NULL is ignored. */
void sec__safe_free(void* block, qz_int32_t length);

/* What sec__test_file_and_size returns for a missing file. */
#define SEC_S_NO_FILE 1

/* The file can be examined. */
qz_int32_t sec__test_file(const char* path);
/* It is also not empty. `size` may be NULL. */
qz_int32_t sec__test_file_and_size(const char* path, qz_int64_t* size);
/* Stores the low 32 bits of its modification time. */
qz_int32_t sec__time_file(const char* path, qz_uint32_t* seconds);
/* Changes the mode of what the path leads to, following links, whatever kind of file that is. The library's own
 * changes of the trusted host list do not use it. */
qz_int32_t sec__change_file_perms(const char* path, mode_t permissions);
/* Refuses a growth that would leave less than 3 percent of the file system free, as the free blocks that it counts
 * show; a file system that counts no blocks has room. It sets nothing aside, so the writes may still find none.
 * `fd` may be negative. */
qz_int32_t sec__test_filesys_space(const char* path, int fd, qz_int32_t growth);

/* Opens an existing file for reading and, if asked, for writing. A file that is not a regular one is refused at once
 * (SEC_S_CONFIG_ERR, as for a file that cannot be reached), so that a FIFO cannot keep the call waiting. */
qz_int32_t sec__open_file(const char* path, sec_boolean_t for_writing, int* fd);
/* Closes a descriptor that is open and stores -1. Always succeeds. */
qz_int32_t sec__close_file(int* fd);

/* Locks of the whole file that belong to the descriptor's open file description: they exclude other processes and
 * other descriptors of this process alike, and conflict with classic record locks. Only an unlock or the last close of
 * the description drops them, so a lock is given up with sec__unlock_file before the descriptor is closed. */
qz_int32_t sec__readlock_file(int fd, const char* caller);
qz_int32_t sec__writelock_file(int fd, const char* caller);
qz_int32_t sec__unlock_file(int fd, const char* caller);

/* As lseek. `position` may be NULL. */
qz_int32_t sec__seek_in_file(int fd, qz_int32_t offset, int whence, const char* caller, qz_int32_t* position);
/* Writes all the bytes. */
qz_int32_t sec__write_to_file(const char* filename, int fd, const void* bytes, qz_int32_t count, const char* caller);

/* The handles with which host names are converted: NULL until they are set up, and then kept. */
extern ob_iconv_t* hto_utf8_hdl;
extern ob_iconv_t* hfrom_utf8_hdl;

/* `direction` is OB_ICONV_TO_UTF8 or OB_ICONV_FROM_UTF8. Returns SEC_S_CODESET_ERR when there is no such handle. */
qz_int32_t sec__open_utf8_hdl(const char* codeset, qz_uint32_t direction, ob_iconv_t** handle);
/* Opens, for the process's code set, those that are NULL. */
qz_int32_t sec__setup_utf8_hdls(ob_iconv_t** to_utf8, ob_iconv_t** from_utf8);
/* Closes those that are open and stores NULL. Always succeeds. */
qz_int32_t sec__close_utf8_hdls(ob_iconv_t** to_utf8, ob_iconv_t** from_utf8);

/* ob_iconv_str_1 with the two handles above. Return SEC_S_CODESET_ERR for a string that cannot be converted. */
qz_int32_t sec__conv_str_to_utf8(const char* in, qz_int32_t* in_length, char** out, qz_int32_t* out_length);
qz_int32_t sec__conv_utf8_to_str(const char* in, qz_int32_t* in_length, char** out, qz_int32_t* out_length);

#ifdef __cplusplus
}
#endif

#endif
