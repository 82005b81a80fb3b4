// The version of the cluster product, which is not that of these libraries.

#include "qz_ob.h"

namespace {

const char lclVrmfString[] = "2.3.4.2";
const ob_vrmf_t lclVrmf{2, 3, 4, 2};

}  // namespace

extern "C" qz_int32_t ob_get_version_1(qz_char_t** ppVrmfString, ob_vrmf_t** ppVrmf) {
    if (ppVrmfString) *ppVrmfString = const_cast<qz_char_t*>(lclVrmfString);
    if (ppVrmf) *ppVrmf = const_cast<ob_vrmf_t*>(&lclVrmf);
    return ob_set_no_error_1();
}

extern "C" qz_int32_t ob_cmp_mivo_versions_1(const ob_vrmf_t* va, const ob_vrmf_t* vb) {
    if (vb->version != va->version) return vb->version - va->version;
    if (vb->release != va->release) return vb->release - va->release;
    return vb->modlevel - va->modlevel;
}
