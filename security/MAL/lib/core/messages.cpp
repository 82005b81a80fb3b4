/*
 * Holds the library's message texts in a table that is indexed by the values of Message. The row
 * is what counts, not the number printed in the text: Message::no_memory is 5 and selects
 * "2650-004", and Message::not_a_des_key is 43 and selects "2650-045". Rows that are not in use
 * therefore have to stay, as they keep the later ones in place. A comma lost between two rows
 * would join their texts and shift all that follow. Inserts are matched by position and type: row
 * 36 takes the routine as %1$s and the size as %2$d, in the order no_memory passes them to fail.
 */
#include "security/MAL/lib/core/messages.h"

// Catalogs and programs that read logs rely on the rows and on these texts, slips of spelling included.
const char* const ob_mesgtbl_qzsec_msg[] = {
    "Reserved: DO NOT USE!",
    "Client or server must continue data exchange.",
    "2650-999 An error occurred in the MPM layer: %08#x %08#x %08#x %s.",
    "2650-002 Caller provided invalid arguments to %s.",
    "2650-003 Invalid security services or context token.",
    "2650-004 Unable to allocate memory.",
    "2650-005 Buffer has invalid identifier or is corrupt.",
    "2650-006 Invalid mechanism code.",
    "2650-007 Invalid buffer or ACL entry version number.",
    "2650-008 A socket operation failed.",
    "2650-009 This message is not in use.",
    "2650-010 Authentication error.",
    "2650-011 This message is not in use.",
    "2650-012 This message is not in use.",
    "2650-013 This message is not in use.",
    "2650-014 This message is not in use.",
    "2650-015 This message is not in use.",
    "2650-016 This message is not in use.",
    "2650-017 This message is not in use.",
    "2650-018 This message is not in use.",
    "The client initiates an unauthenticated context token.",
    "The client is forced by the server to be unauthenticated.",
    "2650-001 An error occurred in the MPM layer.\n\tmechanism code: 0x%1$x\n\troutine name: %2$s\n\tmajor status: "
    "0x%3$x\n\tminor status: 0x%4$x\n",
    "2650-019 An error occurred during processing of the configuration file or the configuration file does not exist.",
    "2650-020 The MPM file does not exist, does not have a valid format, or does not export all required routines.",
    "2650-021 This message is not in use.",
    "2650-022 Only authenticated context tokens can be used with this routine.",
    "2650-023 An internal error occurred.  Please contact customer support.",
    "2650-024 The MPM must provide output data if the context needs more data to complete.",
    "2650-025 The MPM must provide output data if the other party's context needs more data to complete.",
    "2650-026 Cannot exceed the maximum CCDB sequence number (%s).",
    "2650-027 The sec_prepare_data and sec_process_data routines require a valid input buffer.",
    "2650-028 A mismatch in mechanism code occurred between the client and server.",
    "2650-029 An MPM's cannot return SEC_S_UNAUTHENTICATED on the server's side after the first round of data "
    "exchange.",
    "2650-030 The security runtime was instructed to not accept unauthenticated clients.",
    "2650-031 libqz_sec: An argument provided to %1$s is not valid.\n\tArgument position: %2$d\n\tArgument value: "
    "0x%3$x\n",
    "2650-032 libqz_sec Memory allocation failure.\n\tFunction name: %1$s\n\tAttempted allocation: %2$d bytes\nMost "
    "often, this failure occurs when a process exceeds its memory allocation\nlimit.  In rare cases, this failure "
    "occurs when a number of processes\nallocate huge amounts of memory and utilize all available memory on "
    "the\nsystem.  Verify that the allocation itself is not exceeding its own limit.\nIf a Cluster software trusted "
    "service is exceeding its limit, contact Corvane\nCustomer Support and report this incident.  If another software "
    "application\nis exceeding its limit, examine the software for memory management problems\nand memory leaks.  If "
    "the application is not exceeding its memory allocation\nlimits, contact the system administrator and report this "
    "incident.  System\nadministrators should identify processes using excessive memory and consider\nterminating "
    "these processes.\n",
    "2650-033 libqz_sec: The access control list has two entries for the same identity.\n",
    "2650-034 libqz_sec: Internal failure while editing an access control list.\n\tFunction name: %1$s\n\tReturn code "
    "from function: %2$d\n\tRoutine calling the function: %3$s\n",
    "2650-035 libqz_sec: The access control list has no such entry.\n\tMechanism code: 0x%1$x\n\tIdentity: %2$s\n",
    "2650-036 This message is not in use.",
    "2650-037 This message is not in use.",
    "2650-038 libqz_sec: The buffer is not an access control list, or the list is corrupt.\n",
    "2650-045 The key buffer does not contain a DES key.",
    "2650-046 An error occurred in the cryptography module of libqz_sec.a",
    "2650-047 The signature buffer is not valid.",
    "2650-048 The key provided does not match the key used to sign the input message.",
    "2650-049 The digest provided does not match the input message.",
    "2650-050 Unable to find or obtain information about the MPM file: %1$s (stat(): %2$d).\n",
    "2650-051 Unable to load the MPM file: %1$s (dlopen(): %2$d)\n\tdlerror(): %3$s\n",
    "2650-052 Unable to locate the MPM initialization routine: %1$s (dlsym(): %2$d)\n\tdlerror(): %3$s\n",
    "2650-060 libqz_sec: Incorrect parameters provided to %1$s.\n\tPositional parameter number: %2$d\n\tParameter "
    "value: 0x%3$x\n",
    "2650-061 libqz_sec: Invalid security or identity context.\n",
    "2650-062 libqz_sec: The routine requires a security context\n\tinstead of an identity context.\n",
    "2650-063 libqz_sec: The routine requires an identity context\n\tinstead of a security context.\n",
    "2650-064 libqz_sec: The area provided for the groups is too small: %1$d bytes are needed.\n",
    "2650-065 libqz_sec: The identity context has no privilege set.\n",
    "2650-066 libqz_sec: Exactly one of SEC_F_IDCTX_SECCTX and SEC_F_IDCTX_CIDB must be given.\n",
    "2650-067 libqz_sec: The MPM with code 0x%1$08x returned an empty client name.\n",
    "2650-068 libqz_sec: No MPM provides an identity for the security context.\n",
    "2650-069 libqz_sec: SEC_F_IDCTX_FORCE_MAP and SEC_F_IDCTX_NO_MAP cannot both be given.\n",
    "2650-070 libqz_sec: The client identity block names the MPM with code 0x%1$08x,\n\twhich is not configured.\n",
    "2650-071 libqz_sec: Internal Error: The authenticated context has no MPM.\n",
    "2650-072 libqz_sec: Internal Error: The identity context of the MPM with code 0x%1$08x\n\thas no network name.\n",
    "2650-073 libqz_sec: putenv() failed to set the QZ_SEC_IMP_MECHS environemnt variable.\n\tThe only reason for this "
    "failure is ENOMEM (Insufficient memory was available).\n",
    "2650-074 libqz_sec: Internal Error: The length of the environment\n\tvariable %1$s exceeds the maximum allowed of "
    "64 characters.\n",
    "2650-075 libqz_sec: Configuration Error: The length of the value for the environment\n\tvariable %1$s exceeds the "
    "maximum allowed of 256 characters.\n",
    "2650-076 libqz_sec: Mechanism Error: The length of the MPM mnemonic %1$s is greater\n\tthan the maximum length "
    "allowed by QzSec.\n",
    "2650-077 libqz_sec: Internal failure detected.\n\tFunction name: %1$s\n\tReturn code from function: "
    "%2$d\n\tRoutine calling the function: %3$s\nPlease contact customer support.\n",
    "2650-078 This message is not in use.",
    "2650-079 libqz_sec: The security library is unable to translate\na character string between the application "
    "codeset and the UTF-8 data\nformat.  Verify that the locale of the application is installed and correct.\n",
    "2650-080 libqz_sec: Mechanism mnemonic error: The MPM mnemonic %1$s\n\tis not a valid mnemonic of a configured "
    "MPM.\n",
    "2650-081 The buffer in position %1$d in the vector provided is invalid:\n\tit contains a non-zero length and a "
    "NULL base.\n",
    "2650-082 libqz_sec: A typed identity is available from a security context only,\n\tnot from an identity "
    "context.\n",
    "2650-083 libqz_sec: signature buffer error: the signature buffer provided\n\tby the caller to the "
    "sec_verify_data_v routine is invalid: either its length\n\tis 0 (zero) or its value is NULL.  Please provide a "
    "signature buffer generated\n\tby either the sec_sign_data_v or the sec_process_data routines.\n",
    "2650-084 libqz_sec: configuration error: the MPM defined with mnemonic %1$s\n\tand code 0x%2$08x has the same "
    "priority as the MPM defined with mnemonic %3$s\n\tand code 0x%4$08x: %5$d\n",
    "2650-085 libqz_sec: configuration error: the MPM defined with mnemonic %1$s\n\tand code 0x%2$08x has the same "
    "mnemonic or code as the MPM defined with\n\tmnemonic %3$s and code 0x%4$08x.\n",
    "2650-086 libqz_sec: unauthentication warning: MAL was instructed by one of the MPMs\n\tto create an "
    "unauthenticated security context, but the current configuration\n\tdoes not allow it.\nTo allow it, add none to "
    "the mechanisms in QZ_SEC_IMP_MECHS.\n",
    "2650-087 libqz_sec: The client identity block is valid only on the node that made it.\n\tMechanism code: "
    "0x%1$08x\n\tNode identifier: 0x%2$016llx\n",
};

// Stands outside the table, so it has no row and no value of Message selects it. It takes no
// inserts.
const char ob_badid_qzsec_msg[] = "Bad message id for message set qzsec_msg";
