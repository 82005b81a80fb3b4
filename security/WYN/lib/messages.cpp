// The built-in texts of "qzwyn.cat". Rows that belong to the product's commands only keep their numbers here.

#include "qz_wyn.h"

// Holds the English texts that messages are formatted from, in a table where the row's index is
// the message number. Unused rows must stay, since removing one would shift every row after it.
// The index and the printed code do not run in step: row 31 prints 2650-518 and row 32 prints
// 2650-525. Arguments are numbered, as in %2$d, so a text may reorder or repeat them, as row 34
// does with its first, but their count and types must fit what the caller passes. Row 30, given 2
// and 7, prints 2:0x00000007.
const char ob_badid_qzwyn_msg[] = "Bad message id for message set qzwyn_msg";

// clang-format off
const char* const ob_mesgtbl_qzwyn_msg[] = {
    /* 0 */ "Reserved: DO NOT USE!",
    /* 1 */ "Usage: %1$s [options] key_file\n",
    /* 2 */ "Key type: %1$s\n",
    /* 3 */ "Digest: %1$s\n",
    /* 4 */ "Encryption: %1$s\n",
    /* 5 */ "Unknown key type: 0x%1$x\n",
    /* 6 */ "Key version: %1$d\n",
    /* 7 */ "Value length: %1$d\n",
    /* 8 */ "----------------------------------------\n",
    /* 9 */ "========================================\n",
    /* 10 */ "Key file: %1$s\n",
    /* 11 */ "Number of keys: %1$d, active version: %2$d\n",
    /* 12 */ "Key value: %1$s\n",
    /* 13 */
    "2650-500 libqz_wyn: Incorrect parameters provided to %1$s.\n"
    "\tPositional parameter number: %2$d\n"
    "\tParameter value: 0x%3$x\n",
    /* 14 */
    "2650-501 libqz_wyn: Memory allocation failure in %1$s.\n"
    "\tAttempted allocation: %2$d bytes\n",
    /* 15 */
    "2650-502 libqz_wyn: The system cannot create the WYN pseudo\n"
    "\trandom number generator pthread key.\n",
    /* 16 */
    "2650-503 libqz_wyn: The system was unable to allocate\n"
    "\tsufficient memory to associate pthread data with the PRNG's pthread\n"
    "\tkey.\n",
    /* 17 */
    "2650-504 libqz_wyn: An internal error occurred when the\n"
    "\tprogram attempted to associate pthread specific data with the\n"
    "\tPRNG's pthread key.\n",
    /* 18 */
    "2650-505 libqz_wyn: The encryption module required by this\n"
    "\ttype of key (%1$s) failed a previous loading attempt.  It is\n"
    "\tpossible that the encryption module does not exist, does not export\n"
    "\tthe appropriate interface, or is corrupted.\n",
    /* 19 */ "2650-506 [message unused]\n",
    /* 20 */ "2650-507 libqz_wyn: Unable to find encryption module %1$s.\n",
    /* 21 */
    "2650-508 libqz_wyn: Unable to load the encryption module\n"
    "\tfile: %1$s (dlopen(): %2$d)\n"
    "\tdlerror(): %3$s\n",
    /* 22 */
    "2650-509 libqz_wyn: The encryption module %1$s does not\n"
    "\texport the standard interface.\n",
    /* 23 */
    "2650-510 libqz_wyn: The key provided does not have a\n"
    "\tsupported type (0x%1$08x) or is mal-formatted.\n",
    /* 24 */
    "2650-511 libqz_wyn: The signature provided is not valid:\n"
    "\tlength: %1$d, value: 0x%2$08x\n",
    /* 25 */
    "2650-512 libqz_wyn: The signature provided does not verify\n"
    "\tthe message provided.\n",
    /* 26 */
    "2650-513 libqz_wyn: The key type provided (0x%1$x) is not\n"
    "\tsupported in the current implementation.\n",
    /* 27 */
    "2650-514 libqz_wyn Failure: The routine attempted to record a typed\n"
    "key without a version to a key file whose active version has no next\n"
    "version.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "\t Active key version: %3$d\n"
    "Give the key a version that the file does not hold.\n",
    /* 28 */ "2650-515 [message unused]\n",
    /* 29 */
    "2650-516 libqz_wyn: The input buffer provided to the\n"
    "typed key unmarshaling routine is smaller than the minimum size\n"
    "allowed for a typed key (length of buffer data = %1$d).\n",
    /* 30 */
    "2650-517 libqz_wyn: The input buffer provided to the\n"
    "typed key unmarshaling routine is invalid (%1$d:0x%2$08x).\n",
    /* 31 */
    "2650-518 libqz_wyn: The length of the signature buffer provided to the\n"
    "signing routine is smaller than the required size(length of buffer data = %1$d).\n",
    /* 32 */
    "2650-525 libqz_wyn Failure: The specified typed key file does not\n"
    "\texist.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "Verify the name of the file and of each of its directories.\n",
    /* 33 */
    "2650-526 libqz_wyn Failure: The specified typed key file cannot\n"
    "be accessed by this process.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "Verify that the user of this process has permission to use the file and to\n"
    "search its directories.\n",
    /* 34 */
    "2650-527 libqz_wyn Memory allocation failure in %1$s.\n"
    "\t Function name: %1$s\n"
    "\t Attempted allocation: %2$d bytes\n"
    "Verify that the process is within its memory limits and that the system has\n"
    "memory to spare.\n",
    /* 35 */
    "2650-528 libqz_wyn Internal failure detected in %1$s.\n"
    "\t Function name: %1$s\n"
    "\t Return code from function: %2$d\n"
    "\t Routine calling the function: %3$s\n"
    "Contact Corvane Customer Support and report this incident.\n",
    /* 36 */
    "2650-529 libqz_wyn Failure: This routine was not able to lock the\n"
    "specified typed key file for exclusive use within a reasonable period of\n"
    "time.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "Try again later.  If the condition persists, look for a suspended process that\n"
    "holds the file.\n",
    /* 37 */
    "2650-530 libqz_wyn Failure: The typed key file provided to this\n"
    "routine is either corrupted, or was created by a later version of the\n"
    "libqz_wyn library than the one currently installed on this system.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "If the file is corrupted, stop the services that use it, make it anew,\n"
    "distribute it to all nodes and start the services again.\n",
    /* 38 */
    "2650-531 libqz_wyn Failure: The named typed key file does not\n"
    "contain any keys.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "Record a key in the file, and distribute the file to all nodes that use it.\n",
    /* 39 */
    "2650-532 libqz_wyn Failure: The named typed key file does not\n"
    "contain a key with the version requested by this application.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "\t Key version requested: %3$d\n"
    "Verify the version, and that this node has the current copy of the file.\n",
    /* 40 */
    "2650-533 libqz_wyn Failure: The routine attempted to record a typed\n"
    "key to a key file, using a version that is already used by an existing key\n"
    "in the file.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "\t Key version specified: %3$d\n"
    "Choose a version that the file does not hold.\n",
    /* 41 */
    "2650-534 libqz_wyn Failure: The routine attempted to record a typed\n"
    "key to a key file, using a type that is different than the type currently in\n"
    "use by the file.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "\t Key type specified: %3$x\n"
    "All keys of a file have one type.  Use another file for this key.\n",
    /* 42 */
    "2650-535 libqz_wyn Failure: The routine attempted to remove a typed\n"
    "key from a key file, using a type that is different than the type currently\n"
    "in use by the file.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "\t Key type specified: %3$x\n"
    "Verify the name of the file and the type of its keys.\n",
    /* 43 */
    "2650-536 libqz_wyn Failure: The routine attempted to delete a typed\n"
    "key from a key file, using a version that is not used by an existing key in\n"
    "the file.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "\t Key version specified: %3$d\n"
    "Verify the version.  The key may have been deleted already.\n",
    /* 44 */
    "2650-537 libqz_wyn Failure: The routine attempted to delete the\n"
    "currently active key from a typed key file.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "\t Key version specified: %3$d\n"
    "Record a new key first, which then becomes the active one.\n",
    /* 45 */
    "2650-538 libqz_wyn Failure: The local host's public key file cannot\n"
    "be accessed by this process.\n"
    "\t Failing routine name: %1$s\n"
    "Verify that the user of this process may read the file and search its\n"
    "directories.\n",
    /* 46 */
    "2650-539 libqz_wyn Failure: The local host's public key file cannot\n"
    "be opened by this process.\n"
    "\t Failing routine name: %1$s\n"
    "Verify that the file exists and is intact.  If it must be made anew, give the\n"
    "new public key to every host that trusts this one.\n",
    /* 47 */
    "2650-540 libqz_wyn Failure: This routine was not able to lock the\n"
    "public key file on the local host for exclusive use within a reasonable\n"
    "period of time.\n"
    "\t Failing routine name: %1$s\n"
    "Try again later.  If the condition persists, look for a suspended process that\n"
    "holds the file, such as the host authentication daemon qzcasd.\n",
    /* 48 */
    "2650-541 libqz_wyn Failure: The local host's private key file cannot\n"
    "be accessed by this process.\n"
    "\t Failing routine name: %1$s\n"
    "Only the system administrator may read the private key.\n",
    /* 49 */
    "2650-542 libqz_wyn Failure: The local host's private key file cannot\n"
    "be opened by this process.\n"
    "\t Failing routine name: %1$s\n"
    "Verify that the file exists and is intact.  If it must be made anew, give the\n"
    "new public key to every host that trusts this one.\n",
    /* 50 */
    "2650-543 libqz_wyn Failure: This routine was not able to lock the\n"
    "private key file on the local host for exclusive use within a reasonable\n"
    "period of time.\n"
    "\t Failing routine name: %1$s\n"
    "Try again later.  If the condition persists, look for a suspended process that\n"
    "holds the file, such as the host authentication daemon qzcasd.\n",
    /* 51 */
    "2650-544 libqz_wyn Failure: The local host's trusted host list cannot\n"
    "be accessed by this process.\n"
    "\t Failing routine name: %1$s\n"
    "Verify that the user of this process may read the file and search its\n"
    "directories.\n",
    /* 52 */
    "2645-545 libqz_wyn Failure: The local host's trsuedt host list cannot\n"
    "be opened by this process.\n"
    "\t Failing routine name: %1$s\n"
    "Verify that the list exists and is intact.  If it must be made anew, add every\n"
    "trusted host to it again.\n",
    /* 53 */
    "2650-546 libqz_wyn Failure: This routine was not able to lock the\n"
    "public key file on the local host for exclusive use within a reasonable\n"
    "period of time.\n"
    "\t Failing routine name: %1$s\n"
    "Try again later.  If the condition persists, look for a suspended process that\n"
    "holds the file, such as the host authentication daemon qzcasd.\n",
    /* 54 */
    "2650-547 libqz_wyn Failure: This routine was not able to obtain the\n"
    "host key for the following system name:\n"
    "\t Requested system name: %1$s\n"
    "\t Failing routine name: %2$s\n"
    "This host is not known within the trusted host list file on the local node.\n"
    "Verify the name.  If the host is to be trusted, ask the system administrator\n"
    "to add its public key to the list.\n",
    /* 55 */ "2650-548 [message unused]\n",
    /* 56 */ "2650-549 [message unused]\n",
    /* 57 */ "2650-550 [message unused]\n",
    /* 58 */ "2650-551 [message unused]\n",
    /* 59 */ "2650-552 [message unused]\n",
    /* 60 */ "2650-553 [message unused]\n",
    /* 61 */ "2650-554 [message unused]\n",
    /* 62 */ "2650-555 [message unused]\n",
    /* 63 */ "2650-556 [message unused]\n",
    /* 64 */ "2650-557 [message unused]\n",
    /* 65 */ "2650-558 [message unused]\n",
    /* 66 */ "2650-559 [message unused]\n",
    /* 67 */ "2650-560 [message unused]\n",
    /* 68 */ "2650-561 [message unused]\n",
    /* 69 */ "2650-562 [message unused]\n",
    /* 70 */ "2650-563 [message unused]\n",
    /* 71 */ "2650-564 [message unused]\n",
    /* 72 */ "2650-565 [message unused]\n",
    /* 73 */ "2650-566 [message unused]\n",
    /* 74 */ "2650-567 [message unused]\n",
    /* 75 */ "2650-600 [message unused]\n",
    /* 76 */ "2650-601 [message unused]\n",
    /* 77 */ "2650-602 libqz_crypt: Encryption/Decryption failed",
    /* 78 */ "2650-603 libqz_crypt: Unable to compute the key schedule",
    /* 79 */ "2650-604 libqz_crypt: Invalid buffer provided for decryption routine (%1$s):buffer length(%2$d)\n",
    /* 80 */ "2650-625 [message unused]\n",
    /* 81 */ "2650-626 [message unused]\n",
    /* 82 */ "2650-627 [message unused]\n",
    /* 83 */ "2650-628 [message unused]\n",
    /* 84 */ "2650-629 [message unused]\n",
    /* 85 */ "2650-630 [message unused]\n",
    /* 86 */ "2650-631 [message unused]\n",
    /* 87 */ "2650-632 [message unused]\n",
    /* 88 */ "2650-633 [message unused]\n",
    /* 89 */ "2650-634 [message unused]\n",
    /* 90 */ "2650-635 [message unused]\n",
    /* 91 */ "2650-636 [message unused]\n",
    /* 92 */ "2650-637 [message unused]\n",
    /* 93 */ "2650-638 [message unused]\n",
    /* 94 */ "2650-639 [message unused]\n",
    /* 95 */ "2650-640 [message unused]\n",
    /* 96 */ "2650-641 [message unused]\n",
    /* 97 */ "2650-642 [message unused]\n",
    /* 98 */ "2650-643 [message unused]\n",
};
// clang-format on
