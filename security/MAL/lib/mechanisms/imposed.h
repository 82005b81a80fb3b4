// The process's own restriction of its mechanisms, kept in QZ_SEC_IMP_MECHS.
#pragma once

#include <string_view>

namespace qz::sec {

// Empty for no restriction. The value is rewritten in place, so it holds only while the global mutex does.
std::string_view imposed_mnemonics();

// Takes the global mutex.
bool unauthenticated_is_forbidden();

}  // namespace qz::sec
