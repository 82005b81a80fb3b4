// The state of one compilation, and the steps that work on it. Each returns 0 or an error id that it has recorded.
#pragma once

#include "utils/expr/compile/lexer.h"
#include "utils/expr/context.h"

namespace qz::expr {

// Starts in the frame of the call and moves to the caller's allocator when it outgrows that.
template <class T>
class Stack {
public:
    explicit Stack(const ob_mem_funcs_t& mem_funcs) : mem_funcs_{mem_funcs} {}
    Stack(const Stack&) = delete;
    ~Stack() noexcept(false) {
        if (entries_ != in_frame_) mem_funcs_.p_free(entries_);
    }

    size_t size() const { return size_; }
    T& top() { return entries_[size_ - 1]; }
    T pop() { return entries_[--size_]; }

    [[nodiscard]] qz_int32_t push(const T& entry) {
        if (size_ == capacity_)
            if (const auto rc = grow()) return rc;
        entries_[size_++] = entry;
        return 0;
    }

private:
    static constexpr size_t frame_capacity = 32;

    qz_int32_t grow() {
        const size_t bytes = 2 * capacity_ * sizeof(T);
        const bool is_in_frame = entries_ == in_frame_;
        void* larger = is_in_frame ? mem_funcs_.p_malloc(bytes) : mem_funcs_.p_realloc(entries_, bytes);
        if (!larger) return out_of_memory(bytes);
        if (is_in_frame) memcpy(larger, in_frame_, sizeof in_frame_);
        entries_ = static_cast<T*>(larger);
        capacity_ *= 2;
        return 0;
    }

    const ob_mem_funcs_t& mem_funcs_;
    T in_frame_[frame_capacity];
    T* entries_ = in_frame_;
    size_t size_ = 0;
    size_t capacity_ = frame_capacity;
};

struct compile_info_t {
    const char* p_string;
    qz_uint32_t options;
    ob_validate_callback callback_func;
    void* callback_token;
    common_info_t cm;
    Stack<token_data_t> operand_stack{*cm.p_mem_funcs};
    Stack<operators_t> operator_stack{*cm.p_mem_funcs};
    comp_expr_hdr_t* p_comp_expr = nullptr;  // moves as it grows, so nodes are held by their offsets
    size_t max_operand_depth = 0;
    qz_int32_t max_variable_id = -1;
    size_t num_ops = 0;
    size_t num_var_refs = 0;
    size_t num_consts = 0;

    Tree tree() const { return Tree{p_comp_expr}; }
    Node& node(size_t offset) const { return tree().at(offset); }
    Node& node(const token_data_t& operand) const { return node(operand.offset); }
    int position(const token_data_t& token) const { return static_cast<int>(token.p_start - p_string); }
};

// ---- Space in the block ----

// Appends an element of that many bytes, its header included, and stores its offset.
qz_int32_t alloc_comp_spc(compile_info_t& info, size_t length, NodeType node_type, qz_data_type_t type,
                          qz_uint32_t* p_offset);

// The same for a constant with that many bytes of inline data.
inline qz_int32_t alloc_constant(compile_info_t& info, size_t size, qz_data_type_t type, qz_uint32_t* p_offset) {
    return alloc_comp_spc(info, sizeof(Node) + size, NodeType::value, type, p_offset);
}

// Takes a constant out of use. Its space is regained when it is the last element.
void pop_comp_elm(compile_info_t& info, size_t offset);

void trunc_comp_spc(compile_info_t& info);
void free_expr(const ob_mem_funcs_t& mem_funcs, comp_expr_hdr_t* p_comp_expr);

// ---- Operands and operators ----

// Gives an operand that is still text its node. A constant takes after `tgt_type`, the type of the other operand.
qz_int32_t resolve_operand(compile_info_t& info, token_data_t& operand, qz_data_type_t tgt_type = QZ_UNKNOWN);

// Replaces the operator's operands on the stack by its result.
qz_int32_t compile_op(compile_info_t& info, operators_t op);

// Gives the nodes of a finished tree their order of evaluation.
void link_steps(const Tree& tree);

// ---- Constants ----

qz_int32_t convert_token(compile_info_t& info, const token_data_t& token, qz_data_type_t tgt_type,
                         qz_uint32_t* p_offset);

// Negates a numeric constant; an integer takes the first type that holds its true value.
qz_int32_t negate_constant(Node& constant, int position);

// Reads a constant list of strings as binaries or handles where `data_type` is, or holds, those.
qz_int32_t check_operand_cast(compile_info_t& info, Node& operand, qz_data_type_t data_type);

// These store the type of the result of ".." or ",". Where both operands are constants they replace them by one, and
// store its offset; otherwise they store 0.
extern "C" qz_int32_t compile_range_op(compile_info_t* p_info, qz_uint32_t lt_offset, qz_uint32_t rt_offset,
                                       qz_data_type_t* p_type, qz_uint32_t* p_offset);
extern "C" qz_int32_t compile_list_op(compile_info_t* p_info, qz_uint32_t lt_offset, qz_uint32_t rt_offset,
                                      qz_data_type_t* p_type, qz_uint16_t* p_flags, qz_uint32_t* p_offset);

}  // namespace qz::expr
