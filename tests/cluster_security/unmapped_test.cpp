/*
 * Checks that a client with the mapped name root gets no identity context when the identity map is
 * missing.
 */
#include "tests/cluster_security/fixture.h"

namespace qz::test {

TEST_F(Secured, ReportsAMissingIdentityMap) {
    m1.mapped_name = "root";
    accept_client();
    EXPECT_EQ(failure(sec_create_id_context(&st, service, SEC_F_IDCTX_SECCTX, context, &identity)), Failure(23, 27));
    EXPECT_EQ(m1.contexts, 1);
}

}  // namespace qz::test
