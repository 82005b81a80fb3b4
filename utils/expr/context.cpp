// The scratch buffer, and the two tables that bind each rule to a representation.

#include "utils/expr/context.h"

#include "utils/expr/compile/constants.h"
#include "utils/expr/evaluate/list_operators.h"
#include "utils/expr/evaluate/selection.h"
#include "utils/expr/lists/lists.h"
#include "utils/expr/probe/value_lists.h"

namespace qz::expr {

// A request for 100 bytes allocates 256, and a later one for 200 reuses them. A request for 0
// bytes succeeds without a buffer.
qz_int32_t reserve_scratch(common_info_t& cm, size_t size) {
    constexpr size_t least_size = 256;
    if (size <= cm.l_scratch) return 0;
    // Freeing before allocating avoids holding two buffers at once and copying contents that
    // nobody may rely on.
    if (cm.p_scratch) cm.p_mem_funcs->p_free(cm.p_scratch);
    const size_t capacity = std::max(size, least_size);
    // The capacity has to fit the 32 bits of l_scratch; a larger request counts as a failed
    // allocation.
    cm.p_scratch = capacity <= UINT32_MAX ? cm.p_mem_funcs->p_malloc(capacity) : nullptr;
    // After a failure the length has to be 0 along with the null pointer, or the next call would
    // take the missing buffer for one that is large enough.
    cm.l_scratch = cm.p_scratch ? static_cast<qz_uint32_t>(capacity) : 0;
    if (cm.p_scratch) return 0;
    return cm.caller == Caller::compiler ? out_of_memory(size) : OB_EXPR_NO_MEMORY;
}

namespace {

// Each of these gives the function that applies a rule in one representation.
template <Form form, auto rule, class Result, class... Arguments>
constexpr auto bind_form(Result (*)(Form, Arguments...)) {
    // Form and rule are template arguments, so the lambda captures nothing and the plus sign can
    // turn it into a plain function pointer. The unnamed parameter serves only to deduce the types
    // of the remaining arguments.
    return +[](Arguments... arguments) { return rule(form, arguments...); };
}

// Chosen for rules that compare two sequences of values: the resulting function takes nodes, as
// the table's Test type demands, and reads both in the bound form before it applies the rule.
template <Form form, auto rule>
constexpr auto bind_form(bool (*)(const Values&, const Values&)) {
    return +[](const Node& left, const Node& right) { return rule(values_of(form, left), values_of(form, right)); };
}

template <auto rule>
constexpr auto packed = bind_form<Form::packed, rule>(rule);
template <auto rule>
constexpr auto pointer = bind_form<Form::pointer, rule>(rule);

// No form is bound here, so both tables share one function; the same goes for mk_list_xx below.
constexpr auto sizePmsgValue = sizeValue, sizeQzValue = sizeValue;
constexpr auto sizePmsgArray = packed<sizeArray>, sizeQzArray = pointer<sizeArray>;
constexpr auto list_pmsg_op = packed<list_op>, list_qz_op = pointer<list_op>;
// A scalar is a sequence of one value, so most rules for arrays serve it too.
constexpr auto op_eq_sa_pmsg = packed<op_eq_aa>, op_eq_sa_qz = pointer<op_eq_aa>;
constexpr auto op_eq_aa_pmsg = packed<op_eq_aa>, op_eq_aa_qz = pointer<op_eq_aa>;
// Equality of a scalar with a range list has a rule of its own, whereas op_cany_sr below borrows
// the one for arrays.
constexpr auto op_eq_sr_pmsg = packed<op_eq_sr>, op_eq_sr_qz = pointer<op_eq_sr>;
constexpr auto op_eq_ar_pmsg = packed<op_eq_ar>, op_eq_ar_qz = pointer<op_eq_ar>;
constexpr auto op_eq_rr_pmsg = packed<op_eq_rr>, op_eq_rr_qz = pointer<op_eq_rr>;
constexpr auto op_cany_sa_pmsg = packed<op_cany_aa>, op_cany_sa_qz = pointer<op_cany_aa>;
constexpr auto op_cany_aa_pmsg = packed<op_cany_aa>, op_cany_aa_qz = pointer<op_cany_aa>;
constexpr auto op_cany_sr_pmsg = packed<op_cany_ar>, op_cany_sr_qz = pointer<op_cany_ar>;
constexpr auto op_cany_ar_pmsg = packed<op_cany_ar>, op_cany_ar_qz = pointer<op_cany_ar>;
constexpr auto op_cany_rr_pmsg = packed<op_cany_rr>, op_cany_rr_qz = pointer<op_cany_rr>;
constexpr auto op_call_aa_pmsg = packed<op_call_aa>, op_call_aa_qz = pointer<op_call_aa>;
constexpr auto op_call_ra_pmsg = packed<op_call_ra>, op_call_ra_qz = pointer<op_call_ra>;
constexpr auto op_call_ar_pmsg = packed<op_call_ar>, op_call_ar_qz = pointer<op_call_ar>;
constexpr auto op_call_rr_pmsg = packed<op_call_rr>, op_call_rr_qz = pointer<op_call_rr>;
constexpr auto mk_pmsg_list = packed<mk_list>, mk_qz_list = pointer<mk_list>;
constexpr auto mk_pmsg_list_xx = mk_list_xx, mk_qz_list_xx = mk_list_xx;
constexpr auto get_value_pmsg = packed<get_value>, get_value_qz = pointer<get_value>;
constexpr auto union_probe_pmsg = packed<union_probe>, union_probe_qz = pointer<union_probe>;
constexpr auto intersect_pmsg = packed<intersect_probe>, intersect_qz = pointer<intersect_probe>;
constexpr auto difference_pmsg = packed<difference_probe>, difference_qz = pointer<difference_probe>;
constexpr auto convert_pmsg_sa2ba = packed<convert_sa2ba>, convert_qz_sa2ba = pointer<convert_sa2ba>;
constexpr auto convert_pmsg_sa2ra = packed<convert_sa2ra>, convert_qz_sa2ra = pointer<convert_sa2ra>;

}  // namespace

// The entries are matched to the fields of expr_funcs_t by position alone. Many neighbours have
// the same type, so two swapped tests would still compile; a new field needs its entry at the same
// place in both tables.
constinit const expr_funcs_t pmsg_funcs{
    sizePmsgValue,    sizePmsgArray,   list_pmsg_op,    op_eq_sa_pmsg,      op_eq_aa_pmsg,
    op_eq_sr_pmsg,    op_eq_ar_pmsg,   op_eq_rr_pmsg,   op_cany_sa_pmsg,    op_cany_aa_pmsg,
    op_cany_sr_pmsg,  op_cany_ar_pmsg, op_cany_rr_pmsg, op_call_aa_pmsg,    op_call_ra_pmsg,
    op_call_ar_pmsg,  op_call_rr_pmsg, mk_pmsg_list,    mk_pmsg_list_xx,    get_value_pmsg,
    union_probe_pmsg, intersect_pmsg,  difference_pmsg, convert_pmsg_sa2ba, convert_pmsg_sa2ra};

// Same order as above, with each rule bound to the pointer form. common_info picks this table when
// the options ask for that form, and the packed one otherwise.
constinit const expr_funcs_t qz_funcs{sizeQzValue,    sizeQzArray,   list_qz_op,    op_eq_sa_qz,      op_eq_aa_qz,
                                      op_eq_sr_qz,    op_eq_ar_qz,   op_eq_rr_qz,   op_cany_sa_qz,    op_cany_aa_qz,
                                      op_cany_sr_qz,  op_cany_ar_qz, op_cany_rr_qz, op_call_aa_qz,    op_call_ra_qz,
                                      op_call_ar_qz,  op_call_rr_qz, mk_qz_list,    mk_qz_list_xx,    get_value_qz,
                                      union_probe_qz, intersect_qz,  difference_qz, convert_qz_sa2ba, convert_qz_sa2ra};

}  // namespace qz::expr
