// Finds which of the variables that the caller wants constants translated for share a term with a constant.
#pragma once

#include <span>

#include "utils/expr/block.h"

namespace qz::expr {

// The term last scanned.
struct subexpr_info_t {
    std::span<const qz_uint32_t> listed;
    qz_uint32_t* p_id_buf;  // has room for all of those, and holds the term's in their order
    qz_uint32_t num_ids = 0;
    bool has_unlisted = false;
};

void scan_subexpr(subexpr_info_t& term, Tree tree, Node& constant);

}  // namespace qz::expr
