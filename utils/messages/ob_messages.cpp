// The built-in texts of "qz_ob.cat". The identifier 2641-030 is not in use.

#include "utils/messages/ob_messages.h"

// This text stands outside the table, so no row number leads to it. It names the set and not the
// id that was asked for: it holds no conversion and therefore takes no inserts. Unlike the
// messages from row 1 on, it has neither an identifier in front nor a newline at its end, so
// whoever prints it has to end the line. If a conversion were added here, every user of the text
// would have to supply an insert for it.
const char ob_badid_ob_msg_set[] = "Bad message id for message set ob_msg_set";

// The values of ObMessage are row numbers here, not identifiers. Row 0 is a filler, so up to
// 2641-029 the row is the identifier plus one: division_by_zero is 22 and finds 2641-021. As
// 2641-030 has no row, the two agree from 2641-031 on: bad_range is 32 and finds 2641-032. A new
// message therefore goes at the end, since a row put in or taken out moves all later ones.
// Adjacent literals join, so a lost comma would do the same. Conversions must keep matching their
// inserts in number and type, as "%1$llx" needs a long long.
const char* const ob_mesgtbl_ob_msg_set[] = {
    "Reserved: DO NOT USE!",
    "2641-000 Failure allocating %1$d bytes of memory.\n",
    "2641-001 Binary constant does not have an even number of characters near \"%1$.10s\".\n",
    "2641-002 Error in resource handle constant near \"%1$.10s\". A value starting with either \"0x\" or \"0X\" was "
    "expected.\n",
    "2641-003 The hex value specified near \"%1$.10s\" in resource handle constant is not valid.\n",
    "2641-004 Too few values specified for resource handle constant near \"%1$.10s\".\n",
    "2641-005 The variable name \"%1$s\" is not recognized.\n",
    "2641-006 Internal error. Constant contains a character that is not valid at offset %1$d.\n",
    "2641-007 The left operand for operator '.' is not valid.\n",
    "2641-008 The left operand data type is not valid for the '%1$s' operator.\n",
    "2641-009 The right operand data type is not valid for the '%1$s' operator.\n",
    "2641-010 The operands are incompatible for operator '%1$s'.\n",
    "2641-011 The character %1$c near offset %2$d is not a valid operator.\n",
    "2641-012 The multi-character operator near offset %1$d is not a valid operator.\n",
    "2641-013 Syntax error. Too few operands for operator '%1$s'.\n",
    "2641-014 Syntax error. Missing operators or operands.\n",
    "2641-015 Syntax error. Unmatched %1$s near offset %2$d.\n",
    "2641-016 Expression has too many operators to be processed.\n",
    "2641-017 Expression has too many operands to be processed.\n",
    "2641-018 Expression has no operators, or the data type of the expression result is not valid.\n",
    "2641-019 The compiled expression is not valid or is missing.\n",
    "2641-020 A value for a required variable could not be obtained.\n",
    "2641-021 Evaluation of expression results in a division by 0.\n",
    "2641-022 Operands have incompatible data types near offset %1$d.\n",
    "2641-023 Error in binary constant. A value of either \"0x\" or \"0X\" was expected.\n",
    "2641-024 A character was encountered in the binary constant near \"%1$.10s\" that is not valid.\n",
    "2641-025 Constant near offset %1$d is out of range.\n",
    "2641-026 The right operand for the '.' operator is not valid.\n",
    "2641-027 Unrecognized option specified.\n",
    "2641-028 A function pointer for the specified ob_mem_func_t structure is missing.\n",
    "2641-029 Syntax error near offset %1$d.\n",
    "2641-031 The provided value list does not contain enough values to execute the expression.\n",
    "2641-032 The range specification is not valid. The left operand must be less than or equal to the right "
    "operand.\n",
    "2641-033 The regular expression is not valid, and the resulting error code from regcomp() is %1$d.\n",
    "2641-034 A node identifier could not be generated for the node.\n",
    "2641-035 The node already has a node identifier assigned to it.\n",
    "2641-036 The node does not have an assigned node identifier.\n",
    "2641-037 The saved node identifiers do not agree.\n",
    "2641-038 An unexpected error occurred calling %1$s on node id file %2$s; error code: %3$d.\n",
    "2641-039 An unexpected error occurred converting node id %1$llx to ASCII; %2$d characters were expected; %3$d "
    "characters were generated.\n",
    "2641-040 The format of the data in node id file %1$s is not as expected; the following data was found in the "
    "file: \"%2$s\"\n",
    "2641-041 An unexpected error occurred calling %1$s on class definition file %2$s; error code: %3$d.\n",
    "2641-042 The class definition file \"%1$s\" does not exist.\n",
    "2641-043 The class definition file \"%1$s\" has been corrupted or is invalid.\n",
    "2641-044 The class definition file \"%1$s\" contains more than one class definition and is therefore invalid to "
    "be used with ob_get_cdef_info().\n",
};
