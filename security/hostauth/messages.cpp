// The built-in texts of "qzzuv.cat". Rows that belong to the product's commands only keep their numbers here.

#include "qz_zuv.h"

const char ob_badid_qzzuv_msg[] = "Bad message id for message set qzzuv_msg";

// clang-format off
const char* const ob_mesgtbl_qzzuv_msg[] = {
    /* 0 */ "Reserved: DO NOT USE!",
    /* 1 */ "[message unused]\n",
    /* 2 */ "[message unused]\n",
    /* 3 */ "[message unused]\n",
    /* 4 */ "[message unused]\n",
    /* 5 */ "[message unused]\n",
    /* 6 */ "[message unused]\n",
    /* 7 */ "[message unused]\n",
    /* 8 */ "[message unused]\n",
    /* 9 */ "[message unused]\n",
    /* 10 */
    "2650-951 libqz_zuv Failure: incorrect parameters provided to %1$s.\n"
    "\tFunction name: %1$s\n"
    "\tPositional parameter number: %2$d\n"
    "\tParameter value: 0x%3$x\n"
    "If this failure is encountered during the execution of the Cluster software\n"
    "trusted services, contact Corvane Customer Support and report this incident.\n"
    "If this failure is encountered during the execution of other software,\n"
    "verify that the software is using this function correctly.\n",
    /* 11 */
    "2650-952 libqz_zuv Memory allocation failure in %1$s.\n"
    "\tFunction name: %1$s\n"
    "\tAttempted allocation: %2$d bytes\n"
    "Most often, this failure occurs when a process exceeds its memory allocation\n"
    "limit.  In rare cases, this failure occurs when a number of processes\n"
    "allocate huge amounts of memory and utilize all available memory on the\n"
    "system.  Verify that the allocation itself is not exceeding its own limit.\n"
    "If a Cluster software trusted service is exceeding its limit, contact Corvane\n"
    "Customer Support and report this incident.  If another software application\n"
    "is exceeding its limit, examine the software for memory management problems\n"
    "and memory leaks.  If the application is not exceeding its memory allocation\n"
    "limits, contact the system administrator and report this incident.  System\n"
    "administrators should identify processes using excessive memory and consider\n"
    "terminating these processes.\n",
    /* 12 */
    "2650-953 libqz_zuv Internal failure detected in %1$s.\n"
    "\tFunction name: %1$s\n"
    "\tReturn code from function: %2$d\n"
    "\tRoutine calling the function: %3$s\n"
    "Contact Corvane Customer Support and report this incident.\n",
    /* 13 */ "2650-954 [message unused]\n",
    /* 14 */
    "2650-955 libqz_zuv Failure: Internationalization failure in %1$s.\n"
    "\tFunction name: %1$s\n"
    "The execution environment used by this application is using a codeset that\n"
    "cannot be converted to the UTF-8 data encoding format.  The security library\n"
    "uses the UTF-8 data encoding scheme, and cannot continue if it cannot\n"
    "translate from the current codeset to UTF-8 data encoding.\n"
    "\tName of codeset in use: %2$s\n"
    "Correct the application to set locale information that uses a codeset that\n"
    "does support UTF-8 conversion, or contact the system administrator to have\n"
    "the default execution environment set to use such a locale.\n",
    /* 15 */
    "2650-956 libqz_zuv Failure: Internationalization failure in %1$s.\n"
    "The security library is unable to initialize the data structures necessary to\n"
    "convert between the codeset used by this application and the UTF-8 data\n"
    "encoding format.  This failure has occurred because resources needed by the\n"
    "cluster utilities are not available at this time.  Try to run this\n"
    "application again at a later time.\n",
    /* 16 */
    "2650-957 libqz_zuv Failure: Translation failure in %1$s.\n"
    "\tFunction name: %1$s\n"
    "The security library is unable to translate a character string between the\n"
    "application codeset and the UTF-8 data encoding format.  The character string\n"
    "contains bytes that are invalid in the application codeset.  This failure can\n"
    "occur when codesets that do not fully support UTF-8 conversion are used by\n"
    "the execution environment.  This failure can also occur if the character\n"
    "string memory is overwritten.  Verify that the application uses a locale with\n"
    "a codeset that does support UTF-8 conversion, or contact the system\n"
    "administrator to have the default execution environment set to use such a\n"
    "locale.  Also verify that the application is not accidentally overwriting the\n"
    "character string data.\n",
    /* 17 */
    "2650-958 libqz_zuv Failure: Security file access failure.  A failure\n"
    "occurred while attempting to access the trusted host list file, the local\n"
    "public key file, or the local private key file.  The file does not exist on\n"
    "this system, or does not have the correct file permissions.  The file is\n"
    "expected to have the following name:\n"
    "\tFile name: %1$s\n"
    "The following error code was returned by the open or stat function:\n"
    "\tError code: %2$d (documented in /usr/include/errno.h)\n"
    "Verify that the correct user is attempting this function.  Certain security\n"
    "files can only be accessed by the system administrator.  Contact the system\n"
    "administrator and report problems when authorized users are denied access to\n"
    "this file.  System administrators should verify that the file exists, and\n"
    "that the permissions on this file are set as indicated above.  System\n"
    "administrators should also verify that each directory component of the above\n"
    "path name permits the contents of the directory to be viewed by all system\n"
    "users.\n",
    /* 18 */
    "2650-959 libqz_zuv Failure: Trusted host list file corrupted.\n"
    "The file containing the trusted host list appears to be corrupted.  This\n"
    "problem will prevent the security library from properly authenticating\n"
    "incoming traffic from other hosts within the cluster.  Contact the system\n"
    "administrator and report this problem.  System administrators should ensure\n"
    "that the permissions set on this file are set to %1$d, and that other\n"
    "applications or users are not modifying the file.\n",
    /* 19 */
    "2650-960 libqz_zuv Failure: No space left in %2$s.\n"
    "The file system where the trusted host list file is stored has no space\n"
    "available.  The modification attempted by this routine has failed.\n"
    "\tName of failing library routine: %1$s\n"
    "\tFile name used: %2$s\n"
    "Contact the system administrator and report this problem.  System\n"
    "administrators should extend the size of the file system where this file is\n"
    "stored, remove unnecessary files from this file system, or compress files\n"
    "residing in this file system to regain storage.\n",
    /* 20 */ "2650-961 [message unused]\n",
    /* 21 */ "2650-962 [message unused]\n",
    /* 22 */ "2650-963 [message unused]\n",
    /* 23 */ "2650-964 [message unused]\n",
    /* 24 */ "2650-965 [message unused]\n",
    /* 25 */ "2650-966 [message unused]\n",
    /* 26 */ "2650-967 [message unused]\n",
    /* 27 */ "2650-968 [message unused]\n",
    /* 28 */ "2650-969 [message unused]\n",
    /* 29 */ "2650-970 [message unused]\n",
    /* 30 */ "2650-971 [message unused]\n",
    /* 31 */ "2650-972 [message unused]\n",
    /* 32 */ "2650-973 [message unused]\n",
    /* 33 */ "2650-974 [message unused]\n",
    /* 34 */ "2650-975 [message unused]\n",
    /* 35 */ "2650-976 [message unused]\n",
    /* 36 */ "2650-977 [message unused]\n",
    /* 37 */
    "2650-978 libqz_zuv Failure: cannot lock trusted host list or key file.\n"
    "The library was not able to lock a file for exclusive use within a reasonable\n"
    "period of time.  Another process has exclusive use of the file.  Retry this\n"
    "request at a later time.  If the condition persists, examine the system for\n"
    "other processes that may be attempting to examine or modify the trusted host\n"
    "list or the system's key files.  A process making use of these files may have\n"
    "become suspended and may need to be forcibly shut down.\n",
    /* 38 */ "2650-979 [message unused]\n",
    /* 39 */ "2650-980 [message unused]\n",
    /* 40 */ "2650-981 [message unused]\n",
    /* 41 */ "2650-982 [message unused]\n",
    /* 42 */ "2650-983 [message unused]\n",
    /* 43 */ "2650-984 [message unused]\n",
    /* 44 */ "2650-985 [message unused]\n",
    /* 45 */
    "2650-986 qzsthl Failure: This command is unable to access the trusted\n"
    "host list file on this system, because of a configuration problem on this\n"
    "system.  The failure involves the following directory name:\n"
    "\t %1$s\n"
    "The trusted host list file may not exist in this directory, a component of this\n"
    "directory may not exist, may contain an unresolved symbolic link, may contain\n"
    "too many symbolic links, may not be a directory.  If the '-f' option was\n"
    "specified, verify that the correct file name was provided as an argument for\n"
    "that command option.  Examine the system configuration for this directory\n"
    "name, and correct any of these problems that may exist.\n",
    /* 46 */ "2650-987 [message unused]\n",
    /* 47 */ "2650-988 [message unused]\n",
    /* 48 */ "2650-989 [message unused]\n",
    /* 49 */ "2650-990 [message unused]\n",
    /* 50 */ "2650-991 [message unused]\n",
    /* 51 */ "2650-992 [message unused]\n",
    /* 52 */ "2650-993 [message unused]\n",
    /* 53 */ "2650-994 [message unused]\n",
    /* 54 */ "2650-995 [message unused]\n",
    /* 55 */
    "2650-996 libqz_zuv Failure: The file containing a libqz_wyn\n"
    "formatted typed key appears to be corrupted.  This problem will prevent the\n"
    "security library from properly authenticating or deciphering incoming\n"
    "messages from other hosts within the cluster.  Contact the system\n"
    "administrator and report this problem.  System administrators should check\n"
    "the permissions on the following file:\n"
    "\t %1$s\n"
    "Permissions on this file should be set to:\n"
    "\t %2$d\n"
    "If the file permissions are correct, the file contents may be corrupted.\n"
    "Corruption can occur if attempts are made to modify this binary file using\n"
    "a text editor or other unsupported file access tool.  System administrators\n"
    "should shut down all cluster trusted services that make use of the key\n"
    "stored within this file, regenerate the typed key, and redistribute the typed\n"
    "key to all nodes within the cluster.  Once the key is redistributed, the\n"
    "cluster trusted services may be restarted.  Monitor this file to ensure that\n"
    "no other applications or users are erroneously accessing and modifying this\n"
    "file.\n"
    "\t Name of internal failing routine: %3$s\n"
    "\t Error code from system call: %4$d\n",
    /* 56 */
    "2650-997 libqz_zuv Failure: The routine could not record a typed\n"
    "key to the specified typed key file.  The file system where this file resides\n"
    "does not have sufficient space to store the resulting file.\n"
    "\t Failing routine name: %1$s\n"
    "\t Key file name as provided: %2$s\n"
    "Report this failure to the system administrator.  System administrators\n"
    "should consider identifying and removing obsolete file from this file system,\n"
    "removing obsolete versions of this key from this key file, or increasing\n"
    "the disk space allocated to this file system.\n",
    /* 57 */
    "2650-998 libqz_zuv Failure: The routine could not access a specified\n"
    "directory while attempting to create a typed key file.  The directory may not\n"
    "exist, may not be a directory, may contain too many symbolic links within its\n"
    "path name, or may have an unresolved symbolic name within its path name.\n"
    "\t Failing routine name: %1$s\n"
    "\t File path name in error: %2$s\n"
    "The following error code was returned by the open() or creat() function:\n"
    "\t Error code: %3$d (documented in /usr/include/errno.h)\n"
    "Verify that the correct file path name has been provided.  If the correct\n"
    "path name was provided, check the path for any of the problems mentioned in\n"
    "this message.\n",
    /* 58 */
    "2650-999 libqz_zuv Failure: The routine could not access a specified\n"
    "directory while attempting to create a typed key file.  The user of this\n"
    "process does not have sufficient permission to access the directory that\n"
    "would contain this file.\n"
    "\t Failing routine name: %1$s\n"
    "\t File path name in error: %2$s\n"
    "The following error code was returned by the open or stat function:\n"
    "\t Error code: %3$d (documented in /usr/include/errno.h)\n"
    "Verify that the correct file path name has been provided.  If the correct\n"
    "path name was provided, contact the system administrator.  System\n"
    "administrators should verify that the process user has sufficient permission\n"
    "to access the directory that would contain this file.\n",
    /* 59 */ "2650-950 [message unused]\n",
    /* 60 */
    "2650-949 libqz_zuv Failure: Cannot locate a host identifier token\n"
    "for the following host name in the trusted host list on the local system:\n"
    "\t %1$s\n"
    "Verify that the correct host identifier was provided to this routine.  If\n"
    "the host identifier is correct, the host may not be recognized as a trusted\n"
    "host on this system.  Contact the system administrator if this host is\n"
    "believed to be a trusted host to this system.\n",
    /* 61 */ "2650-948 [message unused]\n",
    /* 62 */ "2650-947 [message unused]\n",
    /* 63 */ "2650-946 [message unused]\n",
    /* 64 */ "2650-945 [message unused]\n",
    /* 65 */ "[message unused]\n",
    /* 66 */ "[message unused]\n",
    /* 67 */ "2650-944 [message unused]\n",
    /* 68 */ "2650-943 [message unused]\n",
    /* 69 */ "[message unused]\n",
    /* 70 */ "[message unused]\n",
    /* 71 */ "[message unused]\n",
    /* 72 */ "[message unused]\n",
    /* 73 */ "[message unused]\n",
    /* 74 */ "[message unused]\n",
    /* 75 */ "[message unused]\n",
    /* 76 */ "[message unused]\n",
    /* 77 */ "[message unused]\n",
    /* 78 */ "[message unused]\n",
    /* 79 */ "[message unused]\n",
    /* 80 */ "[message unused]\n",
    /* 81 */ "[message unused]\n",
    /* 82 */ "[message unused]\n",
    /* 83 */ "[message unused]\n",
    /* 84 */ "[message unused]\n",
    /* 85 */ "[message unused]\n",
    /* 86 */ "[message unused]\n",
    /* 87 */ "[message unused]\n",
    /* 88 */ "[message unused]\n",
    /* 89 */ "[message unused]\n",
    /* 90 */ "[message unused]\n",
    /* 91 */ "[message unused]\n",
    /* 92 */ "[message unused]\n",
    /* 93 */ "[message unused]\n",
    /* 94 */ "[message unused]\n",
    /* 95 */ "[message unused]\n",
    /* 96 */ "[message unused]\n",
    /* 97 */ "[message unused]\n",
    /* 98 */ "[message unused]\n",
    /* 99 */ "[message unused]\n",
    /* 100 */ "[message unused]\n",
    /* 101 */ "[message unused]\n",
    /* 102 */ "[message unused]\n",
    /* 103 */ "[message unused]\n",
    /* 104 */ "[message unused]\n",
    /* 105 */ "[message unused]\n",
    /* 106 */ "[message unused]\n",
    /* 107 */ "[message unused]\n",
    /* 108 */ "[message unused]\n",
    /* 109 */ "[message unused]\n",
    /* 110 */ "[message unused]\n",
    /* 111 */ "[message unused]\n",
    /* 112 */ "[message unused]\n",
    /* 113 */ "[message unused]\n",
    /* 114 */ "[message unused]\n",
    /* 115 */ "[message unused]\n",
    /* 116 */ "[message unused]\n",
    /* 117 */ "[message unused]\n",
    /* 118 */ "[message unused]\n",
    /* 119 */ "[message unused]\n",
    /* 120 */ "[message unused]\n",
    /* 121 */ "[message unused]\n",
    /* 122 */ "[message unused]\n",
    /* 123 */ "[message unused]\n",
    /* 124 */ "[message unused]\n",
    /* 125 */ "[message unused]\n",
    /* 126 */ "[message unused]\n",
    /* 127 */ "[message unused]\n",
    /* 128 */ "[message unused]\n",
    /* 129 */ "[message unused]\n",
    /* 130 */ "2650-942 [message unused]\n",
    /* 131 */ "2650-941 [message unused]\n",
    /* 132 */ "2650-940 [message unused]\n",
    /* 133 */ "2650-939 [message unused]\n",
    /* 134 */ "2650-938 [message unused]\n",
    /* 135 */ "2650-937 [message unused]\n",
    /* 136 */ "2650-936 [message unused]\n",
    /* 137 */ "2650-935 [message unused]\n",
    /* 138 */ "2650-934 [message unused]\n",
    /* 139 */ "2650-933 [message unused]\n",
    /* 140 */ "2650-932 [message unused]\n",
    /* 141 */ "Status:  Attention - Ownership not as expected\n",
    /* 142 */ "2650-931 [message unused]\n",
    /* 143 */ "[message unused]\n",
    /* 144 */ "[message unused]\n",
    /* 145 */ "[message unused]\n",
    /* 146 */ "2650-930 [message unused]\n",
    /* 147 */ "[message unused]\n",
    /* 148 */ "2650-929 [message unused]\n",
    /* 149 */ "2650-928 [message unused]\n",
};
// clang-format on
